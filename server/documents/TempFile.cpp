/*
 * Creates an empty, uniquely named file in the engine's temporary folder and unlinks it on
 * destruction; if creation fails, m_name stays empty and nothing is removed.
 */
#include "TempFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "Quenbase.h"

namespace {
constexpr int kPathChars = 4096;
}

TempFile::TempFile() {
  OLECHAR folder[kPathChars] = {};
  if (kRecGetTmpPathW(folder, kPathChars) < 0) return;
  std::string pattern = tav::ToUtf8(folder);
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += "tdfXXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) return;
  // The file stays on disk; only its name is kept.
  close(fd);
  m_name = tav::ToUtf16(pattern);
}

TempFile::~TempFile() {
  if (!m_name.empty()) unlink(tav::ToUtf8(m_name).c_str());
}
