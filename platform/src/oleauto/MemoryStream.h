// The growable memory stream made by CreateStreamOnHGlobal.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "tav/oleauto.h"

namespace tav::oleauto {

// Clones share the bytes (and their lock) but each has its own seek position.
class MemoryStream final : public IStream {
 public:
  struct Data {
    std::mutex mutex;
    std::vector<uint8_t> bytes;
  };

  explicit MemoryStream(std::shared_ptr<Data> data, uint64_t position = 0);
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  STDMETHODIMP Commit(DWORD grfCommitFlags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  STDMETHODIMP Clone(IStream** ppstm) override;

 private:
  ~MemoryStream() = default;
  // Copies up to cb bytes from the position into out and advances the position.
  ULONG ReadLocked(void* out, ULONG cb);

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<Data> data_;
  uint64_t position_;  // guarded by data_->mutex
};

}  // namespace tav::oleauto
