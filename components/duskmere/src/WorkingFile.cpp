#include "WorkingFile.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "PrivateFile.h"
#include "platform.h"

namespace duskmere {
namespace {

std::u16string TempFolder(const std::u16string& folder) {
  std::u16string path = folder;
  if (path.empty()) {
    OLECHAR buffer[MAX_PATH] = {};
    DWORD n = GetTempPathW(MAX_PATH, buffer);
    if (n == 0 || n >= MAX_PATH) return {};
    path.assign(buffer, n);
  }
  if (path.back() != u'/' && path.back() != u'\\') path += u'/';
  return path;
}

}  // namespace

WorkingFile::WorkingFile(const std::u16string& folder) {
  std::u16string base = TempFolder(folder);
  if (base.empty()) return;
  static std::atomic<unsigned> counter{static_cast<unsigned>(getpid()) << 16};
  for (int attempt = 0; attempt < 64; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "tdm%08x.db", counter.fetch_add(1));
    std::u16string path = base + tav::ToUtf16(name);
    int error = PrivateFile::Create(tav::ToUtf8(path).c_str());
    if (error == 0) {
      m_name = std::move(path);
      return;
    }
    if (error != EEXIST) return;
  }
}

void WorkingFile::Remove() {
  if (m_removed || m_name.empty()) return;
  m_removed = true;
  unlink(tav::ToUtf8(m_name).c_str());
}

}  // namespace duskmere
