// A page's engine image: the engine's page handle, owned, with the few engine operations the
// hub needs reached through a table of hooks, which the engine's functions fill (tests may
// put their own). A null handle is a page without image. sid: the settings collection the
// operation runs in (the page's document's).
#pragma once

#include <vector>

#include "DMPages.h"

namespace duskmere {

struct EngineImageHooks {
  void (*free)(void* image);
  // The stored form of a variant (PNG, or TIFF G4 for 1 bit per pixel).
  HRESULT (*encode)(int sid, void* image, int variant, std::vector<BYTE>& bytes);
  // A new image whose original and current variants are the stored picture.
  HRESULT (*decode)(int sid, const BYTE* data, size_t size, void** image);
  // Replaces one variant by a stored picture.
  HRESULT (*setVariant)(int sid, void* image, int variant, const BYTE* data, size_t size);
  HRESULT (*duplicate)(int sid, void* image, void** copy);
  // The current variant's size, resolution and depth.
  HRESULT (*info)(int sid, void* image, DM::DMImageInfo* info);
};

class EngineImage {
 public:
  EngineImage() = default;
  explicit EngineImage(void* handle) : m_handle(handle) {}
  EngineImage(EngineImage&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
  EngineImage& operator=(EngineImage&& other) noexcept;
  ~EngineImage();

  void* Handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }
  static constexpr int kOriginal = 1;
  static constexpr int kCurrent = 2;
  HRESULT Encode(int sid, int variant, std::vector<BYTE>& bytes) const;
  HRESULT Info(int sid, DM::DMImageInfo* info) const;
  HRESULT Duplicate(int sid, EngineImage& copy) const;
  // The image of a stored current variant (none when empty), with its original when given.
  static HRESULT Decode(int sid, const std::vector<BYTE>& current, const std::vector<BYTE>& original, EngineImage& image);

  // Replaces the hooks (null: the engine's); answers the previous table.
  static const EngineImageHooks* SetHooks(const EngineImageHooks* hooks);

 private:
  static const EngineImageHooks& Hooks();
  void* m_handle = nullptr;
};

}  // namespace duskmere
