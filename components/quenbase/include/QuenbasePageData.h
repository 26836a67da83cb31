// What the engine keeps with a page beyond its recognised letters (part of libQuenbase.so's
// C interface; included by Quenbase.h): the lines a line removal erased, the frames found
// by recognition, what preprocessing did, drop-out colour weights, the zone-only page
// description, direct text output and the training-data selection. Coordinates are pixels.
#pragma once

#include <cstdint>

#include "QuenbaseImages.h"

#pragma pack(push, 1)
// One erased line (36 bytes), in the coordinates of the black-and-white variant.
struct REC_LINE {
  int32_t startX;        // 0
  int32_t startY;        // 4
  int32_t endX;          // 8
  int32_t endY;          // 12
  uint16_t width;        // 16: thickness
  uint8_t reserved1[12]; // 18
  uint8_t flags;         // 30: bits 0-1: 1 horizontal, 2 vertical
  uint8_t reserved2[5];  // 31
};

// What preprocessing did to a page (76 bytes).
struct REC_PREPROCINFO {
  int32_t rotation;  // 0: IMG_ROTATE applied
  int32_t slope;     // 4: deskew slope, tan(angle) x 1000
  int32_t flags;     // 8: PREPROC_INFO_* bits
  double matrix[8];  // 12: the projective matrix from the original to the current variant
};
#pragma pack(pop)
static_assert(sizeof(REC_LINE) == 36, "the line record is 36 bytes");
static_assert(sizeof(REC_PREPROCINFO) == 76, "the preprocessing record is 76 bytes");

// A frame (68 bytes): a table or boxed region found by recognition.
struct REC_FRAME {
  RECT box;                 // 0: left, top, right, bottom
  int32_t value;            // 16: not used
  int32_t backColor;        // 20: 0x00BBGGRR
  int32_t borderColor[4];   // 24: left, top, right, bottom
  int32_t borderStyle[4];   // 40
  uint8_t borderWidth[4];   // 56
  uint8_t reserved[8];      // 60
};
static_assert(sizeof(REC_FRAME) == 68, "the frame record is 68 bytes");

namespace quenbase {
inline constexpr uint8_t kLineHorizontal = 1;
inline constexpr uint8_t kLineVertical = 2;
inline constexpr int32_t PREPROC_INFO_STRAIGHTENED = 8;
// Page description bits: no columns, tables or graphics are looked for (zones only).
inline constexpr int kDescriptionZonesOnly = 0x10101;
// The page description's table and graphics bytes (bits 8-15, 16-23): 1 looks for none,
// every other value lets automatic zoning find them.
inline constexpr bool DescriptionFindsTables(int description) { return ((description >> 8) & 0xFF) != 1; }
inline constexpr bool DescriptionFindsGraphics(int description) { return ((description >> 16) & 0xFF) != 1; }
// Direct text formats.
inline constexpr int DTXT_TXTS = 0;
inline constexpr int DTXT_TXTCSV = 1;
inline constexpr int DTXT_TXTF = 2;
inline constexpr int DTXT_BINARY = 5;
}  // namespace quenbase

// Finds the horizontal and vertical rule lines of the image's black-and-white variant (in
// area, or everywhere when area is null), erases them from that variant (and so from what
// recognition reads) and keeps one record per line with the image, replacing the records
// of an earlier removal. The current variant is not changed.
QUENBASE_API RECERR kRecLineRemoval(int sid, HIMG img, const RECT* area);
// The records of the last line removal (0 before any); index must be II_BW.
QUENBASE_API RECERR kRecGetLineCount(HIMG img, int* count);
QUENBASE_API RECERR kRecGetLineInfo(HIMG img, int index, REC_LINE* line, int lineIndex);

// Ruled grids of the page's current image (pixels): the union of its horizontal and vertical
// rulings (openings of 40 pixels) in connected parts with at least three rulings each way.
// *grids (freed with kRecFree) is null when there are none.
QUENBASE_API RECERR kRecFindRuledGrids(HPAGE page, RECT** grids, int* count);

// Frames of the page: the table zones of its last recognition, then the ruled grids no table
// zone overlaps. Each frame's background colour (the mean of its light pixels), and for each
// side its border: CELLBORDERSTYLE CB_NONE 2, CB_SINGLE 3 or CB_DOUBLE 4 (lines at least 0.6
// dark along the side within its outer quarter), the outer line's width in pixels and its
// mean colour, measured on the image variant index.
QUENBASE_API RECERR kRecGetFrameCount(HPAGE page, int* count);
QUENBASE_API RECERR kRecGetFrameInfo(HPAGE page, int index, REC_FRAME* frame, int frameIndex);

// Preprocesses the current variant as the session's image settings ask ("Kernel.Imf.Rotation",
// "Kernel.Imf.Deskew", "Kernel.Imf.Slope", "Kernel.Imf.Despeckle") and records what was
// done; kRecGetPreprocessInfo reads the record (all 0 before any preprocessing).
QUENBASE_API RECERR kRecPreprocessImg(int sid, HIMG img);
QUENBASE_API RECERR kRecGetPreprocessInfo(HPAGE page, REC_PREPROCINFO* info);

// Weights (percent) for drop-out colour binarisation of a colour image's area: the area's
// dominant colour channel gets 0, the other two share 100. A grey or black-and-white image
// gives the standard luminance weights.
QUENBASE_API RECERR kRecDetectDropoutColorWeights(int sid, HPAGE page, int index, const RECT* area, int* red,
                                                  int* green, int* blue);

// The page description of a session (kRecSetPageDescription, a setting of its collection):
// with kDescriptionZonesOnly recognition reads only the zones set on the page
// (kRecSetPageZones), when it has any; 0 lets it find its own.
// The zones (pixel rectangles of II_CURRENT) a zones-only recognition of the page reads; a
// count of 0 forgets them. Copies of the page keep them.
QUENBASE_API RECERR kRecSetPageZones(HPAGE page, const RECT* zones, int count);

// Direct text output: the letters of recognised pages written to a file in the session's
// format (DTXT_*); formats other than plain, CSV, formatted and binary give IMG_FORMAT_ERR.
QUENBASE_API RECERR kRecSetDTXTFormat(int sid, int format);
QUENBASE_API RECERR kRecGetDTXTFormat(int sid, int* format);
QUENBASE_API RECERR kRecConvert2DTXTW(int sid, const HPAGE* pages, int count, LPCWSTR fileName);

// The training data of a session ("Kernel.OcrMgr.TrainingFile"): a words file (one word a
// line) that the recogniser starts with as its user words; one that cannot be read is left
// out. The getter copies at most size units (terminator included).
QUENBASE_API RECERR kRecSetTrainingFileNameW(int sid, LPCWSTR fileName);
QUENBASE_API RECERR kRecGetTrainingFileNameW(int sid, LPWSTR fileName, int size);
