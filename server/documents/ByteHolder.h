// An owned block of bytes on its way between a file, an automation value and a custom-data
// item. Empty: no buffer, size 0.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

class ByteHolder {
 public:
  ByteHolder() = default;
  ByteHolder(const ByteHolder&) = delete;
  ByteHolder& operator=(const ByteHolder&) = delete;

  BYTE* Data() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  const BYTE* Data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }

  // size bytes, keeping the leading bytes held; false (and empty) when they cannot be had.
  bool Reset(uint32_t size);
  // The whole file; the holder stays empty when it cannot be opened or read (the system's
  // error is the result).
  HRESULT Load(const OLECHAR* fileName);
  // Writes the bytes to the file, replacing it; the system's error on failure.
  HRESULT Save(const OLECHAR* fileName) const;

 private:
  std::vector<BYTE> m_bytes;
};
