// The engine's image-file reading: any bytes as an image file, read page by page and then
// opened for writing and packed (every page read as stored and written anew). Whatever the
// bytes, every call answers a result code; a page that loads has a size inside the limits.
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "Quenbase.h"
#include "tav/win32.h"

namespace {

constexpr int kMaxPages = 4;  // pages read of one input

void Started() {
  static const bool started = [] {
    if (kRecInitW(u"Fuzz", u"ImageFiles") != quenbase::REC_OK) abort();
    tav_fuzz::RemoveFolderAtExit();
    return true;
  }();
  (void)started;
}

void ReadPages(const std::u16string& name) {
  HIMGFILE file = nullptr;
  if (kRecOpenImgFileW(name.c_str(), &file, quenbase::IMGF_READ, quenbase::FF_SIZE) != quenbase::REC_OK) return;
  int count = 0;
  if (kRecGetImgFilePageCount(file, &count) != quenbase::REC_OK || count < 0) abort();
  for (int page = 0; page < count && page < kMaxPages; ++page) {
    IMG_INFO info{};
    int format = -1;
    if (kRecGetImgFilePageInfo(0, file, page, &info, &format) != quenbase::REC_OK) continue;
    if (info.Width <= 0 || info.Height <= 0 || info.Width > 32000 || info.Height > 32000) abort();
    HIMG img = nullptr;
    if (kRecLoadImg(0, file, &img, page) == quenbase::REC_OK && kRecFreeImg(img) != quenbase::REC_OK) abort();
  }
  if (kRecCloseImgFile(file) != quenbase::REC_OK) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Started();
  const std::u16string name = tav::ToUtf16(tav_fuzz::WriteInput("input.img", data, size));
  ReadPages(name);
  kRecPackImgFileW(0, name.c_str());
  return 0;
}
