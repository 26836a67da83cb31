#include "EngineImage.h"

#include <atomic>

namespace duskmere {
namespace {

void NoFree(void*) {}
HRESULT NoEncode(void*, std::vector<BYTE>& bytes) {
  bytes.clear();
  return E_NOTIMPL;
}
HRESULT NoDecode(const BYTE*, size_t, void** image) {
  *image = nullptr;
  return E_NOTIMPL;
}
HRESULT NoDuplicate(void*, void** copy) {
  *copy = nullptr;
  return E_NOTIMPL;
}
HRESULT NoInfo(void*, DM::DMImageInfo*) { return E_NOTIMPL; }

const EngineImageHooks kNoEngine{&NoFree, &NoEncode, &NoDecode, &NoDuplicate, &NoInfo};
std::atomic<const EngineImageHooks*> g_hooks{&kNoEngine};

}  // namespace

const EngineImageHooks& EngineImage::Hooks() { return *g_hooks.load(); }

const EngineImageHooks* EngineImage::SetHooks(const EngineImageHooks* hooks) {
  return g_hooks.exchange(hooks ? hooks : &kNoEngine);
}

EngineImage& EngineImage::operator=(EngineImage&& other) noexcept {
  if (this != &other) {
    if (m_handle) Hooks().free(m_handle);
    m_handle = other.m_handle;
    other.m_handle = nullptr;
  }
  return *this;
}

EngineImage::~EngineImage() {
  if (m_handle) Hooks().free(m_handle);
}

HRESULT EngineImage::Encode(std::vector<BYTE>& bytes) const {
  bytes.clear();
  return m_handle ? Hooks().encode(m_handle, bytes) : S_FALSE;
}

HRESULT EngineImage::Info(DM::DMImageInfo* info) const {
  if (!m_handle) return E_FAIL;
  return Hooks().info(m_handle, info);
}

HRESULT EngineImage::Duplicate(EngineImage& copy) const {
  if (!m_handle) {
    copy = EngineImage();
    return S_OK;
  }
  void* made = nullptr;
  HRESULT hr = Hooks().duplicate(m_handle, &made);
  if (SUCCEEDED(hr)) copy = EngineImage(made);
  return hr;
}

HRESULT EngineImage::Decode(const BYTE* data, size_t size, EngineImage& image) {
  if (!size) {
    image = EngineImage();
    return S_OK;
  }
  void* made = nullptr;
  HRESULT hr = Hooks().decode(data, size, &made);
  if (SUCCEEDED(hr)) image = EngineImage(made);
  return hr;
}

}  // namespace duskmere
