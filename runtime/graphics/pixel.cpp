#include "runtime/graphics/pixel.h"

#include <cstdlib>
#include <cstring>

uint8_t* BlendTable = nullptr;
uint8_t* AlphaTable = nullptr;

namespace {

constexpr uint32_t ALPHA_OPAQUE = 255;
// Alphas this close to one half take a shift-and-add average instead of the tables.
constexpr uint32_t ALPHA_HALF_LOW = 127;
constexpr uint32_t ALPHA_HALF_HIGH = 128;
constexpr uint32_t HALF_MASK = 0xFEFEFE;

inline size_t blend_index(uint32_t alpha, uint32_t source, uint32_t destination) {
  return (static_cast<size_t>(alpha) << 16) | (source << 8) | destination;
}

}  // namespace

int32_t Graphics_BuildBlendTables() {
  if (BlendTable != nullptr && AlphaTable != nullptr) return 1;
  auto* blend = static_cast<uint8_t*>(std::malloc(BLEND_TABLE_SIZE));
  auto* alpha = static_cast<uint8_t*>(std::malloc(ALPHA_TABLE_SIZE));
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
      uint8_t* row = blend + blend_index(a, s, 0);
      for (uint32_t d = 0; d < 256; ++d) {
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
      const float value = (1.0f - product) * 255.0f;
      alpha[i * 256 + j] = static_cast<uint8_t>(Number_RoundToLong(value));
    }
  }
  BlendTable = blend;
  AlphaTable = alpha;
  return 1;
}

void Graphics_FreeBlendTables() {
  std::free(BlendTable);
  std::free(AlphaTable);
  BlendTable = nullptr;
  AlphaTable = nullptr;
}

void Image_PutPixel32(ImageRecord* image, size_t index, uint32_t color) {
  uint8_t* where = image->pixels + index * 4;
  if (image->blendOff) {
    std::memcpy(where, &color, 4);
    return;
  }
  const uint32_t a = color >> 24;
  if (a == ALPHA_OPAQUE) {
    std::memcpy(where, &color, 4);
    return;
  }
  if (a == 0) return;
  uint32_t destination = 0;
  std::memcpy(&destination, where, 4);
  const uint32_t outAlpha = AlphaTable[(destination >> 24) * 256 + a];
  uint32_t rgb = 0;
  if (a == ALPHA_HALF_LOW || a == ALPHA_HALF_HIGH) {
    rgb = ((destination & HALF_MASK) + (color & HALF_MASK)) >> 1;
  } else {
    const uint8_t* table = BlendTable + blend_index(a, 0, 0);
    const uint32_t red = table[((color >> 8) & 0xFF00) | ((destination >> 16) & 0xFF)];
    const uint32_t green = table[(color & 0xFF00) | ((destination >> 8) & 0xFF)];
    const uint32_t blue = table[((color & 0xFF) << 8) | (destination & 0xFF)];
    rgb = red << 16 | green << 8 | blue;
  }
  const uint32_t result = outAlpha << 24 | rgb;
  std::memcpy(where, &result, 4);
}

void Image_PutPixelClipped(int32_t x, int32_t y, uint32_t color) {
  const ImageRecord* image = WriteImage.record;
  if (image == nullptr || x < image->viewLeft || x > image->viewRight || y < image->viewTop || y > image->viewBottom) {
    return;
  }
  Image_PutPixel(x, y, color);
}
