// The engine's setting store: one tree of named settings shared by every settings
// collection (session), with the values kept per collection.
//
// - Definitions (names, types, flags, defaults, array sizes, enumerated values, the shape
//   of the tree) are the same in every collection; functions that read them take no
//   session. Values belong to a collection; a value never written reads as the default.
// - A node is reached through a handle (HSETTING), an opaque value, 0 meaning none. A
//   handle is never reused while the process runs: after its node is deleted it answers
//   API_PARAMETER_ERR. Parent 0 is the root of the tree.
// - Names are the components from the root joined by "."; the root has the empty name.
//   Components are matched without regard to ASCII case; kRecSettingGetName answers the
//   spelling of the definition.
// - Texts, names and arrays handed out through out-pointers belong to the engine and stay
//   valid on the calling thread until its next call of the same function.
// - Every function may be called from any thread at any time.
// - Setting files are UTF-8 text; docs/SettingFiles.md describes the format.
#pragma once

#include <cstdint>

#include "QuenbaseErrors.h"
#include "tav/types.h"

#ifndef QUENBASE_API
#define QUENBASE_API EXTERN_C TAV_EXPORT
#endif

typedef uint64_t HSETTING;

namespace quenbase {

// Setting types (the values of the type library's STSTYPES).
inline constexpr int STS_UNDEFINED = 0;  // a node that only groups others
inline constexpr int STS_ENUM = 1;
inline constexpr int STS_INT = 2;
inline constexpr int STS_DOUBLE = 3;
inline constexpr int STS_BOOL = 4;
inline constexpr int STS_STRING = 5;   // UTF-8 text
inline constexpr int STS_USTRING = 6;  // UTF-16 text
inline constexpr int STS_ARRAY_INT = 7;
inline constexpr int STS_ARRAY_DOUBLE = 8;
inline constexpr int STS_ARRAY_ENUM = 9;
inline constexpr int STS_ARRAY_BOOL = 10;
inline constexpr int STS_SET = 11;  // an array of enumerated values
inline constexpr int STS_REF = 12;  // never made by this engine

// Setting flags (the values of the type library's STSAPICONSTANTS), stored as given.
inline constexpr int STSFLG_DEFAULT = 0;
inline constexpr int STSFLG_HIDDEN = 1;
inline constexpr int STSFLG_INFO = 2;
inline constexpr int STSFLG_DONTSAVE = 4;  // never written to a file, ignored when read
inline constexpr int STSFLG_GLOBAL = 8;    // one value shared by every collection
inline constexpr int STSFLG_ENCRYPT = 16;  // a secret: callers hide it in their records
inline constexpr int STSFLG_USER = 32;     // made through the API; the only deletable nodes
inline constexpr int STSFLG_BITFIELD = 64;
inline constexpr int STSFLG_STAYINPENDING = 128;
inline constexpr int STSFLG_CLONEDBIT = 256;
inline constexpr int STSFLG_DONTSETTODEFAULT = 512;  // skipped by recursive resets
inline constexpr int STSFLG_SLINK = 1024;

}  // namespace quenbase

#pragma pack(push, 1)
// One entry of an enumerated-value table: 12 bytes, no padding. A table ends with an entry
// whose name is null. A null name inside a table is not allowed.
typedef struct STSENUM {
  const char* name;
  int32_t value;
} STSENUM;
#pragma pack(pop)
static_assert(sizeof(STSENUM) == 12, "an enumerated-value entry is 12 bytes");

// ---------------------------------------------------------------------------
// Settings collections. Every function below that takes a session answers
// API_PARAMETER_ERR for a collection that does not exist and API_INIT_ERR while the engine
// is stopped.

// A new collection holding a copy of every value (and the time-out) of sidToCopy. Answers
// the new collection's identifier (not a RECERR), or -1 when sidToCopy does not exist.
QUENBASE_API int kRecCreateSettingsCollection(int sidToCopy);

// Deletes a collection made by kRecCreateSettingsCollection; collection 0 cannot be
// deleted (API_PARAMETER_ERR).
QUENBASE_API RECERR kRecDeleteSettingsCollection(int sid);

// Copies the value of the node (with recursive 1: of every setting below it too) from one
// collection into another; a value at its default in the source goes back to the default
// in the target. Settings flagged STSFLG_GLOBAL have one value and are left alone.
QUENBASE_API RECERR kRecSettingCopyValues(HSETTING setting, int sourceSid, int targetSid, int recursive);

// ---------------------------------------------------------------------------
// The tree.

// The handle of the node named name (relative to parent, may hold "."; "" is the parent
// itself; parent 0 is the root). An unknown name gives STSMN_NOTFOUND_ERR. reserved is not
// used.
QUENBASE_API RECERR kRecSettingGetHandle(HSETTING parent, LPCSTR name, HSETTING* setting, void* reserved);

// The child after current (0: the first child), in the order the children were made;
// *next = 0 after the last.
QUENBASE_API RECERR kRecSettingGetNextChild(HSETTING parent, HSETTING current, HSETTING* next);

// The node's full name from the root.
QUENBASE_API RECERR kRecSettingGetName(HSETTING setting, LPCSTR* name);

// *hasSetting = 1 when the node carries a value (its type is not STS_UNDEFINED).
QUENBASE_API RECERR kRecSettingHasSetting(HSETTING setting, int* hasSetting);
QUENBASE_API RECERR kRecSettingGetType(HSETTING setting, int* type);

// The element count of an array setting (fixed when it was made); 1 for a scalar setting,
// 0 for a group node.
QUENBASE_API RECERR kRecSettingGetSizeOfArray(HSETTING setting, int* count);

// *set = 1 when the setting has every bit of mask; mask 0 (STSFLG_DEFAULT) answers 1 when
// the setting has no flag at all.
QUENBASE_API RECERR kRecSettingIsFlagSet(HSETTING setting, int mask, int* set);

// ---------------------------------------------------------------------------
// Values. The Int family serves STS_ENUM, STS_INT and STS_BOOL (and the Int arrays
// STS_ARRAY_INT, STS_ARRAY_ENUM, STS_ARRAY_BOOL, STS_SET); the Double family STS_DOUBLE and
// STS_ARRAY_DOUBLE; String STS_STRING; UString STS_USTRING. A function of another family
// than the setting's type, or a scalar function on an array (and the reverse), gives
// STSMN_TYPE_ERR. Array indices are checked: outside the array, API_PARAMETER_ERR.
// Writes refuse what the definition does not allow (an enumerated value outside the
// table: API_PARAMETER_ERR); a boolean is stored as 1 for any non-zero value.

QUENBASE_API RECERR kRecSettingGetInt(int sid, HSETTING setting, int* value);
QUENBASE_API RECERR kRecSettingGetDouble(int sid, HSETTING setting, double* value);
QUENBASE_API RECERR kRecSettingGetString(int sid, HSETTING setting, LPCSTR* value);
QUENBASE_API RECERR kRecSettingGetUString(int sid, HSETTING setting, LPCWSTR* value);
QUENBASE_API RECERR kRecSettingGetIntDefault(HSETTING setting, int* value);
QUENBASE_API RECERR kRecSettingGetDoubleDefault(HSETTING setting, double* value);
QUENBASE_API RECERR kRecSettingGetStringDefault(HSETTING setting, LPCSTR* value);
QUENBASE_API RECERR kRecSettingGetUStringDefault(HSETTING setting, LPCWSTR* value);

// *values points to kRecSettingGetSizeOfArray consecutive elements.
QUENBASE_API RECERR kRecSettingGetIntArray(int sid, HSETTING setting, const int** values);
QUENBASE_API RECERR kRecSettingGetDoubleArray(int sid, HSETTING setting, const double** values);
QUENBASE_API RECERR kRecSettingGetIntArrayDefault(HSETTING setting, const int** values);
QUENBASE_API RECERR kRecSettingGetDoubleArrayDefault(HSETTING setting, const double** values);
QUENBASE_API RECERR kRecSettingGetIntArrayAt(int sid, HSETTING setting, int index, int* value);
QUENBASE_API RECERR kRecSettingGetDoubleArrayAt(int sid, HSETTING setting, int index, double* value);
QUENBASE_API RECERR kRecSettingGetIntArrayDefaultAt(HSETTING setting, int index, int* value);
QUENBASE_API RECERR kRecSettingGetDoubleArrayDefaultAt(HSETTING setting, int index, double* value);

// A null text is stored as the empty text.
QUENBASE_API RECERR kRecSettingSetInt(int sid, HSETTING setting, int value);
QUENBASE_API RECERR kRecSettingSetDouble(int sid, HSETTING setting, double value);
QUENBASE_API RECERR kRecSettingSetString(int sid, HSETTING setting, LPCSTR value);
QUENBASE_API RECERR kRecSettingSetUString(int sid, HSETTING setting, LPCWSTR value);
// values holds kRecSettingGetSizeOfArray elements; all are checked before any is stored.
QUENBASE_API RECERR kRecSettingSetIntArray(int sid, HSETTING setting, const int* values);
QUENBASE_API RECERR kRecSettingSetDoubleArray(int sid, HSETTING setting, const double* values);
QUENBASE_API RECERR kRecSettingSetIntArrayAt(int sid, HSETTING setting, int index, int value);
QUENBASE_API RECERR kRecSettingSetDoubleArrayAt(int sid, HSETTING setting, int index, double value);

// The value as text: decimal numbers (doubles in their shortest exact form), "true" or
// "false", an enumerated value's name (its number when the table has none), texts as they
// are (UTF-8), array elements joined by ","; "" for a group node. With a null buffer
// *length receives the text's length in bytes without the terminator; with a buffer of
// *length + 1 bytes the text is copied and terminated (a longer text is cut, terminated
// and answered with API_BUFFERSIZE_ERR, *length then holding the length needed).
QUENBASE_API RECERR kRecSettingGetSymbolic(int sid, HSETTING setting, LPSTR buffer, int* length);

// The value (with recursive 1: every value below too) back at its default. A recursive
// reset skips settings flagged STSFLG_DONTSETTODEFAULT.
QUENBASE_API RECERR kRecSettingSetToDefault(int sid, HSETTING setting, int recursive);
QUENBASE_API RECERR kRecSettingSetArrayToDefaultAt(int sid, HSETTING setting, int index);

// Enumerated values of an STS_ENUM, STS_ARRAY_ENUM or STS_SET setting, in table order;
// any other setting gives STSMN_NOTENUM_ERR.
QUENBASE_API RECERR kRecSettingGetNumberOfEnumElements(HSETTING setting, int* count);
QUENBASE_API RECERR kRecSettingGetEnumElement(HSETTING setting, int position, LPCSTR* name, int* value);

// ---------------------------------------------------------------------------
// Making and deleting settings. name is relative to parent and may hold "."; group nodes
// missing on the way are made. Each component is one byte or more and holds none of
// . = ; # " or a control character (else API_PARAMETER_ERR). A node of that name that
// exists already gives STSMN_EXISTS_ERR. Nodes made here carry STSFLG_USER besides flags.

// type STS_ENUM, STS_INT or STS_BOOL; table (STS_ENUM only, else ignored) holds at least
// one value, and the default must be one of them.
QUENBASE_API RECERR kRecSettingCreateInt(HSETTING* setting, int type, HSETTING parent, LPCSTR name, int flags,
                                         int defaultValue, const STSENUM* table);
QUENBASE_API RECERR kRecSettingCreateDouble(HSETTING* setting, HSETTING parent, LPCSTR name, int flags,
                                            double defaultValue);
QUENBASE_API RECERR kRecSettingCreateString(HSETTING* setting, HSETTING parent, LPCSTR name, int flags,
                                            LPCSTR defaultValue);
QUENBASE_API RECERR kRecSettingCreateUString(HSETTING* setting, HSETTING parent, LPCSTR name, int flags,
                                             LPCWSTR defaultValue);
// type STS_ARRAY_INT, STS_ARRAY_BOOL, STS_ARRAY_ENUM or STS_SET with count >= 1 defaults;
// table is the enumerated-value table of the last two (ignored for the others).
QUENBASE_API RECERR kRecSettingCreateIntArray(HSETTING* setting, int type, HSETTING parent, LPCSTR name, int count,
                                              int flags, const int* defaults, const STSENUM* table);
QUENBASE_API RECERR kRecSettingCreateDoubleArray(HSETTING* setting, HSETTING parent, LPCSTR name, int count,
                                                 int flags, const double* defaults);

// Deletes a node made through the API (STSFLG_USER) that has no children; any other node
// gives STSMN_DELETE_ERR. The subtree form deletes the node and everything below it, and
// fails without deleting anything when a node of the subtree is not the API's.
QUENBASE_API RECERR kRecSettingDelete(HSETTING setting);
QUENBASE_API RECERR kRecSettingDeleteSubtree(HSETTING setting);

// ---------------------------------------------------------------------------
// Setting files.

// Reads the values a setting file holds into a collection. Lines are applied in order, so
// a later line (an appended subtree) wins; unknown names are skipped unless the line
// describes a setting made through the API, which is then made again; lines whose type or
// size does not fit the definition, values the definition refuses and STSFLG_DONTSAVE
// settings are skipped. A file that cannot be read gives STS_FILEOPEN_ERR; a file that does
// not parse (or was cut short) gives STS_FILEFORMAT_ERR and changes nothing
// (kRecSettingGetFileErrorLine names the line).
QUENBASE_API RECERR kRecSettingLoadW(int sid, LPCWSTR fileName);
QUENBASE_API RECERR kRecLoadSettingsW(int sid, LPCWSTR fileName);

// Writes the values of the node's subtree: with full 1 every setting, with full 0 only the
// values that differ from their defaults; STSFLG_DONTSAVE settings never. The file is
// replaced whole (a new file is written beside it and renamed over it), or with append 1
// the subtree is added at its end (a missing file is made). A file that cannot be written
// gives STS_FILEWRITE_ERR and leaves any old file as it was; appending to a file that is
// not a setting file gives STS_FILEFORMAT_ERR.
QUENBASE_API RECERR kRecSettingSaveW(int sid, HSETTING setting, LPCWSTR fileName, int full, int append);
// The whole collection, replacing the file, values that differ from their defaults.
QUENBASE_API RECERR kRecSaveSettingsW(int sid, LPCWSTR fileName);

// The line of the calling thread's last setting file that failed with STS_FILEFORMAT_ERR
// (1 for the first line), 0 when its last load or append did not fail that way.
QUENBASE_API RECERR kRecSettingGetFileErrorLine(int* line);
