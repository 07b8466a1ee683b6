// The icon PNG made at build time, decoded by libpng, against the program's window icon as SDL
// itself loads it: neither side goes through the tool that wrote the PNG.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "runtime/frame/window_assets.h"

namespace {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

void PrintTo(const Rgb& c, std::ostream* out) { *out << "rgb(" << +c.r << ", " << +c.g << ", " << +c.b << ")"; }

Rgb bitmap_pixel(const SDL_Surface* surface, int32_t x, int32_t y) {
  const uint8_t index = static_cast<const uint8_t*>(surface->pixels)[y * surface->pitch + x];
  const SDL_Color& c = surface->format->palette->colors[index];
  return {c.r, c.g, c.b};
}

TEST(IconPngTest, DecodesToTheWindowIconPixelForPixel) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, SCATTER_ICON_PNG), 0) << image.message;
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(image.height, 32u);
  // The window gets the icon with no mask: every pixel opaque, so the file carries no alpha.
  EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> png(PNG_IMAGE_SIZE(image));
  // Fails on a bad chunk CRC or a bad Adler-32 of the image data as well as on a short file.
  ASSERT_NE(png_image_finish_read(&image, nullptr, png.data(), 0, nullptr), 0) << image.message;

  SDL_Surface* bitmap = SDL_LoadBMP_RW(SDL_RWFromConstMem(WindowIconBitmap.data(), WINDOW_ICON_SIZE), 1);
  ASSERT_NE(bitmap, nullptr) << SDL_GetError();
  ASSERT_EQ(bitmap->format->BitsPerPixel, 8);
  ASSERT_EQ(bitmap->w, 32);
  ASSERT_EQ(bitmap->h, 32);
  int32_t mismatches = 0;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const uint8_t* p = &png[static_cast<size_t>((y * 32 + x) * 3)];
      const Rgb got{p[0], p[1], p[2]};
      if (got != bitmap_pixel(bitmap, x, y) && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): png " << testing::PrintToString(got) << ", bitmap "
                      << testing::PrintToString(bitmap_pixel(bitmap, x, y));
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // What the icon shows: a dark-grey frame round light-grey dots on black.
  EXPECT_EQ(bitmap_pixel(bitmap, 0, 0), (Rgb{0x55, 0x55, 0x55}));
  EXPECT_EQ(bitmap_pixel(bitmap, 31, 31), (Rgb{0x55, 0x55, 0x55}));
  int32_t dots = 0;
  for (int32_t y = 1; y < 31; ++y) {
    for (int32_t x = 1; x < 31; ++x) dots += bitmap_pixel(bitmap, x, y) == Rgb{0xAA, 0xAA, 0xAA} ? 1 : 0;
  }
  EXPECT_GT(dots, 20);
  SDL_FreeSurface(bitmap);
}

}  // namespace
