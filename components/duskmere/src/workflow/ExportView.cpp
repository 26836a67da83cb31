#include "ExportView.h"

#include <leptonica/allheaders.h>

#include <cstring>

#include "Quenbase.h"
#include "QuenbaseRecognition.h"

namespace duskmere::workflow {
namespace {

int32_t Twips(LONG pixels, LONG dpi) {
  return dpi > 0 ? static_cast<int32_t>((static_cast<int64_t>(pixels) * 1440 + dpi / 2) / dpi) : pixels;
}

HRESULT PageImage(int session, HIMG image, writers::PageView& page) {
  IMG_INFO info{};
  RECERR rc = kRecGetImgInfo(session, image, quenbase::II_CURRENT, &info);
  if (rc < 0) return rc;
  page.width = info.Width;
  page.height = info.Height;
  page.xDpi = info.DPIX;
  page.yDpi = info.DPIY;
  void* block = nullptr;
  size_t size = 0;
  rc = kRecEncodeImgM(session, image, quenbase::II_CURRENT, &block, &size);
  if (rc < 0) return rc;
  page.image = pixReadMem(static_cast<const l_uint8*>(block), size);
  kRecFree(block);
  return page.image ? S_OK : E_FAIL;
}

}  // namespace

ExportView::~ExportView() {
  for (writers::PageView& page : m_view.pages)
    if (page.image) pixDestroy(&page.image);
}

HRESULT ExportView::AddPage(int session, DM::IDMPage* hubPage) {
  DM::IP<DM::IDMKernelPage> kernel;
  DM::HENGINEPAGE handle = nullptr;
  HRESULT hr = hubPage->GetKernelPage(&kernel);
  if (SUCCEEDED(hr) && kernel) hr = kernel->GetHPage(&handle);
  if (FAILED(hr)) return hr;
  writers::PageView& page = m_view.pages.emplace_back();
  if (!handle) return S_OK;  // a page without image writes as an empty page
  HIMG image = static_cast<HIMG>(handle);
  hr = PageImage(session, image, page);
  if (FAILED(hr)) return hr;

  REC_ZONE* zones = nullptr;
  int zoneCount = 0;
  if (kRecGetOCRZones(image, &zones, &zoneCount) >= 0) {
    for (int i = 0; i < zoneCount; ++i) {
      writers::ZoneView& zone = page.zones.emplace_back();
      zone.type = static_cast<uint32_t>(zones[i].type);
      zone.rect = {Twips(zones[i].box.left, page.xDpi), Twips(zones[i].box.top, page.yDpi),
                   Twips(zones[i].box.right, page.xDpi), Twips(zones[i].box.bottom, page.yDpi)};
    }
    kRecFree(zones);
  }
  REC_LETTERITEM* letters = nullptr;
  int letterCount = 0;
  LPWSTR text = nullptr;
  int length = 0;
  if (kRecGetLetters(image, &letters, &letterCount) < 0) return S_OK;
  if (kRecGetLetterTexts(image, &text, &length) >= 0 && text) {
    m_texts.push_back(std::make_unique<std::u16string>(text, static_cast<size_t>(length)));
    kRecFree(text);
  }
  const std::u16string* guesses = m_texts.empty() ? nullptr : m_texts.back().get();
  for (int i = 0; i < letterCount; ++i) {
    const REC_LETTERITEM& item = letters[i];
    writers::LetterView& letter = page.letters.emplace_back();
    static_assert(sizeof(letter.info) == sizeof(item.info));
    std::memcpy(static_cast<void*>(&letter.info), &item.info, sizeof(item.info));
    letter.zone = item.zone < zoneCount ? item.zone : -1;
    if (guesses && item.guessFirst >= 0 && item.guessCount > 0 &&
        static_cast<size_t>(item.guessFirst) + static_cast<size_t>(item.guessCount) <= guesses->size())
      letter.guesses = std::u16string_view(*guesses).substr(static_cast<size_t>(item.guessFirst),
                                                            static_cast<size_t>(item.guessCount));
  }
  kRecFree(letters);
  return S_OK;
}

}  // namespace duskmere::workflow
