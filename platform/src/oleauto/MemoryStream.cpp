// The memory stream: Read/Write/Seek over a shared growable buffer.
#include "MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tav::oleauto {

namespace {

// Sizes beyond this are refused with STG_E_MEDIUMFULL (the stream is held in memory).
constexpr uint64_t kMaxSize = uint64_t{1} << 40;

// Turns a failed allocation into a status, so that no bad_alloc leaves through a COM method. The
// caller holds the data lock. Added bytes are zero, and on failure the contents stay as they were.
HRESULT Resize(std::vector<uint8_t>& bytes, uint64_t size) {
  if (size > kMaxSize) return STG_E_MEDIUMFULL;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return STG_E_MEDIUMFULL;
  }
  return S_OK;
}

}  // namespace

MemoryStream::MemoryStream(std::shared_ptr<Data> data, uint64_t position)
    : data_(std::move(data)), position_(position) {}

STDMETHODIMP MemoryStream::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // The three interfaces form a single inheritance chain, so one pointer serves them all.
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) MemoryStream::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) MemoryStream::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// The caller must hold data_->mutex, which guards both the bytes and the position.
ULONG MemoryStream::ReadLocked(void* out, ULONG cb) {
  const auto& bytes = data_->bytes;
  // Seek and SetSize can leave the position past the end; the test then gives 0 instead of a
  // wrapped unsigned difference. With 10 bytes, position 7 and cb 8, this gives 3 and the position
  // ends at 10.
  const uint64_t available = position_ < bytes.size() ? bytes.size() - position_ : 0;
  const auto n = static_cast<ULONG>(std::min<uint64_t>(cb, available));
  if (n != 0) std::memcpy(out, bytes.data() + position_, n);
  position_ += n;
  return n;
}

STDMETHODIMP MemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(data_->mutex);
  const ULONG n = ReadLocked(pv, cb);
  if (pcbRead != nullptr) *pcbRead = n;
  // A short read, even of zero bytes at the end, is still S_OK, so the caller finds the end
  // through the count.
  return S_OK;
}

// Writing past the end grows the stream; a gap left by a seek past the end reads as zeros.
STDMETHODIMP MemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  // Cleared first so that each failure below reports nothing written.
  if (pcbWritten != nullptr) *pcbWritten = 0;
  if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
  // Leaves before any growth: an empty write past the end does not extend the stream.
  if (cb == 0) return S_OK;
  std::lock_guard lock(data_->mutex);
  auto& bytes = data_->bytes;
  // The position never exceeds INT64_MAX, so adding a 32-bit count cannot wrap.
  const uint64_t end = position_ + cb;
  if (end > bytes.size()) {
    // Growth comes before the copy and the position change, so a refused write alters neither.
    HRESULT hr = Resize(bytes, end);
    if (FAILED(hr)) return hr;
  }
  std::memcpy(bytes.data() + position_, pv, cb);
  position_ = end;
  if (pcbWritten != nullptr) *pcbWritten = cb;
  return S_OK;
}

STDMETHODIMP MemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  std::lock_guard lock(data_->mutex);
  int64_t base;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(data_->bytes.size()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  int64_t target;
  // A target past the end is allowed and does not grow the stream. One before the start, such as
  // moving by -6 from position 5, is refused and the position stays.
  if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(target);
  if (plibNewPosition != nullptr) plibNewPosition->QuadPart = position_;
  return S_OK;
}

STDMETHODIMP MemoryStream::SetSize(ULARGE_INTEGER libNewSize) {
  std::lock_guard lock(data_->mutex);
  // The seek positions are not adjusted. After shrinking below a position, Read there returns
  // nothing and Write fills the gap with zeros.
  return Resize(data_->bytes, libNewSize.QuadPart);
}

// Moves data in chunks without holding this stream's lock while the target writes, so the
// target may be a clone of this stream.
STDMETHODIMP MemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                  ULARGE_INTEGER* pcbWritten) {
  if (pstm == nullptr) return STG_E_INVALIDPOINTER;
  uint64_t totalRead = 0, totalWritten = 0;
  HRESULT hr = S_OK;
  // One buffer of at most 64 KiB serves all rounds; a smaller cb gets a smaller buffer.
  std::vector<uint8_t> chunk(std::min<uint64_t>(cb.QuadPart, 64 * 1024));
  while (totalRead < cb.QuadPart) {
    ULONG got;
    {
      std::lock_guard lock(data_->mutex);
      // The limit is the rest of the request: for 100000 bytes the rounds ask for 65536 and then
      // 34464.
      got = ReadLocked(chunk.data(), static_cast<ULONG>(std::min<uint64_t>(chunk.size(), cb.QuadPart - totalRead)));
    }
    // Reaching the end before cb bytes is no error; the counts tell how much was moved.
    if (got == 0) break;
    totalRead += got;
    ULONG put = 0;
    hr = pstm->Write(chunk.data(), got, &put);
    totalWritten += put;
    // A short write also stops the loop, with whatever status the target returned. This stream's
    // position has by then moved past the whole chunk, so the two totals can differ.
    if (FAILED(hr) || put != got) break;
  }
  if (pcbRead != nullptr) pcbRead->QuadPart = totalRead;
  if (pcbWritten != nullptr) pcbWritten->QuadPart = totalWritten;
  return hr;
}

// Write changes the shared bytes directly, so there is nothing left to commit.
STDMETHODIMP MemoryStream::Commit(DWORD) { return S_OK; }

// Reports success but undoes nothing, as no earlier state is kept.
STDMETHODIMP MemoryStream::Revert() { return S_OK; }

STDMETHODIMP MemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP MemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

// The stream has no name of its own: the name handed out is empty (task memory).
STDMETHODIMP MemoryStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
  if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
  // Filled locally and copied out last, so a failed name allocation leaves the caller's structure
  // untouched. With STATFLAG_NONAME the name stays null; otherwise the caller frees it.
  STATSTG stat{};
  stat.type = STGTY_STREAM;
  stat.grfMode = STGM_READWRITE;
  if (!(grfStatFlag & STATFLAG_NONAME)) {
    stat.pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(OLECHAR)));
    if (stat.pwcsName == nullptr) return STG_E_INSUFFICIENTMEMORY;
    stat.pwcsName[0] = 0;
  }
  {
    std::lock_guard lock(data_->mutex);
    stat.cbSize.QuadPart = data_->bytes.size();
  }
  *pstatstg = stat;
  return S_OK;
}

STDMETHODIMP MemoryStream::Clone(IStream** ppstm) {
  if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
  uint64_t position;
  {
    std::lock_guard lock(data_->mutex);
    // The clone starts at this position and moves on its own from then on, over the same bytes.
    position = position_;
  }
  *ppstm = new (std::nothrow) MemoryStream(data_, position);
  return *ppstm == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace tav::oleauto

STDAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL, LPSTREAM* ppstm) {
  if (ppstm == nullptr) return E_INVALIDARG;
  *ppstm = nullptr;
  // Only a null handle is accepted: the stream keeps its bytes in its own vector and cannot take
  // over an existing block. The BOOL argument is ignored, and the bytes go when the last stream
  // sharing them does.
  if (hGlobal != nullptr) return E_INVALIDARG;
  auto data = std::make_shared<tav::oleauto::MemoryStream::Data>();
  *ppstm = new (std::nothrow) tav::oleauto::MemoryStream(std::move(data));
  return *ppstm == nullptr ? E_OUTOFMEMORY : S_OK;
}
