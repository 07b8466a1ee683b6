// SPDX-License-Identifier: GPL-2.0-or-later
// The icon PNGs made at build time, decoded by libpng, against the program's window icon as SDL
// itself loads it: neither side goes through the tool that wrote the PNGs.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/frame/window_assets.h"

namespace {

constexpr int32_t BITMAP_SIDE = 32;

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
  bool operator==(const Rgba&) const = default;
};

void PrintTo(const Rgba& c, std::ostream* out) {
  *out << "rgba(" << +c.r << ", " << +c.g << ", " << +c.b << ", " << +c.a << ")";
}

constexpr Rgba BLACK{0x00, 0x00, 0x00, 0xFF};
constexpr Rgba DARK_GREY{0x55, 0x55, 0x55, 0xFF};
constexpr Rgba LIGHT_GREY{0xAA, 0xAA, 0xAA, 0xFF};
constexpr Rgba TRANSPARENT{0x00, 0x00, 0x00, 0x00};

// How each installed size is drawn from the 32 x 32 bitmap. Larger: every bitmap pixel a
// factor x factor block, inside a transparent margin. Smaller (factor 0): every icon pixel the
// brightest of the bitmap pixels whose centres fall in it.
struct IconCase {
  int32_t side;
  int32_t factor;
  int32_t margin;
};

constexpr IconCase ICON_CASES[] = {
    {16, 0, 0}, {24, 0, 0}, {32, 1, 0}, {48, 1, 8}, {64, 2, 0}, {128, 4, 0}, {256, 8, 0},
};

class IconPngTest : public testing::TestWithParam<IconCase> {
 protected:
  void SetUp() override {
    bitmap_ = SDL_LoadBMP_RW(SDL_RWFromConstMem(WindowIconBitmap.data(), WINDOW_ICON_SIZE), 1);
    ASSERT_NE(bitmap_, nullptr) << SDL_GetError();
    ASSERT_EQ(bitmap_->format->BitsPerPixel, 8);
    ASSERT_EQ(bitmap_->w, BITMAP_SIDE);
    ASSERT_EQ(bitmap_->h, BITMAP_SIDE);
  }
  void TearDown() override {
    if (bitmap_ != nullptr) SDL_FreeSurface(bitmap_);
  }

  Rgba bitmap_pixel(int32_t x, int32_t y) const {
    const uint8_t index = static_cast<const uint8_t*>(bitmap_->pixels)[y * bitmap_->pitch + x];
    const SDL_Color& c = bitmap_->format->palette->colors[index];
    return {c.r, c.g, c.b, 0xFF};
  }

  // The icon as it should be, worked out from each bitmap pixel towards the icon pixel that
  // holds it (the tool works the other way round).
  std::vector<Rgba> expected_icon(const IconCase& icon) const {
    std::vector<Rgba> pixels(static_cast<size_t>(icon.side * icon.side), TRANSPARENT);
    for (int32_t v = 0; v < BITMAP_SIDE; ++v) {
      for (int32_t u = 0; u < BITMAP_SIDE; ++u) {
        const Rgba color = bitmap_pixel(u, v);
        if (icon.factor > 0) {
          for (int32_t dy = 0; dy < icon.factor; ++dy) {
            for (int32_t dx = 0; dx < icon.factor; ++dx) {
              const int32_t x = icon.margin + u * icon.factor + dx;
              const int32_t y = icon.margin + v * icon.factor + dy;
              pixels[static_cast<size_t>(y * icon.side + x)] = color;
            }
          }
          continue;
        }
        // The pixel centre u + 1/2 lies in icon pixel floor((u + 1/2) * side / 32).
        const int32_t x = (2 * u + 1) * icon.side / (2 * BITMAP_SIDE);
        const int32_t y = (2 * v + 1) * icon.side / (2 * BITMAP_SIDE);
        Rgba& kept = pixels[static_cast<size_t>(y * icon.side + x)];
        // The icon's colours are greys, so the channels' sum orders them by brightness.
        const int32_t keptSum = kept.a == 0 ? -1 : kept.r + kept.g + kept.b;
        if (color.r + color.g + color.b > keptSum) kept = color;
      }
    }
    return pixels;
  }

  SDL_Surface* bitmap_ = nullptr;
};

TEST_P(IconPngTest, DecodesToTheWindowIconDrawnAtItsSize) {
  const IconCase icon = GetParam();
  const std::string path = std::string(SCATTER_ICON_DIR) + "/" + std::to_string(icon.side) + "x" +
                           std::to_string(icon.side) + "/scatter.png";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path << ": " << image.message;
  EXPECT_EQ(image.width, static_cast<uint32_t>(icon.side));
  EXPECT_EQ(image.height, static_cast<uint32_t>(icon.side));
  ASSERT_EQ(image.width, image.height);
  // The window gets the icon with no mask: only a margin is transparent, so only an icon with
  // one carries alpha.
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, icon.margin > 0 ? PNG_FORMAT_FLAG_ALPHA : 0u);
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> png(PNG_IMAGE_SIZE(image));
  // Fails on a bad chunk CRC or a bad Adler-32 of the image data as well as on a short file.
  ASSERT_NE(png_image_finish_read(&image, nullptr, png.data(), 0, nullptr), 0) << image.message;

  const std::vector<Rgba> expected = expected_icon(icon);
  const auto got_pixel = [&](int32_t x, int32_t y) {
    const uint8_t* p = &png[static_cast<size_t>((y * icon.side + x) * 4)];
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  int32_t mismatches = 0;
  for (int32_t y = 0; y < icon.side; ++y) {
    for (int32_t x = 0; x < icon.side; ++x) {
      const Rgba want = expected[static_cast<size_t>(y * icon.side + x)];
      if (got_pixel(x, y) != want && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): png " << testing::PrintToString(got_pixel(x, y))
                      << ", expected " << testing::PrintToString(want);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);

  // What a person sees at every size: the dark-grey frame whole round the picture, light-grey
  // dots inside on black, and no colour the bitmap does not have (no blur, no grey mud).
  const int32_t first = icon.margin;
  const int32_t last = icon.side - 1 - icon.margin;
  for (int32_t i = first; i <= last; ++i) {
    EXPECT_EQ(got_pixel(i, first), DARK_GREY) << "top edge at " << i;
    EXPECT_EQ(got_pixel(i, last), DARK_GREY) << "bottom edge at " << i;
    EXPECT_EQ(got_pixel(first, i), DARK_GREY) << "left edge at " << i;
    EXPECT_EQ(got_pixel(last, i), DARK_GREY) << "right edge at " << i;
  }
  int32_t dots = 0;
  int32_t strange = 0;
  for (int32_t y = 0; y < icon.side; ++y) {
    for (int32_t x = 0; x < icon.side; ++x) {
      const Rgba p = got_pixel(x, y);
      dots += p == LIGHT_GREY ? 1 : 0;
      strange += p == LIGHT_GREY || p == DARK_GREY || p == BLACK || p == TRANSPARENT ? 0 : 1;
    }
  }
  const int32_t pixelSide = icon.factor > 0 ? icon.factor : 1;
  EXPECT_GT(dots, 20 * pixelSide * pixelSide);
  EXPECT_EQ(strange, 0);
}

std::string side_name(const testing::TestParamInfo<IconCase>& param) { return std::to_string(param.param.side) + "px"; }

INSTANTIATE_TEST_SUITE_P(EverySize, IconPngTest, testing::ValuesIn(ICON_CASES), side_name);

}  // namespace
