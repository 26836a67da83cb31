// Recognition of engine pages (part of libQuenbase.so's C interface; included by
// Quenbase.h). kRecRecognizeW reads a page and keeps the results with its engine image: the
// OCR zones found by layout analysis and the letters in reading order, each tied to its
// zone. The result readers hand out copies in engine memory, freed with kRecFree.
// Coordinates are pixels of the page's II_CURRENT variant.
#pragma once

#include <cstdint>

#include "QuenbaseImages.h"

namespace quenbase {

// Zone types (one bit each).
inline constexpr int32_t WT_AUTO = 1;
inline constexpr int32_t WT_IGNORE = 2;
inline constexpr int32_t WT_GRAPHIC = 4;
inline constexpr int32_t WT_FLOW = 8;
inline constexpr int32_t WT_TABLE = 16;
inline constexpr int32_t WT_FORM = 32;
inline constexpr int32_t WT_VERTTEXT = 64;

// Font bits of a letter.
inline constexpr int32_t kFontItalic = 1 << 0;
inline constexpr int32_t kFontBold = 1 << 1;
inline constexpr int32_t kFontSerif = 1 << 2;
inline constexpr int32_t kFontProportional = 1 << 3;
inline constexpr int32_t kFontMonospaced = 1 << 4;
inline constexpr int32_t kFontSmallCaps = 1 << 5;
inline constexpr int32_t kFontUnderline = 1 << 6;

// Data bits of a letter.
inline constexpr int32_t kLetterEndOfWord = 1 << 0;
inline constexpr int32_t kLetterEndOfLine = 1 << 1;
inline constexpr int32_t kLetterEndOfParagraph = 1 << 2;
inline constexpr int32_t kLetterEndOfCell = 1 << 3;
inline constexpr int32_t kLetterEndOfZone = 1 << 4;
inline constexpr int32_t kLetterEndOfPage = 1 << 5;
inline constexpr int32_t kLetterCertainWord = 1 << 6;
inline constexpr int32_t kLetterInTable = 1 << 7;
inline constexpr int32_t kLetterEndOfRow = 1 << 8;

// Kinds of space letters.
inline constexpr int32_t kSpaceBlank = 0;          // a space (code 32) or a tab (code 9)
inline constexpr int32_t kSpaceLeaderDots = 1;     // a run of '.'
inline constexpr int32_t kSpaceLeaderHyphens = 2;  // a run of '-'
inline constexpr int32_t kSpaceLeaderLine = 3;     // a run of '_'

}  // namespace quenbase

// One letter, laid out as the hub's DMLetterInfo (56 bytes, fourteen int32).
struct REC_LETTER {
  int32_t left;        // 0: pixels
  int32_t top;         // 4
  int32_t width;       // 8
  int32_t height;      // 12
  int32_t base;        // 16: base line, from the top of the box
  int32_t code;        // 20: UTF-16 unit of the first guess (a high surrogate above 0xFFFF)
  int32_t confidence;  // 24: 0 to 100
  int32_t fontSize;    // 28: points
  int32_t fontBits;    // 32: kFont* bits
  int32_t dataBits;    // 36: kLetter* bits
  int32_t language;    // 40: LANGUAGES value of the word
  int32_t language2;   // 44: a second language, -1 when none
  int32_t foreColor;   // 48: 0x00BBGGRR
  int32_t backColor;   // 52: 0x00BBGGRR
};
static_assert(sizeof(REC_LETTER) == 56, "the letter record is 56 bytes");

// A letter with what ties it to the rest of the results.
struct REC_LETTERITEM {
  REC_LETTER info;          // 0
  int32_t zone;             // 56: index of its OCR zone (kRecGetOCRZones)
  int32_t spaceCount;       // 60: for a space letter the number of blanks it stands for, else 0
  int32_t spaceKind;        // 64: kSpace* for a space letter, else 0
  int32_t guessFirst;       // 68: its guesses in the letter texts: UTF-16 units from here,
  int32_t guessCount;       // 72:   this many, first guess first (may be 0)
  int32_t suggestionFirst;  // 76: its suggestions in the letter texts: null-terminated
  int32_t suggestionCount;  // 80:   words from here, this many (may be 0)
  int32_t checkLength;      // 84: with checking on, the letters of the word beginning here
                            //   that the spell checker does not know (0 for none)
};
static_assert(sizeof(REC_LETTERITEM) == 88, "the letter item is 88 bytes");

// An OCR zone found by layout analysis.
struct REC_ZONE {
  RECT box;             // 0: bounding box, pixels
  int32_t type;         // 16: one WT_* bit
  int32_t firstLetter;  // 20: its letters are items firstLetter ..
  int32_t letterCount;  // 24:   firstLetter + letterCount - 1
};
static_assert(sizeof(REC_ZONE) == 28, "the zone record is 28 bytes");

// Recognises a page (its II_OCR variant, at its resolution) with the session's settings and
// replaces the page's results. The recognition module is loaded at kRecInitW; recognisers
// are started when first needed and reused, so several threads may recognise different
// pages at once. reserved must be null. The session's time-out, when not 0, ends a longer
// recognition with API_TIMEOUT_ERR and no results. With a barcode filling method or module
// as the session's default, the page's barcodes are read instead of its text, each an OCR
// zone; the page description's table and graphics bytes decide whether table and graphic
// zones are kept (DescriptionFindsTables, DescriptionFindsGraphics).
QUENBASE_API RECERR kRecRecognizeW(int sid, HPAGE page, LPCWSTR reserved);

// The recognitions the engine runs at once, over all sessions ("Kernel.RPPEx.RecThreadCount"
// of the engine's own collection; 0 or less: one per core). A recognition beyond them waits
// for one to end. At least 1.
QUENBASE_API RECERR kRecGetRecognitionThreads(int* threads);

// A zone to read in place of the page's layout: its box in pixels of the II_OCR variant, its
// WT_* type bit, recognition module (1 << n), filling method (1 << n) and character filter
// (bits 1 digits, 2 upper case, 4 lower case, 8 punctuation, 16 other signs; 0 all).
struct REC_READZONE {
  RECT box;
  int32_t type;
  int32_t module;
  int32_t filling;
  int32_t filter;
};
static_assert(sizeof(REC_READZONE) == 32, "the read zone is 32 bytes");

// As kRecRecognizeW, but reads the zones given, in their order, instead of analysing the
// layout: result zone i is zones[i] (its box and type) and its letters are tied to it. A
// filter limits the letters read. Zones of type WT_IGNORE or WT_GRAPHIC and zones with the
// filling method FM_NO_OCR (1 << 16) are not read (their zones have no letters).
QUENBASE_API RECERR kRecRecognizeZonesW(int sid, HPAGE page, const REC_READZONE* zones, int count);

// The filling method (FILLINGMETHOD value) of what the box (pixels of the current image)
// holds: FM_BARCODE or FM_BARCODE2D for a barcode the session reads, FM_NO_OCR for an empty
// box, FM_OMR for a small framed box (a check box), FM_HANDPRINT for large letters of
// uneven height, else FM_OMNIFONT. API_PARAMETER_ERR for a box outside the image.
QUENBASE_API RECERR kRecDetectFillingMethod(int sid, HPAGE page, const RECT* box, int* filling);

// The page's OCR zones in reading order (*zones null when there are none).
QUENBASE_API RECERR kRecGetOCRZones(HPAGE page, REC_ZONE** zones, int* count);

// The page's letters in reading order, space letters between words included (*letters
// null when there are none).
QUENBASE_API RECERR kRecGetLetters(HPAGE page, REC_LETTERITEM** letters, int* count);

// The texts the letter items point into: every letter's guesses and its suggestions, in
// UTF-16 units (*length of them; *text null when there are none).
QUENBASE_API RECERR kRecGetLetterTexts(HPAGE page, LPWSTR* text, int* length);

// The languages of the page's words: languages[l] is 1 when a word of language l was read,
// else 0 (125 entries).
QUENBASE_API RECERR kRecGetPageLanguages(HPAGE page, int32_t* languages);

// How long the page's last recognition took, in milliseconds.
struct REC_TIMES {
  int32_t decomposition;  // layout analysis, the recogniser's thresholding included
  int32_t recognition;    // reading the letters
  int32_t full;           // the whole of kRecRecognizeW or kRecRecognizeZonesW
};

// The times of the page's last recognition (all 0 for a page never recognised).
QUENBASE_API RECERR kRecGetRecognitionTimes(HPAGE page, REC_TIMES* times);
