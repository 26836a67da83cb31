// A temporary file for the life of its holder: made empty, readable and writable by the
// user alone, with a unique name beginning "tdf" in the engine's private temporary folder,
// and deleted with the holder. Name() is empty when it could not be made.
#pragma once

#include <string>

#include "platform.h"

class TempFile {
 public:
  TempFile();
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const OLECHAR* Name() const { return m_name.empty() ? nullptr : m_name.c_str(); }

 private:
  std::u16string m_name;
};
