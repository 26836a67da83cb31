// The entry of the recognition module, libQuenbaseTess.so: the one part of the engine that
// links Tesseract, loaded by the engine library at its start (RecognitionModule). The
// module exports one C function, kTessModuleEntryName, answering this table.
#pragma once

#include <leptonica/allheaders.h>

#include <string>
#include <vector>

#include "PageResults.h"

namespace quenbase {

// The document's options for reading a page by its own layout (zones given bring their own).
struct PageReadingOptions {
  int segmentation = 3;     // Tesseract's page segmentation mode (PSM_AUTO)
  int filter = 0;           // CHR_FILTER bits; 0 lets every letter through
  std::string extraLetters;  // UTF-8 letters a filter lets through besides its classes
  int tradeOff = 0;       // RMTRADEOFF: 0 accurate, 1 balanced, 2 fast
  bool tables = false;    // look for tables without rule lines
  bool readNothing = false;  // the default filling method reads no text
};

// A part of a page's layout read on its own: a block to read, or a band of whole lines of
// a block of many lines, cut in the gaps between its lines.
struct LayoutPart {
  int32_t block = 0;            // in the layout's blocks
  int32_t top = 0, bottom = 0;  // the page rows it covers (the block's own at its edges)
  bool first = true, last = true;  // of its block's parts
};

struct RecognitionRequest {
  PIX* picture = nullptr;  // what the recogniser reads (RecognitionInput), its resolution set
  PIX* colours = nullptr;  // the same page in colour (32-bit RGB), or null: letters' colours
  int thresholding = 0;    // Tesseract's thresholding_method for grey and colour pictures
  int timeOut = 0;         // milliseconds, 0 for no limit
  // The LANGUAGES value of a recogniser's language code ("eng"), -1 when there is none.
  int (*languageOf)(const char* code) = nullptr;
  // The zones to read in place of the page's layout, or null (count 0).
  const REC_READZONE* zones = nullptr;
  int zoneCount = 0;
  const PageReadingOptions* reading = nullptr;  // null: the defaults
  // Reading by layout: one block of the page's layout (from readLayout) to read on its own,
  // or null for the whole page.
  const REC_ZONE* block = nullptr;
  // With block: the part of it to read, or null for the whole block; continues is set when
  // the part's first line goes on with the paragraph of the part above.
  const LayoutPart* part = nullptr;
  bool* continues = nullptr;
  // Reading by layout: called once the layout is analysed and its parts are known, before a
  // page of fewer than two parts is read whole.
  void (*laidOut)(void* context) = nullptr;
  void* laidOutContext = nullptr;
  // The characters a zone's FILTER_PLUS adds (the session's filter-plus text, UTF-8).
  const char* filterPlus = "";
};

// A zone read by the barcode reader, not the recogniser: recognition module RM_BAR or
// RM_BAR_AMP, or filling method FM_BARCODE or FM_BARCODE2D.
inline bool ReadsBarcodes(const REC_READZONE& zone) {
  return zone.module == (1 << 4) || zone.module == (1 << 10) || zone.filling == (1 << 3) || zone.filling == (1 << 11);
}

// A zone read by the optical-mark reader: recognition module RM_OMR or filling method FM_OMR.
inline bool ReadsMarks(const REC_READZONE& zone) { return zone.module == (1 << 5) || zone.filling == (1 << 4); }

// A zone of hand print: recognition module RM_HNR or filling method FM_HANDPRINT.
inline bool ReadsHandPrint(const REC_READZONE& zone) { return zone.module == (1 << 6) || zone.filling == (1 << 5); }

// A block of a page's layout that holds text to read: not a picture, and not a block of no
// zone (rule lines, noise), which the recogniser reads nothing of on a whole page either.
inline bool HoldsText(const REC_ZONE& block) { return block.type != 0 && block.type != WT_GRAPHIC; }

struct TessModuleEntry {
  int version;
  // Starts a recogniser for languages ("eng", "eng+deu") with its data in dataPath, and
  // userWords (a words file, one word a line, or empty) as words it prefers;
  // OCR_LANGUAGE_ERR when a language's data is missing.
  RECERR (*start)(const char* dataPath, const char* languages, const char* userWords, void** recognizer);
  void (*stop)(void* recognizer);
  // Recognises a page into results; API_TIMEOUT_ERR when the time-out ended it.
  RECERR (*recognize)(void* recognizer, const RecognitionRequest& request, PageResults& results);
  // Analyses the layout of a page read by its layout. A page of two or more parts to read
  // gives its blocks in reading order (each box and zone type, 0 for a block that is no
  // zone) and its parts in reading order, to be read one by one with request.block and
  // request.part, and no letters; any other page is read whole into results, as recognize
  // reads it, and gives no blocks and no parts. The parts depend on the page alone.
  RECERR (*readLayout)(void* recognizer, const RecognitionRequest& request, PageResults& results,
                       std::vector<REC_ZONE>& blocks, std::vector<LayoutPart>& parts);
  // Whether the page read by its layout is laid out by layOut, without a recogniser.
  bool (*laysOutAlone)(const RecognitionRequest& request);
  // Analyses such a page's layout on any thread, with no recogniser, adding its time to
  // results: the blocks and parts readLayout gives, or none when the page is to be read
  // whole with recognize.
  RECERR (*layOut)(const RecognitionRequest& request, PageResults& results, std::vector<REC_ZONE>& blocks,
                   std::vector<LayoutPart>& parts);
  // The clockwise quarter turns (0 to 3) of the picture's text, 0 when not sure;
  // OCR_LANGUAGE_ERR without the orientation data (osd.traineddata) in dataPath.
  RECERR (*orientation)(const char* dataPath, PIX* picture, int* quarters);
};

inline constexpr int kTessModuleVersion = 7;
inline constexpr const char* kTessModuleName = "libQuenbaseTess.so";
inline constexpr const char* kTessModuleEntryName = "QuenbaseTessEntry";
using TessModuleEntryFunction = const TessModuleEntry* (*)();

}  // namespace quenbase
