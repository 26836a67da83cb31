/*
 * Appends the page images one after another to a single TIFF through a C stream on the output
 * file's descriptor. WriteTo owns the stream and counts the pages written; that count tells
 * WritePage whether to start the file or append to it.
 */
#include "TiffWriter.h"

#include <leptonica/allheaders.h>
#include <unistd.h>

#include <cstdio>

namespace duskmere::writers {
namespace {

// Writes one page image with the page's resolution. The borrowed image is not changed:
// when its resolution differs, a header of its own shares the image's pixels.
bool WritePage(FILE* file, const PageView& page, bool first) {
  Pix* image = page.image;
  // G4 can hold only one bit per pixel, so deeper images take LZW.
  l_int32 compression = pixGetDepth(image) == 1 ? IFF_TIFF_G4 : IFF_TIFF_LZW;
  const char* mode = first ? "w" : "a";
  if (page.xDpi <= 0 || page.yDpi <= 0 || (pixGetXRes(image) == page.xDpi && pixGetYRes(image) == page.yDpi)) {
    return pixWriteStreamTiffWA(file, image, compression, mode) == 0;
  }
  Pix* header = pixCreateHeader(pixGetWidth(image), pixGetHeight(image), pixGetDepth(image));
  if (!header) return false;
  pixSetSpp(header, pixGetSpp(image));
  pixCopyColormap(header, image);
  pixSetResolution(header, page.xDpi, page.yDpi);
  pixSetData(header, pixGetData(image));
  bool written = pixWriteStreamTiffWA(file, header, compression, mode) == 0;
  // Without this pixDestroy would free pixels that the page's image still uses.
  pixSetData(header, nullptr);  // the pixels stay the image's
  pixDestroy(&header);
  return written;
}

}  // namespace

WriteResult TiffWriter::WriteTo(OutputFile& out, const WriteJob& job) const {
  // fclose closes the descriptor it was given, so the stream gets a duplicate and the output file
  // keeps its own open.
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
    // The count decides, not the page index: if the first page has no image, the second still
    // starts the file.
    if (!WritePage(file, *page, written == 0)) {
      failed = true;
      break;
    }
    ++written;
  }
  // Buffered data may reach the file only now, so a failed close counts as a failed write.
  bool closed = std::fclose(file) == 0;
  if (failed || !closed) return WriteResult::Fail(E_FAIL, "the TIFF file could not be written");
  if (written == 0) return WriteResult::Fail(E_INVALIDARG, "none of the chosen pages has an image");
  return {};
}

}  // namespace duskmere::writers
