// The OCR engine's C interface (libQuenbase.so). Every function returns a RECERR: REC_OK
// (0) for success, a negative code for an error, a positive one for a warning. Narrow
// texts are UTF-8; wide texts are UTF-16. Output buffers are bounded by the size the
// caller gives and are always terminated.
#pragma once

#include "QuenbaseErrors.h"
#include "QuenbaseImages.h"
#include "QuenbaseRecognition.h"
#include "QuenbaseLanguages.h"
#include "QuenbaseProcessing.h"
#include "QuenbaseImageFiles.h"
#include "tav/types.h"

#define QUENBASE_API EXTERN_C TAV_EXPORT

#include "QuenbaseSettings.h"
#include "QuenbaseDocumentSettings.h"

// ---------------------------------------------------------------------------
// Result texts.

// Sets *name to the code's symbolic name ("API_MODULELOAD_ERR"), a text owned by the
// engine. An unknown code sets *name to null and answers API_PARAMETER_ERR.
QUENBASE_API RECERR kRecGetErrorInfo(RECERR code, LPCSTR* name);

// Copies the code's user-interface text into buffer. On entry *size is the buffer's size
// in bytes; on return it is the size the whole text needs, terminator included. A text
// longer than the buffer is cut, terminated and answered with API_BUFFERSIZE_ERR; an
// unknown code gives an empty text and API_PARAMETER_ERR. The texts are English whatever
// uiLanguage says; reserved is not used.
QUENBASE_API RECERR kRecGetErrorUITextA(RECERR code, int uiLanguage, int reserved, LPSTR buffer, int* size);

// ---------------------------------------------------------------------------
// Paths.

// Copies the folder of the engine library, ending in '/', into path (size characters,
// terminator included). A path that does not fit is not cut: path is left empty and the
// result is API_BUFFERSIZE_ERR.
QUENBASE_API RECERR kRecGetDllPathW(LPWSTR path, int size);

// Copies the engine's data folder (the "quenbase" folder beside the library, ending in
// '/') into path; as kRecGetDllPathW.
QUENBASE_API RECERR kRecGetDataPathW(LPWSTR path, int size);

// Copies the engine's folder for temporary files (the user's private temporary folder,
// ending in '/') into path; as kRecGetDllPathW.
QUENBASE_API RECERR kRecGetTmpPathW(LPWSTR path, int size);

// ---------------------------------------------------------------------------
// Start and stop. The engine counts its starts: every successful kRecInitW (REC_OK, or
// API_INIT_WARN when it was already started) is balanced by one kRecQuit, and the engine
// stops with the last. Functions that need a started engine answer API_INIT_ERR otherwise.

// Starts the engine for (company, product); names longer than quenbase::kMaxNameLength
// characters give API_PARAMETER_ERR and start nothing. A null name counts as empty. The
// first start creates settings collection 0 (time-out 0, no limit) and sets the
// user-interface language to English; later starts change nothing but the count.
QUENBASE_API RECERR kRecInitW(LPCWSTR company, LPCWSTR product);

// Drops one start; the last stops the engine and forgets its sessions and state.
QUENBASE_API RECERR kRecQuit();

// Makes a settings collection the current one of the calling thread (collection 0 until
// set). API_PARAMETER_ERR for a collection that does not exist.
QUENBASE_API RECERR kSetSID(int sid);

// Removes the user-made setting nodes of a settings collection (flags 0: all of them).
QUENBASE_API RECERR kRecSettingDeleteUserNodes(int sid, int flags);

// ---------------------------------------------------------------------------
// Time-out of a settings collection, in milliseconds (0: no limit). A negative time-out
// or an unknown collection gives API_PARAMETER_ERR.
QUENBASE_API RECERR kRecGetTimeOut(int sid, int* milliseconds);
QUENBASE_API RECERR kRecSetTimeOut(int sid, int milliseconds);

// ---------------------------------------------------------------------------
// Languages. The engine describes each of its 125 languages (0 English .. 124 Arabic) with
// a fixed record.

namespace quenbase {
inline constexpr int kMaxNameLength = 63;
inline constexpr int kLanguageCount = 125;
}  // namespace quenbase

#pragma pack(push, 1)
typedef struct LANGUAGE_INFO {
  int32_t group;          // 0: BASIC_LANGUAGE_CHARSET
  int32_t continent;      // 4: CONTINENT
  char name[32];          // 8: English name
  char iso639_1[3];       // 40: two-letter code, empty when there is none
  char iso639_2b[4];      // 43: three-letter bibliographic code
  char iso639_3[4];       // 47: three-letter code
  char win[4];            // 51: Windows abbreviation, the user-interface language code
  char reserved1;         // 55
  uint16_t winLangId;     // 56: Windows language identifier, 0 when there is none
  uint32_t modules;       // 58: RM_FLAGS of the modules that read the language
  char reserved2[2];      // 62
} LANGUAGE_INFO;
#pragma pack(pop)
static_assert(sizeof(LANGUAGE_INFO) == 64, "the record is 64 bytes");

// Fills *info for a language; API_PARAMETER_ERR for a value outside 0 to 124 or a null
// record. Needs no started engine.
QUENBASE_API RECERR kRecGetLanguageInfo(int language, LANGUAGE_INFO* info);

// Finds the language a text names, ignoring case: a Windows abbreviation first, then the
// ISO 639-2/B, ISO 639-3 and ISO 639-1 codes, then the English name; the first language in
// value order wins. Not found: *language = -1 and API_PARAMETER_ERR.
QUENBASE_API RECERR kRecFindLanguageA(LPCSTR name, int* language);

// The user-interface language, named by its user-interface code (the Windows abbreviation
// of the language information record). Twelve languages are offered: English, German,
// French, Dutch, Swedish, Spanish, Italian, Brazilian Portuguese, Russian, Polish, Turkish
// and Japanese; any other code gives API_UILANG_ERR. kRecGetUILang copies the code into a
// buffer of size bytes (API_BUFFERSIZE_ERR, empty, when it does not fit).
QUENBASE_API RECERR kRecSetUILang(LPCSTR code);
QUENBASE_API RECERR kRecGetUILang(LPSTR code, int size);

// ---------------------------------------------------------------------------
// Modules and image formats.

// Loads a processing module (KRECMODULES, 0 to 24) ahead of its first use.
QUENBASE_API RECERR kRecPreloadModule(int module);

// *multipage = 1 for the formats that hold several pages (the TIFF formats 0 to 6 and 31,
// the PDF formats 25 to 30), else 0. API_PARAMETER_ERR outside 0 to 44.
QUENBASE_API RECERR kRecIsMultipageImgFileFormat(int format, int* multipage);

// ---------------------------------------------------------------------------
// Recognition thresholds.

// Reads a threshold file: lines "name=value" with a value from 0 to 255, '#' comments and
// empty lines. A malformed line is skipped, or with strict stops the read and is reported.
// Answers null when the file was read, the value 1 when it could not be opened (nothing to
// report), else the first offending line (a text owned by the calling thread, valid until
// its next call). The values read replace the engine's thresholds of those names.
QUENBASE_API const char* read_thresholds(const char* fileName, bool strict);

// The value of a threshold read by read_thresholds; API_PARAMETER_ERR for a name never read.
QUENBASE_API RECERR kRecGetThreshold(LPCSTR name, int* value);

// The engine offers no dialogs here: the thresholds dialog answers as cancelled
// (API_DIALOGCANCEL_WARN) and changes nothing. Needs a started engine.
QUENBASE_API RECERR kRecShowThresholdsDialog(HWND parent, int reserved, int flags);

#include "QuenbaseScanning.h"
#include "QuenbaseScanImages.h"
