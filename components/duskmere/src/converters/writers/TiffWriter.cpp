#include "TiffWriter.h"

#include <leptonica/allheaders.h>
#include <unistd.h>

#include <cstdio>

namespace duskmere::writers {

WriteResult TiffWriter::WriteTo(OutputFile& out, const WriteJob& job) const {
  int fd = dup(out.Descriptor());
  FILE* file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (!file) {
    if (fd >= 0) close(fd);
    return WriteResult::Fail(E_OUTOFMEMORY, "the TIFF file could not be opened for writing");
  }
  size_t written = 0;
  bool failed = false;
  for (const PageView* page : job.pages) {
    if (!page->image) continue;
    l_int32 compression = pixGetDepth(page->image) == 1 ? IFF_TIFF_G4 : IFF_TIFF_LZW;
    if (pixWriteStreamTiffWA(file, page->image, compression, written == 0 ? "w" : "a") != 0) {
      failed = true;
      break;
    }
    ++written;
  }
  bool closed = std::fclose(file) == 0;
  if (failed || !closed) return WriteResult::Fail(E_FAIL, "the TIFF file could not be written");
  if (written == 0) return WriteResult::Fail(E_INVALIDARG, "none of the chosen pages has an image");
  return {};
}

}  // namespace duskmere::writers
