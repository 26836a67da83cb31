#include "activation/ClassesKey.h"

#include "tav/oleauto.h"

namespace tav::activation {

// One read into a buffer of a path's size first (module paths and names fit); a longer
// text is read again at its size.
LONG ReadClassesText(const std::u16string& subKey, std::u16string& text) {
  DWORD size = 0;
  text.assign(MAX_PATH, u'\0');
  for (;;) {
    size = static_cast<DWORD>(text.size() * sizeof(char16_t));
    LONG error = RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &size);
    if (error == ERROR_MORE_DATA) {
      text.assign(size / sizeof(char16_t) + 1, u'\0');
      continue;
    }
    if (error != ERROR_SUCCESS) return error;
    text.resize(size / sizeof(char16_t));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return ERROR_SUCCESS;
  }
}

std::u16string GuidText(REFGUID guid) {
  OLECHAR text[TAV_GUID_STRING_CHARS];
  const int written = StringFromGUID2(guid, text, TAV_GUID_STRING_CHARS);
  return std::u16string(text, written > 0 ? static_cast<size_t>(written - 1) : 0);
}

HRESULT ClassesError(LONG error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_UNSUPPORTED_TYPE ? REGDB_E_CLASSNOTREG : REGDB_E_READREGDB;
}

}  // namespace tav::activation
