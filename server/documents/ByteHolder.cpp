/*
 * Moves bytes between a vector and a file with POSIX calls and reports errors as HRESULTs made
 * from errno. Load grows the vector through Reset, so running out of memory is handled in one
 * place, and the File guard closes the descriptor on every return.
 */
#include "ByteHolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "core/FuncTrace.h"

namespace {

constexpr size_t kBlock = 16384;

HRESULT LastError() { return HRESULT_FROM_WIN32(tav::Win32ErrorFromErrno(errno)); }

class File {
 public:
  explicit File(int fd) : m_fd(fd) {}
  ~File() {
    if (m_fd >= 0) close(m_fd);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int Fd() const { return m_fd; }

 private:
  const int m_fd;
};

}  // namespace

// Growing may move the buffer, so a pointer taken from Data() earlier must not be used afterwards.
bool ByteHolder::Reset(uint32_t size) {
  TAV_RECORD(morlisk::kInformation, "ByteHolder.Reset( size=", size, " )");
  try {
    m_bytes.resize(size);
    if (size == 0) m_bytes.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // Dropping the old bytes makes the size differ from a non-zero request, which is how the
    // return value reports the failure.
    std::vector<BYTE>().swap(m_bytes);
  }
  TAV_RECORD(morlisk::kInformation, "ByteHolder.Reset Return ", 0);
  return m_bytes.size() == size;
}

// Reads in blocks until the end of the file. A read that fails is the result: the bytes
// read so far are not taken for the file's content.
HRESULT ByteHolder::Load(const OLECHAR* fileName) {
  TAV_RECORD(morlisk::kInformation, "ByteHolder.Load( fileName=", fileName, " )");
  Reset(0);
  HRESULT hr = S_OK;
  // A null name never reaches open; the -1 stands for it, and the guard closes nothing.
  File file(fileName ? open(tav::ToUtf8(fileName).c_str(), O_RDONLY | O_CLOEXEC) : -1);
  if (file.Fd() < 0) {
    hr = fileName ? LastError() : E_POINTER;
    TAV_RECORD(morlisk::kError, "ByteHolder.Load: function CreateFileW failed! Can't load file");
  }
  BYTE block[kBlock];
  while (SUCCEEDED(hr)) {
    const ssize_t n = read(file.Fd(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      hr = LastError();
      break;
    }
    if (n == 0) break;
    const uint32_t before = Size();
    // The sum is made in 64 bits because sizes are kept in 32, where it could wrap. With full
    // blocks, a file of 40000 bytes grows the holder to 16384, 32768 and 40000.
    if (static_cast<uint64_t>(before) + static_cast<uint64_t>(n) > UINT32_MAX || !Reset(before + static_cast<uint32_t>(n))) {
      hr = E_OUTOFMEMORY;
      break;
    }
    std::copy_n(block, n, m_bytes.data() + before);
  }
  if (FAILED(hr)) Reset(0);
  TAV_RECORD(morlisk::kInformation, "ByteHolder.Load Return ", hr);
  return hr;
}

HRESULT ByteHolder::Save(const OLECHAR* fileName) const {
  TAV_RECORD(morlisk::kInformation, "ByteHolder.Save( fileName=", fileName, " )");
  HRESULT hr = S_OK;
  File file(fileName ? open(tav::ToUtf8(fileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1);
  if (file.Fd() < 0) {
    hr = fileName ? LastError() : E_POINTER;
    TAV_RECORD(morlisk::kError, "ByteHolder.Save: function CreateFileW failed! Can't save file");
  }
  // write may take fewer bytes than offered: if 6 of 10 are taken, the next round offers the 4
  // from offset 6. An empty holder skips the loop and leaves an empty file.
  for (size_t done = 0; SUCCEEDED(hr) && done < m_bytes.size();) {
    const ssize_t n = write(file.Fd(), m_bytes.data() + done, m_bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure, since repeating a write that makes no progress could loop forever.
    if (n <= 0) {
      hr = n < 0 ? LastError() : E_FAIL;
      TAV_RECORD(morlisk::kError, "ByteHolder.Save: function WriteFile failed! Can't save file");
      break;
    }
    done += static_cast<size_t>(n);
  }
  TAV_RECORD(morlisk::kInformation, "ByteHolder.Save Return ", hr);
  return hr;
}
