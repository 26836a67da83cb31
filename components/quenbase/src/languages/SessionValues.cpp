// The language values of the settings collections, in the setting store.
#include "SessionValues.h"

#include "Quenbase.h"

namespace quenbase {
namespace {

// The setting's handle, once the collection is known to exist.
RECERR Setting(int sid, const char* name, HSETTING& setting) {
  // The collection is checked first because the handle lookup is not given sid and so could not
  // report an unknown collection.
  RECERR rc = CheckSession(sid);
  if (rc == REC_OK) rc = kRecSettingGetHandle(0, name, &setting, nullptr);
  return rc;
}

}  // namespace

// Reads the session's time-out just for the return code; the value itself is dropped.
RECERR CheckSession(int sid) {
  int milliseconds = 0;
  return kRecGetTimeOut(sid, &milliseconds);
}

// Each step runs only if the one before succeeded, and value is assigned last, so an error leaves
// it unchanged. A null stored text is read as an empty one.
RECERR GetSessionText(int sid, const char* name, std::string& value) {
  HSETTING setting = 0;
  RECERR rc = Setting(sid, name, setting);
  LPCSTR text = nullptr;
  if (rc == REC_OK) rc = kRecSettingGetString(sid, setting, &text);
  if (rc == REC_OK) value = text ? text : "";
  return rc;
}

RECERR SetSessionText(int sid, const char* name, const std::string& value) {
  HSETTING setting = 0;
  RECERR rc = Setting(sid, name, setting);
  return rc == REC_OK ? kRecSettingSetString(sid, setting, value.c_str()) : rc;
}

// As GetSessionText, for settings held as UTF-16.
RECERR GetSessionUText(int sid, const char* name, std::u16string& value) {
  HSETTING setting = 0;
  RECERR rc = Setting(sid, name, setting);
  LPCWSTR text = nullptr;
  if (rc == REC_OK) rc = kRecSettingGetUString(sid, setting, &text);
  if (rc == REC_OK) value = text ? text : u"";
  return rc;
}

RECERR SetSessionUText(int sid, const char* name, const std::u16string& value) {
  HSETTING setting = 0;
  RECERR rc = Setting(sid, name, setting);
  return rc == REC_OK ? kRecSettingSetUString(sid, setting, value.c_str()) : rc;
}

RECERR GetSessionInt(int sid, const char* name, int& value) {
  HSETTING setting = 0;
  RECERR rc = Setting(sid, name, setting);
  return rc == REC_OK ? kRecSettingGetInt(sid, setting, &value) : rc;
}

// The fallback hides the reason for a failure; use GetSessionInt where the error code matters.
int SessionIntOr(int sid, const char* name, int fallback) {
  int value = fallback;
  return GetSessionInt(sid, name, value) == REC_OK ? value : fallback;
}

RECERR SetSessionInt(int sid, const char* name, int value) {
  HSETTING setting = 0;
  RECERR rc = Setting(sid, name, setting);
  return rc == REC_OK ? kRecSettingSetInt(sid, setting, value) : rc;
}

RECERR GetSessionInts(int sid, const char* name, int* values, int count) {
  HSETTING setting = 0;
  RECERR rc = Setting(sid, name, setting);
  int size = 0;
  if (rc == REC_OK) rc = kRecSettingGetSizeOfArray(setting, &size);
  // The lengths must agree exactly: asking for 3 elements of an array of 4 is an error and leaves
  // values untouched.
  if (rc == REC_OK && size != count) rc = API_PARAMETER_ERR;
  const int* stored = nullptr;
  if (rc == REC_OK) rc = kRecSettingGetIntArray(sid, setting, &stored);
  if (rc == REC_OK)
    for (int i = 0; i < count; ++i) values[i] = stored[i];
  return rc;
}

// The store's setter is given no length, so count is compared with the setting's own size here.
// Without that, a shorter array from the caller would be read past its end.
RECERR SetSessionInts(int sid, const char* name, const int* values, int count) {
  HSETTING setting = 0;
  RECERR rc = Setting(sid, name, setting);
  int size = 0;
  if (rc == REC_OK) rc = kRecSettingGetSizeOfArray(setting, &size);
  if (rc == REC_OK && size != count) rc = API_PARAMETER_ERR;
  return rc == REC_OK ? kRecSettingSetIntArray(sid, setting, values) : rc;
}

RECERR CopyWide(const std::u16string& text, LPWSTR buffer, int size) {
  // Tested before size, so a null buffer succeeds even with a size of 0.
  if (!buffer) return REC_OK;
  if (size <= 0) return API_PARAMETER_ERR;
  // size includes the terminator: "abcde" needs 6 units, and with 5 the buffer is emptied rather
  // than cut to "abcd".
  if (text.size() + 1 > static_cast<size_t>(size)) {
    buffer[0] = u'\0';
    return API_BUFFERSIZE_ERR;
  }
  // copy writes no terminator, so the next line adds it; the check above has kept room for it.
  text.copy(buffer, text.size());
  buffer[text.size()] = u'\0';
  return REC_OK;
}

}  // namespace quenbase
