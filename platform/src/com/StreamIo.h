// Reading and writing the fixed-size parts of marshalled data.
#pragma once

#include "tav/interfaces.h"

namespace tav::com {

// A stream may succeed after taking fewer bytes than it was given, so the count is compared too
// and a short write becomes a failure.
inline HRESULT WriteAll(IStream* stream, const void* data, ULONG size) {
  ULONG written = 0;
  HRESULT hr = stream->Write(data, size, &written);
  if (FAILED(hr)) return hr;
  return written == size ? S_OK : STG_E_MEDIUMFULL;
}

// At the end of a stream Read can return S_FALSE, which FAILED lets through; the count turns it
// into STG_E_READFAULT.
inline HRESULT ReadAll(IStream* stream, void* data, ULONG size) {
  ULONG read = 0;
  HRESULT hr = stream->Read(data, size, &read);
  if (FAILED(hr)) return hr;
  return read == size ? S_OK : STG_E_READFAULT;
}

// Copies the raw bytes, padding included, so T must be trivially copyable and laid out alike for
// writer and reader.
template <class T>
HRESULT WriteValue(IStream* stream, const T& value) {
  return WriteAll(stream, &value, sizeof value);
}

template <class T>
HRESULT ReadValue(IStream* stream, T* value) {
  return ReadAll(stream, value, sizeof *value);
}

}  // namespace tav::com
