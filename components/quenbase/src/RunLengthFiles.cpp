/*
 * Turns Leptonica pictures into PCX, DCX and run-length BMP bytes in memory and writes each
 * finished file in one go. Each writer first brings the picture to a depth its format holds,
 * through Paletted8 or Paletted4 where a palette is needed, then encodes it row by row. Pcx builds
 * one complete PCX image, which WritePcx saves as it is and WriteDcx places behind a table of
 * offsets. Appending to a DCX file reads its stored pages back and writes the whole file anew. No
 * state is kept between calls, and a picture that can't be encoded leaves the target file
 * untouched.
 */
#include "RunLengthFiles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace quenbase {
namespace {

constexpr uint32_t kDcxMagic = 987654321;
constexpr size_t kDcxMaxPages = 1023;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Little-endian, as Put32 writes. There is no bounds check here: the caller must make sure that at
// + 4 lies within the data.
uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
  return uint32_t{in[at]} | uint32_t{in[at + 1]} << 8 | uint32_t{in[at + 2]} << 16 | uint32_t{in[at + 3]} << 24;
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the state tested next also covers write errors that show only
  // then; a failed open also ends as false.
  file.close();
  return static_cast<bool>(file);
}

bool Load(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// A resolution that is missing or doesn't fit the 16-bit PCX fields becomes 300.
int Dpi(l_int32 resolution) { return resolution > 0 && resolution < 65536 ? resolution : 300; }

// The palette colours of a picture with a colour map.
std::vector<RGBA_QUAD> Colours(PIX* picture) {
  std::vector<RGBA_QUAD> colours;
  PIXCMAP* cmap = pixGetColormap(picture);
  for (int i = 0; cmap && i < pixcmapGetCount(cmap); ++i) {
    l_int32 r = 0, g = 0, b = 0;
    pixcmapGetColor(cmap, i, &r, &g, &b);
    colours.push_back(RGBA_QUAD{static_cast<l_uint8>(b), static_cast<l_uint8>(g), static_cast<l_uint8>(r), 0});
  }
  return colours;
}

// A picture of depth 4 or 8 with a palette: the picture's own colours when it has no more
// than the depth holds, else as many as stand for them best.
PixPtr Indexed(PIX* picture, int depth) {
  const size_t most = size_t{1} << depth;
  PixPtr colour(pixConvertTo32(picture));
  if (!colour) return nullptr;
  const int w = pixGetWidth(colour.get()), h = pixGetHeight(colour.get());
  PixPtr indexed(pixCreate(w, h, depth));
  if (!indexed) return nullptr;
  pixCopyResolution(indexed.get(), picture);
  std::map<l_uint32, l_uint32> indices;
  std::vector<l_uint32> colours;
  // The scan stops once one colour too many is found, the 17th for depth 4. The index stored for
  // that pixel has wrapped to 0, which does no harm because this picture is then dropped for the
  // quantised one.
  for (int y = 0; y < h && colours.size() <= most; ++y) {
    const l_uint32* row = pixGetData(colour.get()) + static_cast<size_t>(y) * pixGetWpl(colour.get());
    l_uint32* out = pixGetData(indexed.get()) + static_cast<size_t>(y) * pixGetWpl(indexed.get());
    for (int x = 0; x < w && colours.size() <= most; ++x) {
      // The low byte holds no colour, so pixels that differ only there share one index.
      const l_uint32 value = row[x] & 0xFFFFFF00;
      auto [found, added] = indices.emplace(value, static_cast<l_uint32>(colours.size()));
      if (added) colours.push_back(value);
      if (depth == 4) SET_DATA_QBIT(out, x, found->second & 15);
      else SET_DATA_BYTE(out, x, found->second & 255);
    }
  }
  if (colours.size() > most) {
    PixPtr reduced(pixOctreeQuantNumColors(colour.get(), static_cast<l_int32>(most), 0));
    // The quantiser may choose a smaller depth than 8; the 1 keeps its palette while the indices
    // are widened.
    if (reduced && depth == 8 && pixGetDepth(reduced.get()) != 8) reduced.reset(pixConvertTo8(reduced.get(), 1));
    return reduced && pixGetDepth(reduced.get()) == depth ? std::move(reduced) : nullptr;
  }
  PIXCMAP* cmap = pixcmapCreate(depth);
  if (!cmap) return nullptr;
  // Colours are added in the order they were first met, so each entry's position matches the index
  // already written to the pixels.
  for (l_uint32 value : colours) {
    l_int32 r = 0, g = 0, b = 0;
    extractRGBValues(value, &r, &g, &b);
    pixcmapAddColor(cmap, r, g, b);
  }
  // The picture owns the colour map from here on, so it is not freed separately.
  pixSetColormap(indexed.get(), cmap);
  return indexed;
}

// A picture of 8 bits per pixel with a palette (grey pictures get a grey one).
PixPtr Paletted8(PIX* picture) {
  if (pixGetDepth(picture) == 32) return Indexed(picture, 8);
  PixPtr eight(pixGetDepth(picture) == 1 ? pixConvert1To8(nullptr, picture, 255, 0) : pixConvertTo8(picture, 1));
  if (eight && !pixGetColormap(eight.get())) pixSetColormap(eight.get(), pixcmapCreateLinear(8, 256));
  return eight;
}

// A picture of 4 bits per pixel with a palette.
PixPtr Paletted4(PIX* picture) {
  if (pixGetDepth(picture) == 1) return PixPtr(pixConvert1To4Cmap(picture));
  return Indexed(picture, 4);
}

// One run-length encoded PCX scan line.
void PcxLine(const uint8_t* line, size_t size, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < size;) {
    size_t run = 1;
    while (i + run < size && run < 63 && line[i + run] == line[i]) ++run;
    // The two top bits mark a count byte, leaving six bits for a run of at most 63. A lone byte of
    // 0xC0 or more needs a count of 1, or it would be read as a count itself: 0xC5 becomes C1 C5.
    // A hundred zero bytes become FF 00 E5 00, runs of 63 and 37.
    if (run > 1 || line[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(line[i]);
    i += run;
  }
}

}  // namespace

bool RunLengthFiles::Pcx(PIX* picture, std::vector<uint8_t>& out) {
  const int w = pixGetWidth(picture), h = pixGetHeight(picture);
  if (w > 65535 || h > 65535) return false;
  PixPtr page;
  int planes = 1, bits = 8;
  if (pixGetDepth(picture) == 1 && !pixGetColormap(picture)) {
    // The clone only adds a reference, so page can release it without taking the caller's picture
    // away.
    page.reset(pixClone(picture)), bits = 1;
  } else if (pixGetDepth(picture) == 32) {
    page.reset(pixClone(picture)), planes = 3;
  } else {
    page = Paletted8(picture);
  }
  if (!page) return false;
  // Each plane's row is padded to an even number of bytes: 17 pixels at 1 bit need 3 bytes and
  // take 4.
  const uint32_t perPlane = ((bits == 1 ? (w + 7) / 8 : w) + 1) & ~1u;  // even
  out.assign(128, 0);
  out[0] = 0x0A, out[1] = 5, out[2] = 1, out[3] = static_cast<uint8_t>(bits);
  auto at16 = [&](size_t offset, uint32_t value) {
    out[offset] = static_cast<uint8_t>(value), out[offset + 1] = static_cast<uint8_t>(value >> 8);
  };
  // The header holds the last column and row, not the size: a width of 1000 is stored as 999.
  at16(8, static_cast<uint32_t>(w - 1));
  at16(10, static_cast<uint32_t>(h - 1));
  at16(12, static_cast<uint32_t>(Dpi(pixGetXRes(picture))));
  at16(14, static_cast<uint32_t>(Dpi(pixGetYRes(picture))));
  // The 16-colour palette: black and white, for 1-bit pages whose set bits are white.
  std::fill(out.begin() + 19, out.begin() + 22, 255);
  out[65] = static_cast<uint8_t>(planes);
  at16(66, perPlane);
  at16(68, 1);
  std::vector<uint8_t> line(perPlane * planes);
  for (int y = 0; y < h; ++y) {
    std::fill(line.begin(), line.end(), 0);
    const l_uint32* row = pixGetData(page.get()) + static_cast<size_t>(y) * pixGetWpl(page.get());
    for (int x = 0; x < w; ++x) {
      if (bits == 1) {
        // Leptonica's set bits are black, while index 1 of the palette above is white, so the bits
        // are inverted. Pixel 10 goes to byte 1, mask 0x20.
        if (!GET_DATA_BIT(row, x)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else if (planes == 1) {
        line[x] = static_cast<uint8_t>(GET_DATA_BYTE(row, x));
      } else {
        l_int32 r = 0, g = 0, b = 0;
        extractRGBValues(row[x], &r, &g, &b);
        line[x] = static_cast<uint8_t>(r), line[perPlane + x] = static_cast<uint8_t>(g);
        line[2 * perPlane + x] = static_cast<uint8_t>(b);
      }
    }
    PcxLine(line.data(), line.size(), out);
  }
  if (bits == 8 && planes == 1) {
    // The 256-colour palette follows the image data, after this marker byte; it must have all 768
    // bytes, so a shorter palette is filled up with black.
    out.push_back(0x0C);
    std::vector<RGBA_QUAD> colours = Colours(page.get());
    colours.resize(256, RGBA_QUAD{0, 0, 0, 0});
    for (const RGBA_QUAD& c : colours) out.insert(out.end(), {c.red, c.green, c.blue});
  }
  return true;
}

RECERR RunLengthFiles::WritePcx(const std::string& path, PIX* picture) {
  std::vector<uint8_t> bytes;
  if (!Pcx(picture, bytes)) return IMF_WRITE_ERR;
  return Save(path, bytes) ? REC_OK : IMF_WRITE_ERR;
}

bool RunLengthFiles::DcxPages(const std::string& path, std::vector<std::vector<uint8_t>>& pages) {
  std::vector<uint8_t> file;
  if (!Load(path, file) || file.size() < 8 || Get32(file, 0) != kDcxMagic) return false;
  std::vector<uint32_t> offsets;
  for (size_t at = 4; at + 4 <= file.size() && offsets.size() <= kDcxMaxPages; at += 4) {
    const uint32_t offset = Get32(file, at);
    if (offset == 0) break;
    if (offset >= file.size()) return false;
    offsets.push_back(offset);
  }
  for (size_t i = 0; i < offsets.size(); ++i) {
    const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : file.size();
    // Each page ends where the next begins, so the offsets must rise strictly; the last page runs
    // to the end of the file.
    if (end <= offsets[i]) return false;
    pages.emplace_back(file.begin() + offsets[i], file.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return true;
}

RECERR RunLengthFiles::WriteDcx(const std::string& path, const std::vector<PIX*>& pictures, bool append) {
  std::vector<std::vector<uint8_t>> pages;
  // The old pages are taken into memory before Save truncates the same path. Appending to a
  // missing or malformed file fails instead of starting a new one.
  if (append && !DcxPages(path, pages)) return IMF_WRITE_ERR;
  for (PIX* picture : pictures) {
    pages.emplace_back();
    if (!Pcx(picture, pages.back())) return IMF_WRITE_ERR;
  }
  if (pages.size() > kDcxMaxPages) return IMF_WRITE_ERR;
  // The table always has room for every page the format holds, ended by a zero.
  std::vector<uint8_t> bytes;
  Put32(bytes, kDcxMagic);
  // The first page starts after the magic number and 1024 entries, at 4100. If it has 500 bytes,
  // the second entry is 4600. The sum is 64 bits wide so that passing the 32-bit limit is noticed
  // rather than wrapped.
  uint64_t offset = 4 + 4 * (kDcxMaxPages + 1);
  for (size_t i = 0; i <= kDcxMaxPages; ++i) {
    if (offset > 0xFFFFFFFFu) return IMF_WRITE_ERR;
    Put32(bytes, i < pages.size() ? static_cast<uint32_t>(offset) : 0);
    if (i < pages.size()) offset += pages[i].size();
  }
  for (const auto& page : pages) bytes.insert(bytes.end(), page.begin(), page.end());
  return Save(path, bytes) ? REC_OK : IMF_WRITE_ERR;
}

RECERR RunLengthFiles::WriteBmpRle(const std::string& path, PIX* picture, bool fourBits) {
  PixPtr page = fourBits ? Paletted4(picture) : Paletted8(picture);
  if (!page) return IMF_WRITE_ERR;
  const int w = pixGetWidth(page.get()), h = pixGetHeight(page.get());
  std::vector<RGBA_QUAD> colours = Colours(page.get());
  if (colours.empty() || colours.size() > (fourBits ? 16u : 256u)) return IMF_WRITE_ERR;
  std::vector<uint8_t> data;
  // Rows bottom-up, each a list of runs of one index: (count, index) pairs; RLE4 pairs
  // carry the index in both halves of the byte.
  for (int y = h - 1; y >= 0; --y) {
    const l_uint32* row = pixGetData(page.get()) + static_cast<size_t>(y) * pixGetWpl(page.get());
    auto at = [&](int x) { return fourBits ? GET_DATA_QBIT(row, x) : GET_DATA_BYTE(row, x); };
    for (int x = 0; x < w;) {
      const l_uint32 value = at(x);
      int run = 1;
      while (x + run < w && run < 255 && at(x + run) == value) ++run;
      // The count is one byte and never 0, since 0 introduces an escape such as the end of a line.
      // In RLE4, 300 pixels of index 3 become FF 33 2D 33.
      data.push_back(static_cast<uint8_t>(run));
      data.push_back(static_cast<uint8_t>(fourBits ? (value << 4 | value) : value));
      x += run;
    }
    data.insert(data.end(), {0, 0});  // end of line
  }
  data.back() = 1;  // the last end of line is the end of the picture
  const uint32_t paletteBytes = static_cast<uint32_t>(colours.size() * 4);
  // The pixel data follows the 14-byte file header, the 40-byte info header and the palette: 118
  // with 16 colours.
  const uint32_t start = 14 + 40 + paletteBytes;
  std::vector<uint8_t> bytes{'B', 'M'};
  Put32(bytes, start + static_cast<uint32_t>(data.size()));
  Put32(bytes, 0);
  Put32(bytes, start);
  Put32(bytes, 40);
  Put32(bytes, static_cast<uint32_t>(w));
  Put32(bytes, static_cast<uint32_t>(h));
  Put16(bytes, 1);
  Put16(bytes, fourBits ? 4 : 8);
  Put32(bytes, fourBits ? 2 : 1);  // BI_RLE4, BI_RLE8
  Put32(bytes, static_cast<uint32_t>(data.size()));
  // BMP holds pixels per metre: 300 dpi becomes 11811.
  Put32(bytes, static_cast<uint32_t>(std::lround(Dpi(pixGetXRes(picture)) / 0.0254)));
  Put32(bytes, static_cast<uint32_t>(std::lround(Dpi(pixGetYRes(picture)) / 0.0254)));
  Put32(bytes, static_cast<uint32_t>(colours.size()));
  Put32(bytes, 0);
  for (const RGBA_QUAD& c : colours) bytes.insert(bytes.end(), {c.blue, c.green, c.red, 0});
  bytes.insert(bytes.end(), data.begin(), data.end());
  return Save(path, bytes) ? REC_OK : IMF_WRITE_ERR;
}

}  // namespace quenbase
