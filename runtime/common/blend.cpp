// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/blend.h"

#include <cstdlib>

#include "runtime/common/number.h"
#include "runtime/common/state.h"

// Precomputes 8-bit blending as two lookup tables, which are built together on first request and
// kept until a reset frees them.
BlendState Blend;

void Blend_Reset() {
  // Freed before the reset, which only sets the pointers back to null.
  std::free(Blend.BlendTable);
  std::free(Blend.AlphaTable);
  State_Reset(Blend);
}

int32_t Blend_BuildTables() {
  if (Blend.BlendTable != nullptr && Blend.AlphaTable != nullptr) return 1;
  auto* blend = static_cast<uint8_t*>(std::malloc(BLEND_TABLE_SIZE));
  auto* alpha = static_cast<uint8_t*>(std::malloc(ALPHA_TABLE_SIZE));
  // Freeing null does nothing, so this releases whichever block was obtained and leaves Blend
  // unchanged for a later try.
  if (blend == nullptr || alpha == nullptr) {
    std::free(blend);
    std::free(alpha);
    return 0;
  }
  // Every intermediate is single precision, as the table's definition says.
  for (uint32_t a = 0; a < 256; ++a) {
    const float x = static_cast<float>(a) / 255.0f;
    const float rest = 1.0f - x;
    for (uint32_t s = 0; s < 256; ++s) {
      const float part = x * static_cast<float>(s);
      uint8_t* row = blend + Blend_Index(a, s, 0);
      for (uint32_t d = 0; d < 256; ++d) {
        // Alpha 128, source 255, destination 0: 128/255 * 255 + 0 gives 128.
        const float value = part + rest * static_cast<float>(d);
        row[d] = static_cast<uint8_t>(Number_RoundToLong(value));
      }
    }
  }
  for (uint32_t i = 0; i < 256; ++i) {
    const float p = 1.0f - static_cast<float>(i) / 255.0f;
    for (uint32_t j = 0; j < 256; ++j) {
      const float q = 1.0f - static_cast<float>(j) / 255.0f;
      const float product = p * q;
      // Combined opacity: 128 over 128 leaves about 0.248 uncovered, so 0.752 * 255 = 191.75 is
      // stored as 192.
      const float value = (1.0f - product) * 255.0f;
      alpha[i * 256 + j] = static_cast<uint8_t>(Number_RoundToLong(value));
    }
  }
  // Published only once both are filled.
  Blend.BlendTable = blend;
  Blend.AlphaTable = alpha;
  return 1;
}
