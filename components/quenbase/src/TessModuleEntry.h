// The entry of the recognition module, libQuenbaseTess.so: the one part of the engine that
// links Tesseract, loaded by the engine library at its start (RecognitionModule). The
// module exports one C function, kTessModuleEntryName, answering this table.
#pragma once

#include <leptonica/allheaders.h>

#include "PageResults.h"

namespace quenbase {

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
};

// A zone read by the barcode reader, not the recogniser: recognition module RM_BAR or
// RM_BAR_AMP, or filling method FM_BARCODE or FM_BARCODE2D.
inline bool ReadsBarcodes(const REC_READZONE& zone) {
  return zone.module == (1 << 4) || zone.module == (1 << 10) || zone.filling == (1 << 3) || zone.filling == (1 << 11);
}

struct TessModuleEntry {
  int version;
  // Starts a recogniser for languages ("eng", "eng+deu") with its data in dataPath, and
  // userWords (a words file, one word a line, or empty) as words it prefers;
  // OCR_LANGUAGE_ERR when a language's data is missing.
  RECERR (*start)(const char* dataPath, const char* languages, const char* userWords, void** recognizer);
  void (*stop)(void* recognizer);
  // Recognises a page into results; API_TIMEOUT_ERR when the time-out ended it.
  RECERR (*recognize)(void* recognizer, const RecognitionRequest& request, PageResults& results);
  // The clockwise quarter turns (0 to 3) of the picture's text, 0 when not sure;
  // OCR_LANGUAGE_ERR without the orientation data (osd.traineddata) in dataPath.
  RECERR (*orientation)(const char* dataPath, PIX* picture, int* quarters);
};

inline constexpr int kTessModuleVersion = 4;
inline constexpr const char* kTessModuleName = "libQuenbaseTess.so";
inline constexpr const char* kTessModuleEntryName = "QuenbaseTessEntry";
using TessModuleEntryFunction = const TessModuleEntry* (*)();

}  // namespace quenbase
