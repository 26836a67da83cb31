/*
 * Owns page handles of the engine and reaches the engine through one process-wide table of
 * function pointers. The first half adapts the engine's calls to HRESULTs and hub types and
 * gathers them in kEngine; the second half is the owner, whose methods read the current table
 * through Hooks(). A handle is also freed through the table in place at that moment, so tables
 * should be swapped only while no image made by another table is alive. Results that are images
 * are built completely before they replace the caller's image.
 */
#include "EngineImage.h"

#include <atomic>

#include "QuenbaseImages.h"

namespace duskmere {
namespace {

// Only negative codes are failures; zero and positive ones both become S_OK, so a caller cannot
// tell a warning from success.
HRESULT FromEngine(RECERR rc) { return rc < 0 ? static_cast<HRESULT>(rc) : S_OK; }

void EngineFree(void* image) { kRecFreeImg(static_cast<HIMG>(image)); }

HRESULT EngineEncode(int sid, void* image, int variant, std::vector<BYTE>& bytes) {
  void* block = nullptr;
  size_t size = 0;
  HRESULT hr = FromEngine(kRecEncodeImgM(sid, static_cast<HIMG>(image), variant, &block, &size));
  if (SUCCEEDED(hr)) bytes.assign(static_cast<const BYTE*>(block), static_cast<const BYTE*>(block) + size);
  // The bytes are copied out by now, and the block is given back after a failure as well.
  kRecFree(block);
  return hr;
}

HRESULT EngineDecode(int sid, const BYTE* data, size_t size, void** image) {
  HIMG made = nullptr;
  HRESULT hr = FromEngine(kRecDecodeImgM(sid, data, size, &made));
  *image = SUCCEEDED(hr) ? made : nullptr;
  return hr;
}

HRESULT EngineSetVariant(int sid, void* image, int variant, const BYTE* data, size_t size) {
  return FromEngine(kRecSetImgVariantM(sid, static_cast<HIMG>(image), variant, data, size));
}

HRESULT EngineDuplicate(int sid, void* image, void** copy) {
  HIMG made = nullptr;
  HRESULT hr = FromEngine(kRecDuplicateImg(sid, static_cast<HIMG>(image), &made));
  *copy = SUCCEEDED(hr) ? made : nullptr;
  return hr;
}

HRESULT EngineInfo(int sid, void* image, DM::DMImageInfo* info) {
  IMG_INFO record{};
  HRESULT hr = FromEngine(kRecGetImgInfo(sid, static_cast<HIMG>(image), quenbase::II_CURRENT, &record));
  if (SUCCEEDED(hr)) *info = {record.Width, record.Height, record.DPIX, record.DPIY, record.BitsPerPixel, 0};
  return hr;
}

const EngineImageHooks kEngine{&EngineFree, &EngineEncode, &EngineDecode, &EngineSetVariant, &EngineDuplicate, &EngineInfo};
std::atomic<const EngineImageHooks*> g_hooks{&kEngine};

}  // namespace

const EngineImageHooks& EngineImage::Hooks() { return *g_hooks.load(); }

const EngineImageHooks* EngineImage::SetHooks(const EngineImageHooks* hooks) {
  // Null puts the engine's own table back, so g_hooks never holds null and Hooks() can dereference
  // it unchecked.
  return g_hooks.exchange(hooks ? hooks : &kEngine);
}

EngineImage& EngineImage::operator=(EngineImage&& other) noexcept {
  // Without this test a self-move would free the handle and then keep it.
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

HRESULT EngineImage::Encode(int sid, int variant, std::vector<BYTE>& bytes) const {
  bytes.clear();
  // S_FALSE with empty bytes tells a page without image from a failed encoding.
  return m_handle ? Hooks().encode(sid, m_handle, variant, bytes) : S_FALSE;
}

HRESULT EngineImage::Info(int sid, DM::DMImageInfo* info) const {
  if (!m_handle) return E_FAIL;
  return Hooks().info(sid, m_handle, info);
}

HRESULT EngineImage::Duplicate(int sid, EngineImage& copy) const {
  if (!m_handle) {
    // Copying no image succeeds and drops whatever copy held before.
    copy = EngineImage();
    return S_OK;
  }
  void* made = nullptr;
  HRESULT hr = Hooks().duplicate(sid, m_handle, &made);
  if (SUCCEEDED(hr)) copy = EngineImage(made);
  return hr;
}

HRESULT EngineImage::Decode(int sid, const std::vector<BYTE>& current, const std::vector<BYTE>& original,
                            EngineImage& image) {
  if (current.empty()) {
    image = EngineImage();
    return S_OK;
  }
  void* made = nullptr;
  HRESULT hr = Hooks().decode(sid, current.data(), current.size(), &made);
  if (FAILED(hr)) return hr;
  // Takes ownership at once, so the return after a failed setVariant frees the new handle and
  // leaves image as it was.
  EngineImage decoded(made);
  if (!original.empty()) {
    hr = Hooks().setVariant(sid, made, kOriginal, original.data(), original.size());
    if (FAILED(hr)) return hr;
  }
  image = std::move(decoded);
  return S_OK;
}

}  // namespace duskmere
