// Writes the program's built-in window icon as a PNG file, for the desktop's icon theme.
//
//   make_icon_png <output .png>
//
// The source is the very bitmap the program hands to the window (WindowIconBitmap), so the
// installed icon and the window's icon cannot drift apart. The PNG is 8-bit RGB, unfiltered,
// its image data in stored (uncompressed) deflate blocks: a 32 x 32 icon needs no compression,
// and the writer needs no library.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/frame/window_assets.h"

namespace {

// Largest payload of one stored deflate block.
constexpr size_t PNG_STORED_BLOCK_MAX = 65535;
constexpr uint32_t PNG_ADLER_MODULUS = 65521;
constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t PNG_COLOR_TYPE_RGB = 2;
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

// The PNG's scanlines: a filter byte, then R, G, B for each pixel, top row first.
std::vector<uint8_t> rgb_scanlines(const uint8_t* file, const IndexedBitmap& bitmap) {
  const size_t stride = (static_cast<size_t>(bitmap.width) + 3) / 4 * 4;
  const int32_t rows = bitmap.height < 0 ? -bitmap.height : bitmap.height;
  std::vector<uint8_t> lines;
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t stored = bitmap.height > 0 ? rows - 1 - y : y;
    const uint8_t* row = file + bitmap.pixelOffset + stride * static_cast<size_t>(stored);
    lines.push_back(PNG_FILTER_NONE);
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const uint32_t index = row[x] < bitmap.paletteCount ? row[x] : 0;
      // Palette entries are blue, green, red, unused.
      const uint8_t* entry = file + bitmap.paletteOffset + index * 4;
      lines.push_back(entry[2]);
      lines.push_back(entry[1]);
      lines.push_back(entry[0]);
    }
  }
  return lines;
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

std::vector<uint8_t> png_of(const uint8_t* file, const IndexedBitmap& bitmap) {
  std::vector<uint8_t> out(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE);
  std::vector<uint8_t> header;
  put_be32(&header, static_cast<uint32_t>(bitmap.width));
  put_be32(&header, static_cast<uint32_t>(bitmap.height < 0 ? -bitmap.height : bitmap.height));
  // Bit depth 8, RGB, deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  put_chunk(&out, "IHDR", header);
  put_chunk(&out, "IDAT", zlib_stored(rgb_scanlines(file, bitmap)));
  put_chunk(&out, "IEND", {});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output .png>\n", argv[0]);
    return 2;
  }
  IndexedBitmap bitmap;
  if (!read_bitmap_header(WindowIconBitmap.data(), WindowIconBitmap.size(), &bitmap)) {
    std::fprintf(stderr, "the window icon is not an uncompressed 8-bit bitmap\n");
    return 1;
  }
  const std::vector<uint8_t> png = png_of(WindowIconBitmap.data(), bitmap);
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
