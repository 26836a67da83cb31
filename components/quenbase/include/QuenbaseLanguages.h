// The engine's languages, character sets, barcode types, vertical dictionaries, modules,
// spelling languages and user dictionaries. Included by Quenbase.h.
//
// Sessions are settings collections: the enabled recognition languages, barcode types and
// vertical dictionaries, the selected user dictionary and the open maintenance dictionary
// belong to one collection. A function given a collection that does not exist answers
// API_PARAMETER_ERR, or API_INIT_ERR while the engine is not started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QuenbaseErrors.h"
#include "tav/types.h"

#ifndef QUENBASE_API
#define QUENBASE_API EXTERN_C TAV_EXPORT
#endif

namespace quenbase {
inline constexpr int kBarTypeCount = 41;
inline constexpr int kModuleCount = 25;
inline constexpr int kVerticalNameSize = 64;  // bytes of a vertical dictionary's name slot
inline constexpr int kSectionNameSize = 16;   // bytes of a user-dictionary section name, terminator included
inline constexpr int kItemTextUnits = 64;     // UTF-16 units of an item buffer (128 bytes), terminator included
}  // namespace quenbase

// ---------------------------------------------------------------------------
// Recognition languages: 125 flags indexed by LANGUAGES, 1 = enabled. kRecSetLanguages
// stores any non-zero value as 1. A new collection has English enabled.

QUENBASE_API RECERR kRecGetLanguages(int sid, unsigned int flags[/*125*/]);
QUENBASE_API RECERR kRecSetLanguages(int sid, const unsigned int flags[/*125*/]);

// The recognition language string of a session: its enabled languages whose recognition
// data is installed, in LANGUAGES order, joined by '+' ("eng+deu"). When no enabled
// language is installed the text is "eng". An enabled language without data answers
// OCR_LANGUAGE_ERR (the text holds the others). size is in bytes, terminator included; a
// text that does not fit leaves the buffer empty and answers API_BUFFERSIZE_ERR.
QUENBASE_API RECERR kRecGetTesseractLanguagesA(int sid, LPSTR buffer, int size);

// *installed = 1 when the recognition data of the language exists (API_PARAMETER_ERR
// outside 0 to 124).
QUENBASE_API RECERR kRecIsLanguageInstalled(int language, int* installed);

// Character support. The internal code of a character is its UTF-16 value. A character is
// supported when a language of the engine writes it (the exemplar characters of every
// language in either case, with ASCII digits and punctuation); the result is then REC_OK,
// else API_PARAMETER_ERR and *internal is not written.
QUENBASE_API RECERR ChrConvUnicode2Internal(WCHAR unicode, WCHAR* internal);
// Non-zero when the languages enabled in the calling thread's current collection allow the
// character (digits and punctuation always).
QUENBASE_API int ChrIsEnabled(WCHAR internal);

// The calling thread's current collection (kSetSID chooses it).
QUENBASE_API RECERR kGetSID(int* sid);

// ---------------------------------------------------------------------------
// Barcode types: 41 flags indexed by BAR_TYPE, 1 = enabled; all enabled in a new collection.

QUENBASE_API RECERR kRecGetBarTypes(int sid, int flags[/*41*/]);
QUENBASE_API RECERR kRecSetBarTypes(int sid, const int flags[/*41*/]);
// *name = the engine's own text for the type ("C128"); API_PARAMETER_ERR outside 0 to 40.
QUENBASE_API RECERR kRecGetBarTypeName(int type, const char** name);

namespace quenbase {
// One barcode found on an image: its text, its BAR_TYPE and its box in pixels.
struct BarcodeRead {
  std::u16string text;
  int type = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Reads the barcodes of the session's enabled types on an 8-bit grey image (rows of stride
// bytes). Types the reader has no decoder for are never found.
TAV_EXPORT RECERR ReadBarcodes(int sid, const uint8_t* gray, int width, int height, int stride,
                               std::vector<BarcodeRead>& found);
}  // namespace quenbase

// ---------------------------------------------------------------------------
// Vertical dictionaries: the word lists <data>/vertical/<iso639-2b>_<Name>.dic, in file-name
// order. The walk answers REC_OK while it delivers an entry (name into a 64-byte slot, its
// language into *language), then SPL_NOMORE_WARN. The walk's position is the calling
// thread's.

QUENBASE_API RECERR kRecGetFirstVerticalDict(int* language, char name[/*64*/]);
QUENBASE_API RECERR kRecGetNextVerticalDict(int* language, char name[/*64*/]);
// The session's enabled names. With names null and capacity 0 only *number is answered;
// otherwise at most capacity names are copied and *number is the whole number.
QUENBASE_API RECERR kRecGetVerticalDictionaries(int sid, char (*names)[64], int capacity, int* number);
// Replaces the session's enabled names (names may be null when number is 0).
QUENBASE_API RECERR kRecSetVerticalDictionaries(int sid, const char (*names)[64], int number);
// The checker's language-extension dictionaries: the same list, with identifiers 1, 2, ...
// The record is 96 bytes; the name is at byte 12. REC_OK while an entry is delivered.
QUENBASE_API RECERR ChkGetFirstLangExtDict(void* record, int* id, uint64_t* count);
QUENBASE_API RECERR ChkGetNextLangExtDict(void* record, int* id);

// ---------------------------------------------------------------------------
// Modules: 25 records indexed by KRECMODULES, each {version, initialisation result}. The
// array is the engine's; it is refreshed at every start of the engine.

typedef struct MODULE_INFO {
  uint32_t version;  // major << 16 | minor << 8 | patch
  int32_t initResult;
} MODULE_INFO;
QUENBASE_API RECERR kRecGetModulesInfo(const MODULE_INFO** modules, int* count);

// ---------------------------------------------------------------------------
// Spelling: one language per installed spelling dictionary, in LANGUAGES order; the walk
// answers REC_OK while it delivers, then SPL_NOMORE_WARN (position: the calling thread's).

QUENBASE_API RECERR kRecGetFirstSpellLanguage(int* language);
QUENBASE_API RECERR kRecGetNextSpellLanguage(int* language);
// *correct = 1 when the word is right in the language, is listed by a vertical dictionary
// of the language enabled in the session, or is a word or matches a pattern of the
// session's user dictionary (the open maintenance dictionary, else the selected file,
// within the selected section when one is named).
QUENBASE_API RECERR kRecCheckWordW(int sid, int language, LPCWSTR word, int* correct);

namespace quenbase {
// Suggestions for a word in a language, best first.
TAV_EXPORT RECERR SpellSuggest(int language, std::u16string_view word, std::vector<std::u16string>& suggestions);
}  // namespace quenbase

// ---------------------------------------------------------------------------
// User dictionaries. A dictionary is a list of sections (names of at most 15 bytes), each a
// list of items {text, ITEMATTRIBUTE}: 0 a literal word, 1 a regular expression. Each
// collection holds a selected dictionary file (and section) and at most one dictionary open
// for maintenance.
//
// Files (UDSAVESTYLE): 0 and 1 UTF-8 with the first line "TAVRELIX-UD 1", "[section]"
// headers and items "L text" / "R pattern"; 2 UTF-8 word list with "[section]" headers, one
// item per line, patterns prefixed by '~'; 3 the same in UTF-16LE with a byte-order mark.

// Selects the dictionary file of the session (null or empty: a new, empty dictionary) and
// the section checking uses (null or empty: every section).
QUENBASE_API RECERR kRecSetUserDictionaryW(int sid, LPCWSTR path, LPCWSTR section);
// The selected file and section; either buffer may be null. Sizes are in UTF-16 units.
QUENBASE_API RECERR kRecGetUserDictionaryW(int sid, LPWSTR path, int pathSize, LPWSTR section, int sectionSize);
// Opens the selected dictionary for maintenance (a file that cannot be read or parsed gives
// its error and opens nothing; API_INIT_WARN... never: a second open answers SPL_OPEN_ERR).
QUENBASE_API RECERR kRecOpenMaintenanceUD(int sid);
// Closes it, discarding changes; SPL_NOINIT_ERR when none is open.
QUENBASE_API RECERR kRecCloseMaintenanceUD(int sid);
// *state = 1 while the open dictionary has unsaved changes; SPL_NOINIT_ERR when none is open.
QUENBASE_API RECERR kRecGetUDState(int sid, int* state);
// Writes the open dictionary in a style; 0 and 1 clear the unsaved state.
QUENBASE_API RECERR kRecSaveUDW(int sid, LPCWSTR path, int style);
// Adds the items of a word-list file (style 2 or 3, the byte-order mark decides). section is
// the section every item goes to, or (LPCSTR)-1 to keep the file's own sections.
QUENBASE_API RECERR kRecAddListUDW(int sid, LPCWSTR path, LPCSTR section);

QUENBASE_API RECERR kRecGetSectionCount(int sid, int* count);
QUENBASE_API RECERR kRecGetSectionA(int sid, int index, LPSTR name, int size);
QUENBASE_API RECERR kRecGetSectionIndexA(int sid, LPCSTR name, int* index);
QUENBASE_API RECERR kRecCreateEmptySectionA(int sid, LPCSTR name);
QUENBASE_API RECERR kRecDeleteSectionUDA(int sid, LPCSTR name);
QUENBASE_API RECERR kRecGetFirstSectionUDA(int sid, LPSTR name, int size);
QUENBASE_API RECERR kRecGetNextSectionUDA(int sid, LPSTR name, int size);
QUENBASE_API RECERR kRecGetItemCount(int sid, int section, int* count);
// size is the buffer's size in bytes (at least 2).
QUENBASE_API RECERR kRecGetSectItem(int sid, int section, int item, LPWSTR text, int size, int* attribute);
QUENBASE_API RECERR kRecGetLastInsertPos(int sid, int section, int* position);
// Adds an item (the section is made when missing); an item already there is not added
// twice. A pattern that does not compile gives API_PARAMETER_ERR.
QUENBASE_API RECERR kRecAddItemUDA(int sid, LPCSTR section, LPCWSTR text, int attribute);
QUENBASE_API RECERR kRecDeleteItemUDA(int sid, LPCSTR section, LPCWSTR text, int attribute);

// A new, empty temporary file in the engine's temporary folder, named from prefix and a
// unique part; size in UTF-16 units. reserved1 and reserved2 are not used.
QUENBASE_API RECERR kRecGetTmpFileNameW(int reserved1, LPCWSTR prefix, int reserved2, LPWSTR name, int size);
