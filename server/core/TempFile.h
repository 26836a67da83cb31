// TempFile: one new empty file in the user's private temporary folder (made 0600 with a
// unique name), deleted when the holder goes, on every way out of the code that made it.
#pragma once

#include <string>

#include "platform.h"

class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!m_path.empty()) DeleteFileW(m_path.c_str());
  }

  // Makes the file; prefix: up to three characters of its name (may be empty).
  HRESULT Create(const OLECHAR* prefix) {
    const DWORD needed = GetTempPathW(0, nullptr);
    if (needed == 0) return HRESULT_FROM_WIN32(GetLastError());
    std::u16string folder(needed, u'\0');
    const DWORD length = GetTempPathW(needed, folder.data());
    if (length == 0 || length >= needed) return E_FAIL;
    folder.resize(length);
    std::u16string name(folder.size() + 16, u'\0');
    if (GetTempFileNameW(folder.c_str(), prefix, 0, name.data()) == 0) return HRESULT_FROM_WIN32(GetLastError());
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    m_path = std::move(name);
    return S_OK;
  }

  const std::u16string& Path() const { return m_path; }

 private:
  std::u16string m_path;
};
