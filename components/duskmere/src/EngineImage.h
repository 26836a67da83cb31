// A page's engine image: the engine's page handle, owned, with the few engine operations the
// hub needs reached through a table of hooks. The table the hub starts with knows no engine
// and only holds handles (a null handle: a page without image).
#pragma once

#include <vector>

#include "DMPages.h"

namespace duskmere {

struct EngineImageHooks {
  void (*free)(void* image);
  // The stored form of the image (PNG, or TIFF G4 for 1 bit per pixel).
  HRESULT (*encode)(void* image, std::vector<BYTE>& bytes);
  HRESULT (*decode)(const BYTE* data, size_t size, void** image);
  HRESULT (*duplicate)(void* image, void** copy);
  HRESULT (*info)(void* image, DM::DMImageInfo* info);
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
  HRESULT Encode(std::vector<BYTE>& bytes) const;
  HRESULT Info(DM::DMImageInfo* info) const;
  HRESULT Duplicate(EngineImage& copy) const;
  static HRESULT Decode(const BYTE* data, size_t size, EngineImage& image);

  // Replaces the hooks (null: the hub's own table); answers the previous table.
  static const EngineImageHooks* SetHooks(const EngineImageHooks* hooks);

 private:
  static const EngineImageHooks& Hooks();
  void* m_handle = nullptr;
};

}  // namespace duskmere
