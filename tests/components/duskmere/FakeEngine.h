// Engine images of the hub tests: a heap-held width behind the hub's engine-image hooks,
// counted while alive, stored as four bytes.
#pragma once

#include <atomic>

#include "EngineImage.h"

namespace hubtest {

// Engine images of the tests: a heap-held width, counted while alive.
struct FakeImage {
  LONG width;
};
inline std::atomic<int> g_liveImages{0};
inline void FakeFree(void* image) {
  delete static_cast<FakeImage*>(image);
  --g_liveImages;
}
inline HRESULT FakeEncode(int, void* image, int variant, std::vector<BYTE>& bytes) {
  LONG w = static_cast<FakeImage*>(image)->width;
  if (variant != duskmere::EngineImage::kCurrent) return bytes.clear(), S_OK;  // only one variant
  bytes.assign({'F', 'K', static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)});
  return S_OK;
}
inline HRESULT FakeDecode(int, const BYTE* data, size_t size, void** image) {
  if (size != 4 || data[0] != 'F') return E_FAIL;
  ++g_liveImages;
  *image = new FakeImage{data[2] | (data[3] << 8)};
  return S_OK;
}
inline HRESULT FakeSetVariant(int, void*, int, const BYTE*, size_t) { return E_UNEXPECTED; }
inline HRESULT FakeDuplicate(int, void* image, void** copy) {
  ++g_liveImages;
  *copy = new FakeImage{*static_cast<FakeImage*>(image)};
  return S_OK;
}
inline HRESULT FakeInfo(int, void* image, DM::DMImageInfo* info) {
  info->width = static_cast<FakeImage*>(image)->width;
  info->dpiX = info->dpiY = 300;
  return S_OK;
}
inline const duskmere::EngineImageHooks kFakeEngine{&FakeFree, &FakeEncode, &FakeDecode, &FakeSetVariant,
                                                          &FakeDuplicate, &FakeInfo};

inline HIMG NewImage(LONG width) {
  ++g_liveImages;
  return reinterpret_cast<HIMG>(new FakeImage{width});
}


// Installs the fake engine for the life of the object.
class FakeEngine {
 public:
  FakeEngine() : m_previous(duskmere::EngineImage::SetHooks(&kFakeEngine)) {}
  ~FakeEngine() { duskmere::EngineImage::SetHooks(m_previous); }

 private:
  const duskmere::EngineImageHooks* m_previous;
};

}  // namespace hubtest
