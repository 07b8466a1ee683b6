// SPDX-License-Identifier: GPL-2.0-or-later
// The tables behind blending into 32-bit images, built when the first such image is made.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlendState {
  // [alpha][source component][destination component], 256 x 256 x 256 bytes; null until the
  // first 32-bit image exists.
  uint8_t* BlendTable = nullptr;
  // [destination alpha][source alpha], 256 x 256 bytes.
  uint8_t* AlphaTable = nullptr;
};
extern BlendState Blend;
constexpr size_t BLEND_TABLE_SIZE = 256u * 256u * 256u;
constexpr size_t ALPHA_TABLE_SIZE = 256u * 256u;

// The index of entry [alpha][source][destination] of BlendTable.
inline size_t Blend_Index(uint32_t alpha, uint32_t source, uint32_t destination) {
  return (static_cast<size_t>(alpha) << 16) | (source << 8) | destination;
}

// Frees both tables: none again until the next Blend_BuildTables (tests).
void Blend_Reset();
// Builds BlendTable and AlphaTable if they do not exist yet; 0 when memory ran out.
int32_t Blend_BuildTables();
