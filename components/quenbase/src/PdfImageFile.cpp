// PDF pages rendered with Poppler.
#include "PdfImageFile.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "ImageCodec.h"
#include "RecognizerPool.h"

namespace quenbase {
namespace {

void QuietPoppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// What the pixels of a rendered page are: black and white only, greys, or colours.
enum class Shades { kBlackAndWhite, kGrey, kColour };

const uint32_t* Row(const poppler::image& image, int y) {
  return reinterpret_cast<const uint32_t*>(image.const_data() + static_cast<ptrdiff_t>(y) * image.bytes_per_row());
}

Shades ShadesOf(const poppler::image& image, int fromRow) {
  Shades shades = Shades::kBlackAndWhite;
  const int width = image.width(), height = image.height();
  for (int y = fromRow; y < height; ++y) {
    const uint32_t* row = Row(image, y);
    for (int x = 0; x < width; ++x) {
      const uint32_t r = (row[x] >> 16) & 0xff, g = (row[x] >> 8) & 0xff, b = row[x] & 0xff;
      if (r != g || g != b) return Shades::kColour;
      if (r != 0 && r != 0xff) shades = Shades::kGrey;
    }
  }
  return shades;
}

// The rendered page as 1-bit (black is 1), built 32 pixels to a word while every pixel is
// black or white. The row where another shade turns up, else the height.
int ToBlackAndWhite(const poppler::image& image, PIX* picture) {
  const int width = image.width(), height = image.height(), wpl = pixGetWpl(picture);
  l_uint32* rows = pixGetData(picture);
  for (int y = 0; y < height; ++y) {
    const uint32_t* source = Row(image, y);
    l_uint32* target = rows + static_cast<ptrdiff_t>(y) * wpl;
    for (int word = 0; word < wpl; ++word) {
      const int from = word * 32, to = std::min(width, from + 32);
      l_uint32 bits = 0;
      for (int x = from; x < to; ++x) {
        const uint32_t rgb = source[x] & 0xffffff;
        if (rgb == 0)
          bits |= 0x80000000u >> (x - from);
        else if (rgb != 0xffffff)
          return y;
      }
      target[word] = bits;
    }
  }
  return height;
}

// The rendered page (32-bit ARGB rows, native order) as the smallest picture that holds it:
// 1-bit for black and white (a scanned page), 8-bit grey, or 32-bit RGB.
PixPtr FromArgb(const poppler::image& image, int dpi) {
  const int width = image.width(), height = image.height();
  PixPtr picture(pixCreateNoInit(width, height, 1));
  if (!picture) return nullptr;
  const int shadedRow = ToBlackAndWhite(image, picture.get());
  if (shadedRow < height) {
    const int depth = ShadesOf(image, shadedRow) == Shades::kGrey ? 8 : 32;
    picture.reset(pixCreateNoInit(width, height, depth));
    if (!picture) return nullptr;
    l_uint32* rows = pixGetData(picture.get());
    const int wpl = pixGetWpl(picture.get());
    for (int y = 0; y < height; ++y) {
      const uint32_t* source = Row(image, y);
      l_uint32* target = rows + static_cast<ptrdiff_t>(y) * wpl;
      if (depth == 8) {
        target[wpl - 1] = 0;  // the row's padding bytes
        for (int x = 0; x < width; ++x) SET_DATA_BYTE(target, x, source[x] & 0xff);
      } else {
        for (int x = 0; x < width; ++x)
          composeRGBPixel((source[x] >> 16) & 0xff, (source[x] >> 8) & 0xff, source[x] & 0xff, target + x);
      }
    }
  }
  pixSetResolution(picture.get(), dpi, dpi);
  return picture;
}

}  // namespace

PdfImageFile::PdfImageFile(std::unique_ptr<poppler::document> document, std::string path, std::string password,
                           int mode)
    : ImageFile(mode),
      m_document(std::move(document)),
      m_count(m_document->pages()),
      m_path(std::move(path)),
      m_password(std::move(password)) {}

PdfImageFile::~PdfImageFile() = default;

RECERR PdfImageFile::Open(const std::string& path, int mode, const std::string& password,
                          std::shared_ptr<ImageFile>& file) {
  QuietPoppler();
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path, password, password));
  if (!document) return IMF_READ_ERR;
  if (document->is_locked()) return IMF_PASSWORD_ERR;
  file.reset(new PdfImageFile(std::move(document), path, password, mode));
  return REC_OK;
}

int PdfImageFile::Count() { return m_count; }

RECERR PdfImageFile::Read(int page, int pdfDpi, PixPtr& picture, int& format) {
  if (pdfDpi != m_aheadDpi) m_ahead.clear();
  // Pages before this one are not asked for again in a reading in order.
  m_ahead.erase(m_ahead.begin(), m_ahead.lower_bound(page));
  // Poppler sets up state all its documents share (colour profiles) in the process's first
  // rendering, which is not safe beside another: that one is a tiny one, alone, before any
  // page is rendered.
  static std::once_flag first;
  std::call_once(first, [&] { RenderTiny(*m_document, page); });
  // The pages after this one start before it is rendered here, so the first page of a
  // reading in order is rendered alongside them.
  if (page == m_lastRead + 1) ReadAhead(page, pdfDpi);
  m_lastRead = page;
  Rendered rendered;
  auto found = m_ahead.find(page);
  if (found != m_ahead.end()) {
    rendered = found->second.get();
    m_ahead.erase(found);
  } else {
    rendered = Render(*m_document, page, pdfDpi);
  }
  if (rendered.rc != REC_OK) return rendered.rc;
  picture = std::move(rendered.picture);
  format = FF_PDF_GOOD;
  return REC_OK;
}

void PdfImageFile::ReadAhead(int page, int pdfDpi) {
  const int threads = RecognizerPool::Threads();
  if (threads < 2) return;
  m_aheadDpi = pdfDpi;
  const int last = std::min({page + kMostAhead, page + threads, m_count - 1});
  for (int next = page + 1; next <= last; ++next) {
    if (m_ahead.count(next)) continue;
    try {
      m_ahead.emplace(next, std::async(std::launch::async, [this, next, pdfDpi] { return RenderAhead(next, pdfDpi); }));
    } catch (const std::system_error&) {  // no thread to be had: the page is rendered when read
      return;
    }
  }
}

PdfImageFile::Rendered PdfImageFile::RenderAhead(int page, int pdfDpi) {
  std::unique_ptr<poppler::document> document;
  {
    std::lock_guard guard(m_spareLock);
    if (!m_spare.empty()) {
      document = std::move(m_spare.back());
      m_spare.pop_back();
    }
  }
  if (!document) document.reset(poppler::document::load_from_file(m_path, m_password, m_password));
  if (!document || document->is_locked()) return Rendered{IMF_READ_ERR, nullptr};  // the file changed meanwhile
  Rendered rendered = Render(*document, page, pdfDpi);
  std::lock_guard guard(m_spareLock);
  m_spare.push_back(std::move(document));
  return rendered;
}

void PdfImageFile::RenderTiny(poppler::document& document, int page) {
  std::unique_ptr<poppler::page> source(document.create_page(page));
  if (!source) return;
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  renderer.render_page(source.get(), 2, 2);
}

PdfImageFile::Rendered PdfImageFile::Render(poppler::document& document, int page, int pdfDpi) {
  std::unique_ptr<poppler::page> source(document.create_page(page));
  if (!source) return Rendered{IMF_READ_ERR, nullptr};
  // The rendered size, checked before any pixel is allocated.
  poppler::rectf box = source->page_rect();
  double w = std::ceil(box.width() * pdfDpi / 72.0), h = std::ceil(box.height() * pdfDpi / 72.0);
  poppler::page::orientation_enum turn = source->orientation();
  if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(w, h);
  RECERR rc = ImageCodec::CheckLoadSize(static_cast<int64_t>(w), static_cast<int64_t>(h), pdfDpi, pdfDpi);
  if (rc != REC_OK) return Rendered{rc, nullptr};
  poppler::page_renderer renderer;
  // Text is smoothed, pictures and drawings are not: a scanned page stays black and white.
  renderer.set_render_hints(poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  poppler::image image = renderer.render_page(source.get(), pdfDpi, pdfDpi);
  if (!image.is_valid() || image.format() != poppler::image::format_argb32) return Rendered{IMF_READ_ERR, nullptr};
  Rendered rendered;
  rendered.picture = FromArgb(image, pdfDpi);
  if (!rendered.picture) rendered.rc = MEM_ALLOCATION_ERR;
  return rendered;
}

}  // namespace quenbase
