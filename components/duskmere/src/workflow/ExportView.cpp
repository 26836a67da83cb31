/*
 * Copies hub pages into a DocumentView that converters can read without touching the hub again.
 * For each page AddPage takes the image data through PageImage, the zones through AddZone, then
 * the search marks and the letters, in that order, because letters refer to zones and cells by
 * their index in the view. The view holds raw pictures and string views, so the ExportView that
 * owns both must outlive its readers.
 */
#include "ExportView.h"

#include <leptonica/allheaders.h>

#include "../EnginePicture.h"
#include "../Page.h"
#include "../PageResults.h"
#include "ExportMarks.h"
#include "Quenbase.h"

namespace duskmere::workflow {
namespace {

HRESULT PageImage(int session, HIMG image, bool withPicture, writers::PageView& page) {
  IMG_INFO info{};
  // Only negative engine codes count as failures, and they are passed on unchanged as the HRESULT.
  RECERR rc = kRecGetImgInfo(session, image, quenbase::II_CURRENT, &info);
  if (rc < 0) return rc;
  page.width = info.Width;
  page.height = info.Height;
  page.xDpi = info.DPIX;
  page.yDpi = info.DPIY;
  if (!withPicture) return S_OK;
  PixPtr picture;
  HRESULT hr = EnginePicture(session, image, quenbase::II_CURRENT, picture);
  // The view holds a plain pointer, so ownership leaves the smart pointer here and ends in
  // ~ExportView.
  page.image = picture.release();
  return hr;
}

void AddZone(const ZoneData& zone, writers::PageView& page) {
  writers::ZoneView& view = page.zones.emplace_back();
  view.type = static_cast<uint32_t>(zone.type);
  RECT bounds{};
  {
    // The shape is guarded by its own lock, held just long enough to copy the bounds.
    std::lock_guard guard(zone.shape->lock);
    bounds = zone.shape->region.Bounds();
  }
  view.rect = {bounds.left, bounds.top, bounds.right, bounds.bottom};
  // Cells keep the table's order, since AddPage uses a cell's position in the table as its index
  // in view.cells.
  if (zone.table)
    for (const TableCellData& cell : zone.table->cells) view.cells.push_back({cell.c0, cell.c1, cell.r0, cell.r1});
}

}  // namespace

ExportView::~ExportView() {
  for (writers::PageView& page : m_view.pages)
    if (page.image) pixDestroy(&page.image);
}

HRESULT ExportView::AddPage(int session, DM::IDMPage* hubPage) {
  Page* own = Page::From(hubPage);
  if (!own) return E_INVALIDARG;
  DM::IP<DM::IDMKernelPage> kernel;
  DM::HENGINEPAGE handle = nullptr;
  HRESULT hr = hubPage->GetKernelPage(&kernel);
  if (SUCCEEDED(hr) && kernel) hr = kernel->GetHPage(&handle);
  if (FAILED(hr)) return hr;
  // This reference points into m_view.pages, so nothing may be added to that vector before the
  // call ends.
  writers::PageView& page = m_view.pages.emplace_back();
  // A page without an engine handle is still exported, with its size, resolution and picture left
  // at their defaults.
  if (handle) hr = PageImage(session, static_cast<HIMG>(handle), m_withImages, page);
  if (FAILED(hr)) return hr;
  auto texts = std::make_unique<std::u16string>();
  std::vector<std::pair<size_t, size_t>> spans;  // each letter's guesses in texts
  const std::vector<SearchMark> marks = ExportMarks::Of(*own);
  hr = own->ReadResults([&](PageResults& results) {
    for (const ZoneData& zone : results.zones[0]) AddZone(zone, page);
    const std::vector<bool> dropped = ExportMarks::Apply(marks, results.letters, page);
    for (size_t i = 0; i < results.letters.size(); ++i) {
      // A dropped letter gets neither a view nor a span, so spans[i] belongs to page.letters[i]
      // and not to results.letters[i]. With guesses of 1, 2 and 3 characters and the second letter
      // dropped, the spans are {0,1} and {1,3}.
      if (dropped[i]) continue;
      const LetterData& letter = results.letters[i];
      writers::LetterView& view = page.letters.emplace_back();
      const DM::DMLetterInfo& info = letter.info;
      view.info = {info.left, info.top, info.width, info.height, info.base, info.code, info.confidence,
                   info.fontSize, static_cast<uint32_t>(info.fontBits), static_cast<uint32_t>(info.dataBits),
                   info.language, info.language2, static_cast<uint32_t>(info.foreColor),
                   static_cast<uint32_t>(info.backColor)};
      // A zone index outside the copied zones becomes -1, meaning no zone.
      view.zone = letter.zone >= 0 && static_cast<size_t>(letter.zone) < page.zones.size() ? letter.zone : -1;
      if (view.zone >= 0 && letter.cell >= 0 && results.zones[0][static_cast<size_t>(view.zone)].table) {
        const auto& cells = results.zones[0][static_cast<size_t>(view.zone)].table->cells;
        // The letter names its cell by id while the view wants the cell's index, hence the search.
        for (size_t c = 0; c < cells.size(); ++c)
          if (cells[c].id == letter.cell) view.cell = static_cast<int32_t>(c);
      }
      spans.emplace_back(texts->size(), letter.guesses.size());
      texts->append(letter.guesses);
    }
    return S_OK;
  });
  // The string views are cut only now, because each append above may move the string's buffer.
  for (size_t i = 0; i < spans.size(); ++i)
    page.letters[i].guesses = std::u16string_view(*texts).substr(spans[i].first, spans[i].second);
  // Moving the unique_ptr leaves the string object where it is, so the views stay valid even as
  // m_texts grows.
  m_texts.push_back(std::move(texts));
  return hr;
}

}  // namespace duskmere::workflow
