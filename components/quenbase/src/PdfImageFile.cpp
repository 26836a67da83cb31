// PDF pages rendered with Poppler.
#include "PdfImageFile.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "ImageCodec.h"

namespace quenbase {
namespace {

void QuietPoppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// The rendered page (32-bit ARGB rows, native order) as a 32-bit RGB picture.
PixPtr FromArgb(const poppler::image& image, int dpi) {
  PixPtr picture(pixCreate(image.width(), image.height(), 32));
  if (!picture) return nullptr;
  const char* data = image.const_data();
  l_uint32* rows = pixGetData(picture.get());
  int wpl = pixGetWpl(picture.get());
  for (int y = 0; y < image.height(); ++y) {
    const char* source = data + static_cast<ptrdiff_t>(y) * image.bytes_per_row();
    l_uint32* target = rows + static_cast<ptrdiff_t>(y) * wpl;
    for (int x = 0; x < image.width(); ++x) {
      uint32_t argb;
      std::memcpy(&argb, source + 4 * x, 4);
      composeRGBPixel((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, target + x);
    }
  }
  pixSetResolution(picture.get(), dpi, dpi);
  return picture;
}

}  // namespace

PdfImageFile::PdfImageFile(std::unique_ptr<poppler::document> document, int mode)
    : ImageFile(mode), m_document(std::move(document)) {}

PdfImageFile::~PdfImageFile() = default;

RECERR PdfImageFile::Open(const std::string& path, int mode, const std::string& password,
                          std::shared_ptr<ImageFile>& file) {
  QuietPoppler();
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path, password, password));
  if (!document) return IMF_READ_ERR;
  if (document->is_locked()) return IMF_PASSWORD_ERR;
  file.reset(new PdfImageFile(std::move(document), mode));
  return REC_OK;
}

int PdfImageFile::Count() { return m_document->pages(); }

RECERR PdfImageFile::Read(int page, int pdfDpi, PixPtr& picture, int& format) {
  std::unique_ptr<poppler::page> source(m_document->create_page(page));
  if (!source) return IMF_READ_ERR;
  // The rendered size, checked before any pixel is allocated.
  poppler::rectf box = source->page_rect();
  double w = std::ceil(box.width() * pdfDpi / 72.0), h = std::ceil(box.height() * pdfDpi / 72.0);
  poppler::page::orientation_enum turn = source->orientation();
  if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(w, h);
  RECERR rc = ImageCodec::CheckLoadSize(static_cast<int64_t>(w), static_cast<int64_t>(h), pdfDpi, pdfDpi);
  if (rc != REC_OK) return rc;
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  poppler::image image = renderer.render_page(source.get(), pdfDpi, pdfDpi);
  if (!image.is_valid() || image.format() != poppler::image::format_argb32) return IMF_READ_ERR;
  picture = FromArgb(image, pdfDpi);
  if (!picture) return MEM_ALLOCATION_ERR;
  format = FF_PDF_GOOD;
  return REC_OK;
}

}  // namespace quenbase
