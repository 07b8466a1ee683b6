// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the program's built-in window icon as a PNG file, for the desktop's icon theme.
//
//   make_icon_png <output .png> [<side in pixels>]
//
// The source is the very bitmap the program hands to the window (WindowIconBitmap), so the
// installed icons and the window's icon cannot drift apart; without a side the icon keeps the
// bitmap's own. How it is drawn larger or smaller: scaled_icon. The PNG is 8-bit indexed colour,
// unfiltered, its image data in stored (uncompressed) deflate blocks: a few colours at one byte a
// pixel need no compression, and the writer needs no library.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/frame/window_assets.h"

namespace {

// Largest payload of one stored deflate block.
constexpr size_t PNG_STORED_BLOCK_MAX = 65535;
constexpr uint32_t PNG_ADLER_MODULUS = 65521;
constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t PNG_COLOR_TYPE_INDEXED = 3;
constexpr size_t PNG_PALETTE_MAX = 256;
// The sizes a caller may ask for.
constexpr int32_t ICON_SIDE_MIN = 1;
constexpr int32_t ICON_SIDE_MAX = 1024;
constexpr uint8_t PNG_FILTER_NONE = 0;

// The fields of an 8 bits per pixel bitmap file this tool reads.
struct IndexedBitmap {
  int32_t width = 0;
  int32_t height = 0;  // rows stored bottom up when positive
  uint32_t pixelOffset = 0;
  uint32_t paletteOffset = 0;
  uint32_t paletteCount = 0;
};

constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int32_t k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> CRC_TABLE = make_crc_table();

uint32_t crc32_of(const uint8_t* bytes, size_t count) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t adler32_of(const std::vector<uint8_t>& bytes) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (const uint8_t byte : bytes) {
    a = (a + byte) % PNG_ADLER_MODULUS;
    b = (b + a) % PNG_ADLER_MODULUS;
  }
  return b << 16 | a;
}

uint32_t read_le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

uint16_t read_le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

void put_be32(std::vector<uint8_t>* out, uint32_t value) {
  for (int32_t shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

void put_chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  // The CRC covers the type and the data, not the length.
  put_be32(out, crc32_of(out->data() + typeAt, out->size() - typeAt));
}

// Reads the bitmap's header; false when it is not the uncompressed 8-bit form.
bool read_bitmap_header(const uint8_t* file, size_t size, IndexedBitmap* bitmap) {
  constexpr size_t HEADERS = 14 + 40;
  if (size < HEADERS || file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t infoSize = read_le32(file + 14);
  if (read_le16(file + 28) != 8 || read_le32(file + 30) != 0) return false;
  bitmap->width = static_cast<int32_t>(read_le32(file + 18));
  bitmap->height = static_cast<int32_t>(read_le32(file + 22));
  bitmap->pixelOffset = read_le32(file + 10);
  bitmap->paletteOffset = 14 + infoSize;
  bitmap->paletteCount = read_le32(file + 46) != 0 ? read_le32(file + 46) : 256;
  if (bitmap->width <= 0 || bitmap->height == 0) return false;
  const size_t stride = (static_cast<size_t>(bitmap->width) + 3) / 4 * 4;
  const size_t rows = static_cast<size_t>(bitmap->height < 0 ? -bitmap->height : bitmap->height);
  return bitmap->paletteOffset + bitmap->paletteCount * 4 <= bitmap->pixelOffset &&
         bitmap->pixelOffset + stride * rows <= size;
}

// One pixel of the icon at its drawn size; alpha 0 only in the margin round a padded icon.
struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
  bool operator==(const Rgba&) const = default;
};

// The icon at one size, top row first.
struct Canvas {
  int32_t side = 0;
  std::vector<Rgba> pixels;
};

// The bitmap's colour at (x, y), y counted from the top row.
Rgba bitmap_pixel(const uint8_t* file, const IndexedBitmap& bitmap, int32_t x, int32_t y) {
  const size_t stride = (static_cast<size_t>(bitmap.width) + 3) / 4 * 4;
  const int32_t rows = bitmap.height < 0 ? -bitmap.height : bitmap.height;
  const int32_t stored = bitmap.height > 0 ? rows - 1 - y : y;
  const uint8_t index = file[bitmap.pixelOffset + stride * static_cast<size_t>(stored) + static_cast<size_t>(x)];
  // Palette entries are blue, green, red, unused.
  const uint8_t* entry = file + bitmap.paletteOffset + (index < bitmap.paletteCount ? index : 0) * 4;
  return {entry[2], entry[1], entry[0], 255};
}

// Perceived brightness (the ITU-R BT.601 weights, times 1000).
uint32_t brightness(const Rgba& c) { return 299u * c.r + 587u * c.g + 114u * c.b; }

// The first bitmap pixel whose centre lies in icon pixel d or after it: the smallest s with
// (s + 1/2) * side >= d * source.
int32_t first_covered(int32_t d, int32_t source, int32_t side) {
  const int32_t numerator = 2 * d * source - side;
  return numerator <= 0 ? 0 : (numerator + 2 * side - 1) / (2 * side);
}

// The icon drawn at side x side pixels.
// Larger: each bitmap pixel becomes a k x k block, k the largest whole factor that fits, centred,
// the rest transparent: a whole factor keeps every pixel of the picture the same size and sharp,
// where a smooth or uneven scale would blur the dots or draw some twice as wide as others.
// Smaller: each icon pixel takes the brightest of the bitmap pixels whose centres it covers. The
// dots are single bright pixels on black: an average would dim them to grey mud, and sampling one
// pixel in each block would drop most dots and the frame's right and bottom edges; the brightest
// keeps every dot seen and the frame whole.
Canvas scaled_icon(const uint8_t* file, const IndexedBitmap& bitmap, int32_t side) {
  const int32_t source = bitmap.width;
  Canvas canvas{side, std::vector<Rgba>(static_cast<size_t>(side) * static_cast<size_t>(side))};
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      Rgba& pixel = canvas.pixels[static_cast<size_t>(y * side + x)];
      if (side >= source) {
        const int32_t factor = side / source;
        const int32_t margin = (side - factor * source) / 2;
        const int32_t u = x - margin;
        const int32_t v = y - margin;
        if (u >= 0 && v >= 0 && u < factor * source && v < factor * source) {
          pixel = bitmap_pixel(file, bitmap, u / factor, v / factor);
        }
        continue;
      }
      bool first = true;
      for (int32_t v = first_covered(y, source, side); v < first_covered(y + 1, source, side); ++v) {
        for (int32_t u = first_covered(x, source, side); u < first_covered(x + 1, source, side); ++u) {
          const Rgba candidate = bitmap_pixel(file, bitmap, u, v);
          if (first || brightness(candidate) > brightness(pixel)) pixel = candidate;
          first = false;
        }
      }
    }
  }
  return canvas;
}

// A zlib stream of stored blocks: header, blocks, Adler-32 of the uncompressed data.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& data) {
  // CMF 0x78: deflate with a 32 KiB window; FLG 0x01 makes CMF * 256 + FLG a multiple of 31.
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t length = std::min(PNG_STORED_BLOCK_MAX, data.size() - at);
    const bool last = at + length == data.size();
    out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(~length));
    out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < data.size());
  put_be32(&out, adler32_of(data));
  return out;
}

// The icon as an indexed-colour PNG: it has few colours, so one byte a pixel. A transparent
// margin is palette entry 0, the only one the transparency chunk (tRNS) lists. False when the
// picture has more colours than a palette holds.
bool png_of(const Canvas& canvas, std::vector<uint8_t>* out) {
  std::vector<Rgba> palette;
  const bool padded = std::any_of(canvas.pixels.begin(), canvas.pixels.end(), [](const Rgba& p) { return p.a == 0; });
  if (padded) palette.push_back(Rgba{});
  std::vector<uint8_t> lines;
  for (int32_t y = 0; y < canvas.side; ++y) {
    lines.push_back(PNG_FILTER_NONE);
    for (int32_t x = 0; x < canvas.side; ++x) {
      const Rgba& pixel = canvas.pixels[static_cast<size_t>(y * canvas.side + x)];
      const size_t index = static_cast<size_t>(std::find(palette.begin(), palette.end(), pixel) - palette.begin());
      if (index == palette.size()) palette.push_back(pixel);
      lines.push_back(static_cast<uint8_t>(index));
    }
  }
  if (palette.size() > PNG_PALETTE_MAX) return false;
  out->assign(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE);
  std::vector<uint8_t> header;
  put_be32(&header, static_cast<uint32_t>(canvas.side));
  put_be32(&header, static_cast<uint32_t>(canvas.side));
  // Bit depth 8, indexed colour, deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {8, PNG_COLOR_TYPE_INDEXED, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  std::vector<uint8_t> colors;
  for (const Rgba& entry : palette) colors.insert(colors.end(), {entry.r, entry.g, entry.b});
  put_chunk(out, "PLTE", colors);
  // Entries past those the chunk lists are opaque.
  if (padded) put_chunk(out, "tRNS", {0});
  put_chunk(out, "IDAT", zlib_stored(lines));
  put_chunk(out, "IEND", {});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <output .png> [<side in pixels>]\n", argv[0]);
    return 2;
  }
  IndexedBitmap bitmap;
  if (!read_bitmap_header(WindowIconBitmap.data(), WindowIconBitmap.size(), &bitmap) ||
      bitmap.width != (bitmap.height < 0 ? -bitmap.height : bitmap.height)) {
    std::fprintf(stderr, "the window icon is not a square uncompressed 8-bit bitmap\n");
    return 1;
  }
  int32_t side = bitmap.width;
  if (argc == 3) {
    char* end = nullptr;
    const long asked = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || asked < ICON_SIDE_MIN || asked > ICON_SIDE_MAX) {
      std::fprintf(stderr, "the side must be a whole number from %d to %d\n", ICON_SIDE_MIN, ICON_SIDE_MAX);
      return 2;
    }
    side = static_cast<int32_t>(asked);
  }
  std::vector<uint8_t> png;
  if (!png_of(scaled_icon(WindowIconBitmap.data(), bitmap, side), &png)) {
    std::fprintf(stderr, "the window icon has more colours than a PNG palette holds\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
