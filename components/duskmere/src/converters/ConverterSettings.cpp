/*
 * Wraps the engine's setting calls for the converter code: finding nodes, walking them, and moving
 * values between settings and ICVVar objects. A node is found by its dotted name, its engine type
 * is mapped to a property kind, and Read and Write choose the engine call by that kind. Engine
 * results pass through Result, so callers test them as HRESULTs. Strings from the engine are
 * copied into the caller's strings or values before these methods return.
 */
#include "ConverterSettings.h"

#include "ConverterCatalogue.h"
#include "DMConverters.h"

namespace duskmere::converters {
namespace {

// STS_UNDEFINED marks a node without a value of its own, which is shown as a group. A type with no
// matching kind gives 0.
LONG KindOfType(int type) {
  switch (type) {
    case quenbase::STS_BOOL: return DM::DMPK_BOOL;
    case quenbase::STS_STRING: return DM::DMPK_STRINGA;
    case quenbase::STS_USTRING: return DM::DMPK_STRING;
    case quenbase::STS_INT: return DM::DMPK_LONG;
    case quenbase::STS_DOUBLE: return DM::DMPK_DOUBLE;
    case quenbase::STS_ENUM: return DM::DMPK_ENUM;
    case quenbase::STS_UNDEFINED: return DM::DMPK_GROUP;
    default: return 0;
  }
}

// Either output may be null, so a caller asks only for the width it needs. Numbers are not turned
// into text: a value that is not a string gives DISP_E_TYPEMISMATCH.
HRESULT TextOf(DM::ICVVar* value, LONG type, std::string* narrow, std::u16string* wide) {
  if (type == DM::CVT_STRINGA) {
    const char* text = nullptr;
    const HRESULT hr = value->GetAsStringA(&text);
    if (FAILED(hr)) return hr;
    if (narrow) *narrow = text ? text : "";
    if (wide) *wide = tav::ToUtf16(text ? text : "");
    return S_OK;
  }
  if (type == DM::CVT_STRING) {
    const OLECHAR* text = nullptr;
    const HRESULT hr = value->GetAsString(&text);
    if (FAILED(hr)) return hr;
    if (narrow) *narrow = tav::ToUtf8(text ? text : u"");
    if (wide) *wide = text ? text : u"";
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

}  // namespace

HRESULT ConverterSettings::Find(const std::string& name, HSETTING* node) { return Find(0, name, node); }

// The node is set to 0 before the lookup, so it never keeps an older handle after a failure.
// Parent 0 means the name is given in full.
HRESULT ConverterSettings::Find(HSETTING parent, const std::string& name, HSETTING* node) {
  *node = 0;
  return Result(kRecSettingGetHandle(parent, name.c_str(), node, nullptr));
}

// A failure gives the empty string, which callers must check before cutting the name.
std::string ConverterSettings::FullName(HSETTING node) {
  LPCSTR name = nullptr;
  return kRecSettingGetName(node, &name) >= 0 && name ? std::string(name) : std::string();
}

HRESULT ConverterSettings::Kind(HSETTING node, LONG* kind) {
  int type = 0;
  const HRESULT hr = Result(kRecSettingGetType(node, &type));
  *kind = SUCCEEDED(hr) ? KindOfType(type) : 0;
  return hr;
}

// A query that fails counts as "not set".
bool ConverterSettings::HasFlag(HSETTING node, int flag) {
  int set = 0;
  return kRecSettingIsFlagSet(node, flag, &set) >= 0 && set != 0;
}

// Lists direct children only, and a failure may leave the list partly filled.
HRESULT ConverterSettings::Properties(HSETTING node, std::vector<HSETTING>& children) {
  children.clear();
  HSETTING child = 0;
  for (;;) {
    HSETTING next = 0;
    const HRESULT hr = Result(kRecSettingGetNextChild(node, child, &next));
    if (FAILED(hr)) return hr;
    if (!next) return S_OK;
    if (!HasFlag(next, quenbase::STSFLG_HIDDEN)) children.push_back(next);
    // The walk goes on from hidden children too. Moving on only from listed ones would ask for the
    // same hidden child again and never end.
    child = next;
  }
}

// Collects the node and everything below it that holds a setting, parents before children, hidden
// ones included. It appends and does not clear, since the recursion shares one vector, so the
// first caller must pass an empty one.
HRESULT ConverterSettings::Settings(HSETTING node, std::vector<HSETTING>& settings) {
  int has = 0;
  HRESULT hr = Result(kRecSettingHasSetting(node, &has));
  if (FAILED(hr)) return hr;
  if (has) settings.push_back(node);
  HSETTING child = 0;
  for (;;) {
    HSETTING next = 0;
    hr = Result(kRecSettingGetNextChild(node, child, &next));
    // A null next ends this level with the success code still in hr.
    if (FAILED(hr) || !next) return hr;
    hr = Settings(next, settings);
    if (FAILED(hr)) return hr;
    child = next;
  }
}

// The kind must be the one Kind gave for this node, because it picks the engine call. Reading a
// group succeeds and leaves the value untouched.
HRESULT ConverterSettings::Read(LONG sid, HSETTING node, LONG kind, DM::ICVVar* value) {
  switch (kind) {
    case DM::DMPK_BOOL:
    case DM::DMPK_LONG:
    case DM::DMPK_ENUM: {
      int number = 0;
      const HRESULT hr = Result(kRecSettingGetInt(sid, node, &number));
      if (FAILED(hr)) return hr;
      return kind == DM::DMPK_BOOL ? value->SetAsBool(number != 0) : value->SetAsLong(number);
    }
    case DM::DMPK_DOUBLE: {
      double number = 0;
      const HRESULT hr = Result(kRecSettingGetDouble(sid, node, &number));
      return FAILED(hr) ? hr : value->SetAsDouble(number);
    }
    case DM::DMPK_STRINGA: {
      LPCSTR text = nullptr;
      const HRESULT hr = Result(kRecSettingGetString(sid, node, &text));
      return FAILED(hr) ? hr : value->SetAsStringA(text ? text : "");
    }
    case DM::DMPK_STRING: {
      LPCWSTR text = nullptr;
      const HRESULT hr = Result(kRecSettingGetUString(sid, node, &text));
      return FAILED(hr) ? hr : value->SetAsString(text ? text : u"");
    }
    case DM::DMPK_GROUP:
      return S_OK;
    default:
      return E_FAIL;
  }
}

// The value's own type is checked before anything is stored, so a mismatch leaves the setting as
// it was. Conversions are few: a long or bool for a bool, a name for an enum, a long for a double,
// and either width of text for the other.
HRESULT ConverterSettings::Write(LONG sid, HSETTING node, LONG kind, DM::ICVVar* value) {
  if (!value) return E_INVALIDARG;
  LONG type = DM::CVT_EMPTY;
  HRESULT hr = value->GetType(&type);
  if (FAILED(hr)) return hr;
  const bool number = type == DM::CVT_LONG || type == DM::CVT_BOOL;
  switch (kind) {
    case DM::DMPK_BOOL: {
      bool flag = false;
      if (!number) return DISP_E_TYPEMISMATCH;
      hr = value->GetAsBool(&flag);
      // Any true value is stored as 1, so the setting holds just 0 or 1.
      return FAILED(hr) ? hr : Result(kRecSettingSetInt(sid, node, flag ? 1 : 0));
    }
    case DM::DMPK_LONG:
    case DM::DMPK_ENUM: {
      int stored = 0;
      if (type == DM::CVT_LONG) {
        LONG given = 0;
        hr = value->GetAsLong(&given);
        stored = given;
      } else if (kind == DM::DMPK_ENUM && (type == DM::CVT_STRINGA || type == DM::CVT_STRING)) {
        // Text is accepted for an enum only and is looked up in the setting's own list. A number
        // given for an enum is passed to the engine without a look at that list.
        std::string name;
        hr = TextOf(value, type, &name, nullptr);
        size_t index = 0;
        if (SUCCEEDED(hr)) hr = FindEnumEntry(node, name, &index, &stored);
        if (hr == DISP_E_BADINDEX) hr = E_INVALIDARG;  // a name the list does not hold
      } else {
        return DISP_E_TYPEMISMATCH;
      }
      return FAILED(hr) ? hr : Result(kRecSettingSetInt(sid, node, stored));
    }
    case DM::DMPK_DOUBLE: {
      double given = 0;
      if (type != DM::CVT_DOUBLE && type != DM::CVT_LONG) return DISP_E_TYPEMISMATCH;
      hr = value->GetAsDouble(&given);
      return FAILED(hr) ? hr : Result(kRecSettingSetDouble(sid, node, given));
    }
    case DM::DMPK_STRINGA: {
      std::string text;
      hr = TextOf(value, type, &text, nullptr);
      return FAILED(hr) ? hr : Result(kRecSettingSetString(sid, node, text.c_str()));
    }
    case DM::DMPK_STRING: {
      std::u16string text;
      hr = TextOf(value, type, nullptr, &text);
      return FAILED(hr) ? hr : Result(kRecSettingSetUString(sid, node, text.c_str()));
    }
    default:
      return DISP_E_TYPEMISMATCH;  // a group has no value
  }
}

// Stops at the first element that fails, with the entries read before it still in the list.
// Callers must go by the result, not by the list being non-empty.
HRESULT ConverterSettings::EnumEntries(HSETTING node, std::vector<EnumEntry>& entries) {
  entries.clear();
  int count = 0;
  HRESULT hr = Result(kRecSettingGetNumberOfEnumElements(node, &count));
  for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
    LPCSTR name = nullptr;
    int value = 0;
    hr = Result(kRecSettingGetEnumElement(node, i, &name, &value));
    if (SUCCEEDED(hr)) entries.push_back({name ? name : "", value});
  }
  return hr;
}

// The index is the place in the list and the value is the number stored for it, and the two may
// differ. Both are left unset when nothing matches.
HRESULT ConverterSettings::FindEnumEntry(HSETTING node, const std::string& name, size_t* index, int* value) {
  std::vector<EnumEntry> entries;
  const HRESULT hr = EnumEntries(node, entries);
  if (FAILED(hr)) return hr;
  const std::u16string display = tav::ToUtf16(name);
  for (size_t i = 0; i < entries.size(); ++i) {
    // An entry matches by its engine name, ignoring case, or by its display name, which must match
    // exactly. The first match in list order wins.
    if (_stricmp(entries[i].name.c_str(), name.c_str()) != 0 &&
        ConverterCatalogue::ValueDisplayName(entries[i].name) != display)
      continue;
    *index = i;
    *value = entries[i].value;
    return S_OK;
  }
  return DISP_E_BADINDEX;
}

// The file is loaded into a scratch collection, and only the values below node are copied to the
// session. A file holding other settings therefore cannot change them, and a load that fails
// leaves the session untouched.
HRESULT ConverterSettings::LoadSubtree(LONG sid, HSETTING node, const OLECHAR* file) {
  const int scratch = kRecCreateSettingsCollection(sid);
  if (scratch < 0) return quenbase::API_PARAMETER_ERR;  // no such session
  HRESULT hr = Result(kRecSettingLoadW(scratch, file));
  if (SUCCEEDED(hr)) hr = Result(kRecSettingCopyValues(node, scratch, sid, 1));
  // Reached after a failure as well, so the scratch collection does not outlive the call.
  kRecDeleteSettingsCollection(scratch);
  return hr;
}

HRESULT ConverterSettings::GetInt(LONG sid, const std::string& name, int* value) {
  HSETTING node = 0;
  HRESULT hr = Find(name, &node);
  return FAILED(hr) ? hr : Result(kRecSettingGetInt(sid, node, value));
}

// The value is assigned only on success, so after a failure the caller's string is unchanged. A
// null text from the engine becomes empty.
HRESULT ConverterSettings::GetWide(LONG sid, const std::string& name, std::u16string& value) {
  HSETTING node = 0;
  LPCWSTR text = nullptr;
  HRESULT hr = Find(name, &node);
  if (SUCCEEDED(hr)) hr = Result(kRecSettingGetUString(sid, node, &text));
  if (SUCCEEDED(hr)) value = text ? text : u"";
  return hr;
}

HRESULT ConverterSettings::SetWide(LONG sid, const std::string& name, const std::u16string& value) {
  HSETTING node = 0;
  HRESULT hr = Find(name, &node);
  return FAILED(hr) ? hr : Result(kRecSettingSetUString(sid, node, value.c_str()));
}

// Reads the default, not a session's value, so it needs no session id. A missing setting, a failed
// read and a null text all give the empty string, which CopyAt takes as "no such mark".
std::string ConverterSettings::DefaultText(const std::string& name) {
  HSETTING node = 0;
  LPCSTR text = nullptr;
  if (FAILED(Find(name, &node)) || kRecSettingGetStringDefault(node, &text) < 0 || !text) return {};
  return text;
}

}  // namespace duskmere::converters
