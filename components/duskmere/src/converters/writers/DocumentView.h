// A read-only view of a hub document for the output writers: its pages in order, each
// with its image, resolution, OCR zones and recognised letters. The hub fills it from its
// pages before a conversion; the writers never touch the hub itself.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct Pix;

namespace duskmere::writers {

// Zone type bits (one per zone).
inline constexpr uint32_t kZoneGraphic = 4;
inline constexpr uint32_t kZoneFlow = 8;
inline constexpr uint32_t kZoneTable = 16;

// Letter font bits (`LetterRecord::fontBits`).
inline constexpr uint32_t kFontItalic = 1u << 0;
inline constexpr uint32_t kFontBold = 1u << 1;
inline constexpr uint32_t kFontSerif = 1u << 2;
inline constexpr uint32_t kFontMonospaced = 1u << 4;
inline constexpr uint32_t kFontUnderline = 1u << 6;

// Letter data bits (`LetterRecord::dataBits`).
inline constexpr uint32_t kEndOfWord = 1u << 0;
inline constexpr uint32_t kEndOfLine = 1u << 1;
inline constexpr uint32_t kEndOfParagraph = 1u << 2;
inline constexpr uint32_t kEndOfCell = 1u << 3;
inline constexpr uint32_t kEndOfZone = 1u << 4;
inline constexpr uint32_t kEndOfPage = 1u << 5;
inline constexpr uint32_t kEndOfRow = 1u << 8;

// The hub's 56-byte letter record, field for field (coordinates in pixels of the page
// image; colours 0x00BBGGRR).
struct LetterRecord {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t base = 0;  // baseline, measured down from top
  int32_t code = 0;  // UTF-16 unit of the first guess (a high surrogate for a pair)
  int32_t confidence = 0;  // 0..100
  int32_t fontSize = 0;  // points
  uint32_t fontBits = 0;
  uint32_t dataBits = 0;
  int32_t language = 0;
  int32_t language2 = 0;
  uint32_t foreColour = 0;
  uint32_t backColour = 0xFFFFFF;
};
static_assert(sizeof(LetterRecord) == 56);

struct LetterView {
  LetterRecord info;
  int32_t zone = -1;  // index in PageView::zones, -1 for none
  int32_t cell = -1;  // index in that zone's cells, -1 for none
  std::u16string_view guesses;  // borrowed, first guess first; holds the pair of a surrogate code
};

// A table cell: its inclusive, zero-based grid columns and rows.
struct CellView {
  int32_t firstColumn = 0;
  int32_t lastColumn = 0;
  int32_t firstRow = 0;
  int32_t lastRow = 0;
};

// A rectangle in TWIPS (1/1440 inch), right and bottom exclusive.
struct TwipsRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct ZoneView {
  uint32_t type = kZoneFlow;
  TwipsRect rect;
  std::vector<CellView> cells;  // table zones: the cell list in the hub's order
};

// A mark a text search put on a match: a rectangle in pixels of the page image (right and
// bottom exclusive). Text marked for redaction never reaches the view: its letters are
// left out and its area is black in the image.
inline constexpr uint32_t kMarkHighlight = 1;
inline constexpr uint32_t kMarkStrikeOut = 2;

struct MarkView {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint32_t kind = kMarkHighlight;
};

struct PageView {
  Pix* image = nullptr;  // borrowed current image, may be null
  int32_t xDpi = 300;
  int32_t yDpi = 300;
  int32_t width = 0;  // pixels
  int32_t height = 0;
  std::vector<ZoneView> zones;  // OCR zones in list order
  std::vector<LetterView> letters;  // reading order
  std::vector<MarkView> marks;  // highlights and strike-outs
};

struct DocumentView {
  std::vector<PageView> pages;
};

}  // namespace duskmere::writers
