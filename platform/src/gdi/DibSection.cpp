/*
 * Stores pixels at 1, 4, 8, 24 or 32 bits and converts them to and from RGB. Create checks the
 * header and copies the colour table; from then on Get reads through ReadPixel, which also serves
 * rows of client DIBs, and Put writes the colour itself or the index that Nearest finds. Neither
 * Get nor Put checks coordinates or takes a lock, so callers must clip first.
 */
#include "DibSection.h"

#include <cstdlib>
#include <cstring>

namespace tav::gdi {
namespace {

// With both sides at this limit, 32-bit pixels take 4,294,705,156 bytes, which still fits the
// DWORD biSizeImage.
constexpr int kMaxSide = 32767;

// A biClrUsed of 0 or above the depth's maximum counts as a full table: at 1 bit, 5 gives 2
// entries. At 8 bits, 16 gives 16.
int TableSize(const BITMAPINFOHEADER& header) {
  if (header.biBitCount > 8) return 0;
  const int full = 1 << header.biBitCount;
  return header.biClrUsed > 0 && header.biClrUsed < static_cast<DWORD>(full) ? static_cast<int>(header.biClrUsed) : full;
}

}  // namespace

int64_t DibSection::StrideOf(int64_t width, int bitCount) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
      // Rounds the bits up to whole 32-bit units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32
      // = 3 units, so 12 bytes.
      return (width * bitCount + 31) / 32 * 4;
    default:
      return 0;
  }
}

std::shared_ptr<DibSection> DibSection::Create(const BITMAPINFO& info) {
  const BITMAPINFOHEADER& header = info.bmiHeader;
  // Widened before the negation, since the smallest LONG has no positive counterpart in 32 bits.
  const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB || header.biPlanes != 1 ||
      header.biWidth < 1 || header.biWidth > kMaxSide || height < 1 || height > kMaxSide ||
      StrideOf(header.biWidth, header.biBitCount) == 0) {
    return nullptr;
  }
  std::shared_ptr<DibSection> section(
      new DibSection(header.biWidth, static_cast<int>(height), header.biHeight > 0, header.biBitCount));
  const int entries = TableSize(header);
  // Reads past the single entry that BITMAPINFO declares, so the caller's memory must hold this
  // many colours after the header.
  section->table_.assign(info.bmiColors, info.bmiColors + entries);
  return section;
}

DibSection::DibSection(int width, int height, bool bottomUp, int bitCount)
    : width_(width),
      height_(height),
      bottomUp_(bottomUp),
      bitCount_(bitCount),
      stride_(StrideOf(width, bitCount)),
      bits_(static_cast<size_t>(stride_ * height), 0) {}

void DibSection::Describe(BITMAP& bitmap) {
  bitmap = BITMAP{0, width_, height_, static_cast<LONG>(stride_), 1, static_cast<WORD>(bitCount_), bits_.data()};
}

void DibSection::Describe(DIBSECTION& section) {
  std::memset(&section, 0, sizeof section);
  Describe(section.dsBm);
  BITMAPINFOHEADER& header = section.dsBmih;
  header.biSize = sizeof header;
  header.biWidth = width_;
  // The sign tells the caller the row order: positive for bottom-up, negative for top-down.
  header.biHeight = bottomUp_ ? height_ : -height_;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bitCount_);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(bits_.size());
  header.biClrUsed = static_cast<DWORD>(table_.size());
}

Rgb DibSection::ReadPixel(const BYTE* row, int x, int bitCount, const RGBQUAD* table, int tableSize) {
  int index = 0;
  switch (bitCount) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
      index = (row[x >> 3] >> (7 - (x & 7))) & 1;
      break;
    case 4:
      // An even x is the high half of the byte, an odd x the low half.
      index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
      break;
    case 8:
      index = row[x];
      break;
    case 24:
      return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    default:
      return Rgb{row[4 * x + 2], row[4 * x + 1], row[4 * x]};
  }
  // A table may be shorter than the depth allows, so a stored index can lie beyond its end.
  if (index >= tableSize) return Rgb{0, 0, 0};
  return Rgb{table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue};
}

Rgb DibSection::Get(int x, int y) const {
  return ReadPixel(Row(y), x, bitCount_, table_.data(), static_cast<int>(table_.size()));
}

// Compares squared RGB distances, and a tie keeps the lower index. With a black and white table,
// grey 127 goes to black and grey 128 to white.
int DibSection::Nearest(Rgb colour) const {
  int best = 0;
  long bestDistance = -1;
  for (size_t i = 0; i < table_.size(); ++i) {
    long dr = table_[i].rgbRed - colour.red, dg = table_[i].rgbGreen - colour.green, db = table_[i].rgbBlue - colour.blue;
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) best = static_cast<int>(i), bestDistance = distance;
  }
  return best;
}

void DibSection::Put(int x, int y, Rgb colour) {
  BYTE* row = Row(y);
  switch (bitCount_) {
    case 24:
      row[3 * x] = colour.blue, row[3 * x + 1] = colour.green, row[3 * x + 2] = colour.red;
      return;
    case 32:
      row[4 * x] = colour.blue, row[4 * x + 1] = colour.green, row[4 * x + 2] = colour.red, row[4 * x + 3] = 0;
      return;
    default:
      break;
  }
  const int index = Nearest(colour);
  switch (bitCount_) {
    case 1: {
      // Neighbouring pixels share the byte, so only this pixel's bit may change: x = 10 gives mask
      // 0x20 in byte 1.
      const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<BYTE>(index ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      return;
    }
    case 4: {
      BYTE& pair = row[x >> 1];
      // Keeps the half of the byte that belongs to the neighbouring pixel.
      pair = static_cast<BYTE>((x & 1) ? (pair & 0xF0) | index : (pair & 0x0F) | (index << 4));
      return;
    }
    default:
      row[x] = static_cast<BYTE>(index);
  }
}

}  // namespace tav::gdi
