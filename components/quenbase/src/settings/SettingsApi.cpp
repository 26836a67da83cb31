// The kRecSetting* functions and the settings collections: argument checks and the
// engine-owned out texts and arrays, over the setting store.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "QuenbaseSettings.h"
#include "SettingStore.h"
#include "languages/UserDictionaries.h"
#include "pagedata/SessionNumbers.h"
#include "tav/win32.h"

namespace {

using namespace quenbase;

SettingStore& Store() { return SettingStore::Instance(); }

// What a function hands out through an out-pointer: the calling thread's copy, kept until
// its next call of the same function.
template <class T, int Slot>
T& Kept() {
  // There is one object for each pair of T and Slot on each thread, so a pointer handed out on one
  // thread is not disturbed by calls on another.
  thread_local T kept;
  return kept;
}

// A getter and its Default variant share a slot, so a call of one also replaces what the other
// handed out on that thread.
enum Slots { kName, kString, kUString, kIntArray, kDoubleArray, kEnumName };

// Scalar or element access of a family, checked against the definition.
RECERR CheckFamily(const SettingDefinition& definition, bool wantInt, bool wantArray) {
  // Enumerated and boolean settings count as Int here: STS_BOOL passes for a scalar int,
  // STS_ARRAY_INT fails for it with STSMN_TYPE_ERR. A type outside both families, such as a text,
  // fails either way.
  const bool family = wantInt ? IsIntType(definition.type) : IsDoubleType(definition.type);
  return family && IsArrayType(definition.type) == wantArray ? REC_OK : STSMN_TYPE_ERR;
}
RECERR CheckText(const SettingDefinition& definition, int type) {
  return definition.type == type ? REC_OK : STSMN_TYPE_ERR;
}
RECERR CheckIndex(const SettingDefinition& definition, int index) {
  return index >= 0 && static_cast<size_t>(index) < definition.ArraySize() ? REC_OK : API_PARAMETER_ERR;
}

// Picks the vector at compile time: int takes ints, any other T takes doubles. Returning ints as
// std::vector<int> relies on int32_t being int.
template <class T>
std::vector<T>& Elements(SettingValue& value) {
  if constexpr (std::is_same_v<T, int>) return value.ints;
  else return value.doubles;
}
template <class T>
const std::vector<T>& Elements(const SettingValue& value) {
  if constexpr (std::is_same_v<T, int>) return value.ints;
  else return value.doubles;
}

template <class T>
RECERR GetScalar(int sid, HSETTING setting, T* out) {
  if (!out) return API_PARAMETER_ERR;
  // The function passed here runs under the store's shared lock, so it must not call the store
  // again. That holds for the functions passed to ReadDefinition and WriteValue too.
  return Store().ReadValue(sid, setting, [&](const SettingDefinition& definition, const SettingValue& value) {
    const RECERR rc = CheckFamily(definition, std::is_same_v<T, int>, false);
    // The family check must come first, since front needs an element and the vector of another
    // family may be empty.
    if (rc == REC_OK) *out = Elements<T>(value).front();
    return rc;
  });
}

template <class T>
RECERR GetArray(int sid, HSETTING setting, const T** out, std::vector<T>& kept) {
  if (!out) return API_PARAMETER_ERR;
  return Store().ReadValue(sid, setting, [&](const SettingDefinition& definition, const SettingValue& value) {
    const RECERR rc = CheckFamily(definition, std::is_same_v<T, int>, true);
    if (rc != REC_OK) return rc;
    // Copied while the lock is held, so the caller's pointer stays usable after a later write to
    // the setting, though it then shows the old elements. On a failure neither the kept copy nor
    // *out changes.
    kept = Elements<T>(value);
    *out = kept.data();
    return REC_OK;
  });
}

template <class T>
RECERR GetElement(int sid, HSETTING setting, int index, T* out) {
  if (!out) return API_PARAMETER_ERR;
  return Store().ReadValue(sid, setting, [&](const SettingDefinition& definition, const SettingValue& value) {
    RECERR rc = CheckFamily(definition, std::is_same_v<T, int>, true);
    // The index is checked after the family, so a wrong type is reported as STSMN_TYPE_ERR even
    // when the index is bad too.
    if (rc == REC_OK) rc = CheckIndex(definition, index);
    if (rc == REC_OK) *out = Elements<T>(value)[static_cast<size_t>(index)];
    return rc;
  });
}

// Stores one element (of a scalar, index 0) after the definition accepted it.
template <class T>
RECERR SetElement(int sid, HSETTING setting, int index, bool array, T element) {
  // The value is the store's working copy of the whole setting. Changing one element keeps its
  // neighbours, and an error returned from here drops the copy.
  return Store().WriteValue(sid, setting, [&](const SettingDefinition& definition, SettingValue& value) {
    RECERR rc = CheckFamily(definition, std::is_same_v<T, int>, array);
    if (rc == REC_OK) rc = CheckIndex(definition, index);
    if constexpr (std::is_same_v<T, int>)
      if (rc == REC_OK && !definition.AcceptInt(element)) rc = API_PARAMETER_ERR;
    // Stores the element as AcceptInt left it, since it was passed on as a modifiable variable.
    // Doubles are stored without such a check.
    if (rc == REC_OK) Elements<T>(value)[static_cast<size_t>(index)] = element;
    return rc;
  });
}

template <class T>
RECERR SetArray(int sid, HSETTING setting, const T* elements) {
  if (!elements) return API_PARAMETER_ERR;
  return Store().WriteValue(sid, setting, [&](const SettingDefinition& definition, SettingValue& value) {
    const RECERR rc = CheckFamily(definition, std::is_same_v<T, int>, true);
    if (rc != REC_OK) return rc;
    // There is no count argument: the caller must supply as many elements as the definition has.
    // They are checked in a copy, so one refused element leaves the whole array as it was.
    std::vector<T> checked(elements, elements + definition.ArraySize());
    if constexpr (std::is_same_v<T, int>)
      for (int& element : checked)
        if (!definition.AcceptInt(element)) return API_PARAMETER_ERR;
    Elements<T>(value) = std::move(checked);
    return REC_OK;
  });
}

// Gives the value as text, with array elements joined by commas: the boolean array {1, 0} becomes
// "true,false" and the doubles {0.5, 2} become "0.5,2". The two text types are returned as they
// are, without quotes, the wide one as UTF-8.
std::string Symbolic(const SettingDefinition& definition, const SettingValue& value) {
  if (definition.type == STS_STRING) return value.text;
  if (definition.type == STS_USTRING) return tav::ToUtf8(value.wide);
  std::string text;
  const size_t n = definition.ArraySize();
  for (size_t i = 0; i < n; ++i) {
    if (i) text += ',';
    if (IsDoubleType(definition.type)) {
      char buffer[32];
      // Without a precision to_chars writes the shortest form that reads back as the same double,
      // at most 24 characters, so the buffer is large enough. It writes no terminator, hence the
      // append up to result.ptr.
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.doubles[i]);
      text.append(buffer, result.ptr);
      continue;
    }
    const int32_t element = value.ints[i];
    if (IsBoolType(definition.type)) {
      text += element ? "true" : "false";
      continue;
    }
    const std::string* name = nullptr;
    // The search does not stop at a match, so of two names with the same value the later one is
    // used. Types without a table find no name and are written as numbers.
    for (const auto& entry : definition.enumValues)
      if (entry.second == element) name = &entry.first;
    text += name ? *name : std::to_string(element);
  }
  return text;
}

// A new setting below parent; the name and made are checked here.
RECERR Create(HSETTING* made, HSETTING parent, LPCSTR name, SettingDefinition definition) {
  // Checked before *made is cleared. From there on a failure in the store leaves the caller with
  // handle 0.
  if (!made || !name) return API_PARAMETER_ERR;
  *made = 0;
  return Store().Create(parent, name, std::move(definition), made);
}

// An enumerated-value table: at least one entry, no null name before the end.
bool ReadTable(const STSENUM* table, SettingDefinition& definition) {
  if (!table) return false;
  // The table carries no count, so the entry with the null name must be there to end the loop.
  // Names are copied into the definition, and their order becomes the position that
  // kRecSettingGetEnumElement takes.
  for (size_t i = 0;; ++i) {
    const STSENUM entry = table[i];
    if (!entry.name) break;
    definition.enumValues.emplace_back(entry.name, entry.value);
  }
  return !definition.enumValues.empty();
}

// The defaults of a new Int setting, brought into the definition's range.
bool AcceptDefaults(SettingDefinition& definition) {
  // Works on the definition's own elements by reference, so whatever AcceptInt changes in them is
  // what becomes the default.
  for (int32_t& value : definition.defaults.ints)
    if (!definition.AcceptInt(value)) return false;
  return true;
}

// A file name, or an empty text for a null or unconvertible one.
std::string FileName(LPCWSTR fileName) {
  if (!fileName) return {};
  std::u16string_view name(fileName);
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    // UTF-16 surrogates must come as a high one followed by a low one: D83D DE00 passes as a pair,
    // while either unit alone makes the whole name unconvertible.
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (low || (high && (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF))) return {};
    // Steps over the low half of the pair, which the next round would otherwise refuse as a lone
    // one.
    if (high) ++i;
  }
  return tav::ToUtf8(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Collections.

int kRecCreateSettingsCollection(int sidToCopy) { return Store().CreateSession(sidToCopy); }

RECERR kRecDeleteSettingsCollection(int sid) {
  // The store decides first. If it refuses, the dictionary and the numbers kept for the collection
  // stay untouched.
  const RECERR rc = Store().DeleteSession(sid);
  if (rc == REC_OK) UserDictionaries::Instance().Forget(sid);  // and the dictionary open in it
  if (rc == REC_OK) SessionNumbers::Forget(sid);
  return rc;
}

RECERR kRecSettingCopyValues(HSETTING setting, int sourceSid, int targetSid, int recursive) {
  return Store().CopyValues(setting, sourceSid, targetSid, recursive != 0);
}

// ---------------------------------------------------------------------------
// The tree.

RECERR kRecSettingGetHandle(HSETTING parent, LPCSTR name, HSETTING* setting, void* /*reserved*/) {
  if (!setting) return API_PARAMETER_ERR;
  *setting = 0;
  // A null name is taken as the empty one, which names parent itself, or the root when parent is
  // 0. kRecSaveSettingsW gets the root this way.
  return Store().GetHandle(parent, name ? name : "", setting);
}

RECERR kRecSettingGetNextChild(HSETTING parent, HSETTING current, HSETTING* next) {
  if (!next) return API_PARAMETER_ERR;
  *next = 0;
  return Store().NextChild(parent, current, next);
}

RECERR kRecSettingGetName(HSETTING setting, LPCSTR* name) {
  if (!name) return API_PARAMETER_ERR;
  // The store writes straight into the kept text, so a name from an earlier call should not be
  // used after this one, even if this one fails.
  std::string& kept = Kept<std::string, kName>();
  const RECERR rc = Store().FullName(setting, kept);
  *name = rc == REC_OK ? kept.c_str() : nullptr;
  return rc;
}

RECERR kRecSettingHasSetting(HSETTING setting, int* hasSetting) {
  if (!hasSetting) return API_PARAMETER_ERR;
  // A node without a setting answers 0 with REC_OK. A handle that cannot be found is an error
  // instead and leaves *hasSetting as it was.
  return Store().ReadDefinition(setting, [&](const SettingDefinition& definition) {
    *hasSetting = definition.type != STS_UNDEFINED ? 1 : 0;
    return REC_OK;
  });
}

RECERR kRecSettingGetType(HSETTING setting, int* type) {
  if (!type) return API_PARAMETER_ERR;
  return Store().ReadDefinition(setting, [&](const SettingDefinition& definition) {
    *type = definition.type;
    return REC_OK;
  });
}

RECERR kRecSettingGetSizeOfArray(HSETTING setting, int* count) {
  if (!count) return API_PARAMETER_ERR;
  return Store().ReadDefinition(setting, [&](const SettingDefinition& definition) {
    *count = static_cast<int>(definition.ArraySize());
    return REC_OK;
  });
}

RECERR kRecSettingIsFlagSet(HSETTING setting, int mask, int* set) {
  if (!set) return API_PARAMETER_ERR;
  // All bits of the mask must be set: with flags 5, mask 4 answers 1 but mask 6 answers 0. Mask 0
  // would match anything that way, so it asks instead whether the setting has no flags at all.
  return Store().ReadDefinition(setting, [&](const SettingDefinition& definition) {
    *set = (mask == 0 ? definition.flags == 0 : (definition.flags & mask) == mask) ? 1 : 0;
    return REC_OK;
  });
}

// ---------------------------------------------------------------------------
// Values.

RECERR kRecSettingGetInt(int sid, HSETTING setting, int* value) { return GetScalar(sid, setting, value); }
// The type of the out-pointer selects the family: a double pointer makes GetScalar read doubles
// and refuse Int settings.
RECERR kRecSettingGetDouble(int sid, HSETTING setting, double* value) { return GetScalar(sid, setting, value); }
// With kDefaults the store returns the definition's default before it looks for a collection, so
// no collection is needed.
RECERR kRecSettingGetIntDefault(HSETTING setting, int* value) {
  return GetScalar(SettingStore::kDefaults, setting, value);
}
RECERR kRecSettingGetDoubleDefault(HSETTING setting, double* value) {
  return GetScalar(SettingStore::kDefaults, setting, value);
}

namespace {
// Clears *out first, so a failed call leaves null rather than a stale pointer. The array getters
// differ: they leave *out alone on failure.
RECERR GetText(int sid, HSETTING setting, LPCSTR* out) {
  if (!out) return API_PARAMETER_ERR;
  *out = nullptr;
  return Store().ReadValue(sid, setting, [&](const SettingDefinition& definition, const SettingValue& value) {
    const RECERR rc = CheckText(definition, STS_STRING);
    std::string& kept = Kept<std::string, kString>();
    // The kept text is replaced only on success, so a failed call does not spoil a text handed out
    // earlier.
    if (rc == REC_OK) *out = (kept = value.text).c_str();
    return rc;
  });
}
// Works as GetText does but keeps its text in a slot of its own, so narrow and wide texts can be
// held side by side.
RECERR GetWideText(int sid, HSETTING setting, LPCWSTR* out) {
  if (!out) return API_PARAMETER_ERR;
  *out = nullptr;
  return Store().ReadValue(sid, setting, [&](const SettingDefinition& definition, const SettingValue& value) {
    const RECERR rc = CheckText(definition, STS_USTRING);
    std::u16string& kept = Kept<std::u16string, kUString>();
    if (rc == REC_OK) *out = (kept = value.wide).c_str();
    return rc;
  });
}
}  // namespace
RECERR kRecSettingGetString(int sid, HSETTING setting, LPCSTR* value) { return GetText(sid, setting, value); }
RECERR kRecSettingGetUString(int sid, HSETTING setting, LPCWSTR* value) { return GetWideText(sid, setting, value); }
// Shares the kept text with kRecSettingGetString: to compare a value with its default, copy the
// first before asking for the second.
RECERR kRecSettingGetStringDefault(HSETTING setting, LPCSTR* value) {
  return GetText(SettingStore::kDefaults, setting, value);
}
RECERR kRecSettingGetUStringDefault(HSETTING setting, LPCWSTR* value) {
  return GetWideText(SettingStore::kDefaults, setting, value);
}

RECERR kRecSettingGetIntArray(int sid, HSETTING setting, const int** values) {
  return GetArray(sid, setting, values, Kept<std::vector<int>, kIntArray>());
}
RECERR kRecSettingGetDoubleArray(int sid, HSETTING setting, const double** values) {
  return GetArray(sid, setting, values, Kept<std::vector<double>, kDoubleArray>());
}
// Shares the kept array with kRecSettingGetIntArray, so the elements from one call must be copied
// before the other is made. The double arrays follow the same rule.
RECERR kRecSettingGetIntArrayDefault(HSETTING setting, const int** values) {
  return GetArray(SettingStore::kDefaults, setting, values, Kept<std::vector<int>, kIntArray>());
}
RECERR kRecSettingGetDoubleArrayDefault(HSETTING setting, const double** values) {
  return GetArray(SettingStore::kDefaults, setting, values, Kept<std::vector<double>, kDoubleArray>());
}
// Copies a single element out and leaves the kept array alone, so a pointer from
// kRecSettingGetIntArray stays good.
RECERR kRecSettingGetIntArrayAt(int sid, HSETTING setting, int index, int* value) {
  return GetElement(sid, setting, index, value);
}
RECERR kRecSettingGetDoubleArrayAt(int sid, HSETTING setting, int index, double* value) {
  return GetElement(sid, setting, index, value);
}
RECERR kRecSettingGetIntArrayDefaultAt(HSETTING setting, int index, int* value) {
  return GetElement(SettingStore::kDefaults, setting, index, value);
}
RECERR kRecSettingGetDoubleArrayDefaultAt(HSETTING setting, int index, double* value) {
  return GetElement(SettingStore::kDefaults, setting, index, value);
}

// A scalar is written as element 0 with array false, so an array setting is refused here even
// though it has an element 0.
RECERR kRecSettingSetInt(int sid, HSETTING setting, int value) { return SetElement(sid, setting, 0, false, value); }
RECERR kRecSettingSetDouble(int sid, HSETTING setting, double value) {
  return SetElement(sid, setting, 0, false, value);
}
RECERR kRecSettingSetString(int sid, HSETTING setting, LPCSTR value) {
  return Store().WriteValue(sid, setting, [&](const SettingDefinition& definition, SettingValue& stored) {
    const RECERR rc = CheckText(definition, STS_STRING);
    // A null value is no error and stores the empty text. The type is still checked first.
    if (rc == REC_OK) stored.text = value ? value : "";
    return rc;
  });
}
RECERR kRecSettingSetUString(int sid, HSETTING setting, LPCWSTR value) {
  return Store().WriteValue(sid, setting, [&](const SettingDefinition& definition, SettingValue& stored) {
    const RECERR rc = CheckText(definition, STS_USTRING);
    if (rc == REC_OK) stored.wide = value ? value : u"";
    return rc;
  });
}
RECERR kRecSettingSetIntArray(int sid, HSETTING setting, const int* values) { return SetArray(sid, setting, values); }
RECERR kRecSettingSetDoubleArray(int sid, HSETTING setting, const double* values) {
  return SetArray(sid, setting, values);
}
// With array true a scalar setting is refused, even at index 0.
RECERR kRecSettingSetIntArrayAt(int sid, HSETTING setting, int index, int value) {
  return SetElement(sid, setting, index, true, value);
}
RECERR kRecSettingSetDoubleArrayAt(int sid, HSETTING setting, int index, double value) {
  return SetElement(sid, setting, index, true, value);
}

RECERR kRecSettingGetSymbolic(int sid, HSETTING setting, LPSTR buffer, int* length) {
  // When buffer is null, *length is output only and may hold anything. Otherwise it is read as the
  // capacity and must not be negative.
  if (!length || (buffer && *length < 0)) return API_PARAMETER_ERR;
  // Filled under the store's lock but copied to the caller's buffer after the lock is released.
  std::string text;
  const RECERR rc = Store().ReadValue(sid, setting, [&](const SettingDefinition& definition, const SettingValue& value) {
    text = Symbolic(definition, value);
    return REC_OK;
  });
  if (rc != REC_OK) return rc;
  // Read before the next line overwrites it with the full length, which the caller gets even when
  // the text is cut.
  const int capacity = *length;
  *length = static_cast<int>(text.size());
  if (!buffer) return REC_OK;
  // With the text "true,false" and a capacity of 4 the buffer receives "true" and its terminator,
  // *length becomes 10 and the result is API_BUFFERSIZE_ERR.
  const size_t copied = std::min(text.size(), static_cast<size_t>(capacity));
  std::memcpy(buffer, text.data(), copied);
  // The terminator is not counted in *length, on the way in or out, so the buffer needs one byte
  // more than the capacity stated.
  buffer[copied] = '\0';
  return copied == text.size() ? REC_OK : API_BUFFERSIZE_ERR;
}

RECERR kRecSettingSetToDefault(int sid, HSETTING setting, int recursive) {
  return Store().SetToDefault(sid, setting, recursive != 0);
}

RECERR kRecSettingSetArrayToDefaultAt(int sid, HSETTING setting, int index) {
  return Store().WriteValue(sid, setting, [&](const SettingDefinition& definition, SettingValue& value) {
    // A scalar is refused with STSMN_TYPE_ERR; kRecSettingSetToDefault is the call for it.
    RECERR rc = IsArrayType(definition.type) ? CheckIndex(definition, index) : STSMN_TYPE_ERR;
    if (rc != REC_OK) return rc;
    const auto at = static_cast<size_t>(index);
    // Resets one element and keeps the others. If it was the last one that differed, the whole
    // value equals its default again and the store stops keeping it.
    if (IsDoubleType(definition.type)) value.doubles[at] = definition.defaults.doubles[at];
    else value.ints[at] = definition.defaults.ints[at];
    return REC_OK;
  });
}

RECERR kRecSettingGetNumberOfEnumElements(HSETTING setting, int* count) {
  if (!count) return API_PARAMETER_ERR;
  return Store().ReadDefinition(setting, [&](const SettingDefinition& definition) {
    // A type without a table has its own error, so the caller can tell it from a bad argument.
    // *count is not written then.
    if (!IsEnumType(definition.type)) return STSMN_NOTENUM_ERR;
    *count = static_cast<int>(definition.enumValues.size());
    return REC_OK;
  });
}

RECERR kRecSettingGetEnumElement(HSETTING setting, int position, LPCSTR* name, int* value) {
  if (!name || !value) return API_PARAMETER_ERR;
  *name = nullptr;
  return Store().ReadDefinition(setting, [&](const SettingDefinition& definition) {
    if (!IsEnumType(definition.type)) return STSMN_NOTENUM_ERR;
    // The position counts table entries from 0 and is not the enumerated value: a table with the
    // values 10 and 20 has positions 0 and 1.
    if (position < 0 || static_cast<size_t>(position) >= definition.enumValues.size()) return API_PARAMETER_ERR;
    const auto& entry = definition.enumValues[static_cast<size_t>(position)];
    // The name is copied because the definition may be deleted once the lock is released. It lasts
    // until this thread's next successful call.
    std::string& kept = Kept<std::string, kEnumName>();
    *name = (kept = entry.first).c_str();
    *value = entry.second;
    return REC_OK;
  });
}

// ---------------------------------------------------------------------------
// Making and deleting settings.

RECERR kRecSettingCreateInt(HSETTING* setting, int type, HSETTING parent, LPCSTR name, int flags, int defaultValue,
                            const STSENUM* table) {
  SettingDefinition definition;
  definition.type = type;
  definition.flags = flags;
  definition.defaults.ints = {defaultValue};
  // The order matters: ReadTable fills in the enumerated values before AcceptDefaults checks the
  // default against the definition. For STS_INT and STS_BOOL the table is not read and may be
  // null.
  const bool valid = (type == STS_INT || type == STS_BOOL || (type == STS_ENUM && ReadTable(table, definition))) &&
                     AcceptDefaults(definition);
  // Create, which would clear the handle, is not reached on this path, so the handle is cleared
  // here if there is a place for it.
  if (!valid) return setting ? (*setting = 0, API_PARAMETER_ERR) : API_PARAMETER_ERR;
  return Create(setting, parent, name, std::move(definition));
}

RECERR kRecSettingCreateDouble(HSETTING* setting, HSETTING parent, LPCSTR name, int flags, double defaultValue) {
  SettingDefinition definition;
  definition.type = STS_DOUBLE;
  definition.flags = flags;
  definition.defaults.doubles = {defaultValue};
  return Create(setting, parent, name, std::move(definition));
}

RECERR kRecSettingCreateString(HSETTING* setting, HSETTING parent, LPCSTR name, int flags, LPCSTR defaultValue) {
  SettingDefinition definition;
  definition.type = STS_STRING;
  definition.flags = flags;
  // A null default means the empty text, here and for the wide string setting.
  definition.defaults.text = defaultValue ? defaultValue : "";
  return Create(setting, parent, name, std::move(definition));
}

RECERR kRecSettingCreateUString(HSETTING* setting, HSETTING parent, LPCSTR name, int flags, LPCWSTR defaultValue) {
  SettingDefinition definition;
  definition.type = STS_USTRING;
  definition.flags = flags;
  definition.defaults.wide = defaultValue ? defaultValue : u"";
  return Create(setting, parent, name, std::move(definition));
}

RECERR kRecSettingCreateIntArray(HSETTING* setting, int type, HSETTING parent, LPCSTR name, int count, int flags,
                                 const int* defaults, const STSENUM* table) {
  SettingDefinition definition;
  definition.type = type;
  definition.flags = flags;
  // STS_ARRAY_ENUM and STS_SET need a table with at least one entry; the other two types ignore
  // it.
  const bool typed = type == STS_ARRAY_INT || type == STS_ARRAY_BOOL ||
                     ((type == STS_ARRAY_ENUM || type == STS_SET) && ReadTable(table, definition));
  // Guarded because assign reads count elements from defaults. The test below turns down the cases
  // skipped here before it looks at the defaults.
  if (typed && count > 0 && defaults) definition.defaults.ints.assign(defaults, defaults + count);
  if (!typed || count <= 0 || !defaults || !AcceptDefaults(definition))
    return setting ? (*setting = 0, API_PARAMETER_ERR) : API_PARAMETER_ERR;
  return Create(setting, parent, name, std::move(definition));
}

RECERR kRecSettingCreateDoubleArray(HSETTING* setting, HSETTING parent, LPCSTR name, int count, int flags,
                                    const double* defaults) {
  if (count <= 0 || !defaults) return setting ? (*setting = 0, API_PARAMETER_ERR) : API_PARAMETER_ERR;
  SettingDefinition definition;
  definition.type = STS_ARRAY_DOUBLE;
  definition.flags = flags;
  // The count is not stored separately: the length of the defaults carries it.
  definition.defaults.doubles.assign(defaults, defaults + count);
  return Create(setting, parent, name, std::move(definition));
}

RECERR kRecSettingDelete(HSETTING setting) { return Store().Delete(setting, false); }
RECERR kRecSettingDeleteSubtree(HSETTING setting) { return Store().Delete(setting, true); }

// ---------------------------------------------------------------------------
// Setting files.

RECERR kRecSettingLoadW(int sid, LPCWSTR fileName) {
  const std::string path = FileName(fileName);
  // An empty path has two causes: a null or empty name is a bad argument, while a name with a
  // broken surrogate pair is reported as a file that cannot be opened.
  if (path.empty()) return fileName && *fileName ? STS_FILEOPEN_ERR : API_PARAMETER_ERR;
  return Store().Load(sid, path);
}

RECERR kRecLoadSettingsW(int sid, LPCWSTR fileName) { return kRecSettingLoadW(sid, fileName); }

RECERR kRecSettingSaveW(int sid, HSETTING setting, LPCWSTR fileName, int full, int append) {
  const std::string path = FileName(fileName);
  // As in kRecSettingLoadW, but a name that cannot be converted counts as a write failure.
  if (path.empty()) return fileName && *fileName ? STS_FILEWRITE_ERR : API_PARAMETER_ERR;
  return Store().Save(sid, setting, path, full != 0, append != 0);
}

RECERR kRecSaveSettingsW(int sid, LPCWSTR fileName) {
  HSETTING root = 0;
  // The root is asked for at each call because its handle changes when the tree is reset. The save
  // then runs from the root with full and append off.
  const RECERR rc = kRecSettingGetHandle(0, "", &root, nullptr);
  return rc == REC_OK ? kRecSettingSaveW(sid, root, fileName, 0, 0) : rc;
}

RECERR kRecSettingGetFileErrorLine(int* line) {
  if (!line) return API_PARAMETER_ERR;
  *line = SettingStore::LastFileErrorLine();
  return REC_OK;
}
