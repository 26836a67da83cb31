/*
 * Turns the cleaning flags into preprocessing settings on the document, runs them over its pages,
 * and for clean also strips rule lines page by page. TakeOption sets the flags while arguments are
 * read; Apply needs them final and the pages already loaded.
 */
#include "PageCleaning.h"

#include "ComText.h"
#include "atl/atl.h"

namespace ocr {

bool PageCleaning::TakeOption(const std::string& arg) {
  bool* flag = arg == "--deskew" ? &deskew : arg == "--rotate-pages" ? &rotate : arg == "--clean" ? &clean : nullptr;
  if (flag) *flag = true;
  return flag != nullptr;
}

HRESULT PageCleaning::Apply(IDocument* document) const {
  if (!Any()) return S_OK;
  // Settings not asked for are switched off explicitly, so what the document held before has no
  // effect.
  HRESULT hr = document->put_Rotation(rotate ? ROT_AUTO : ROT_NO);
  if (SUCCEEDED(hr)) hr = document->put_Deskew(deskew ? DSK_AUTO : DSK_NO);
  if (SUCCEEDED(hr)) hr = document->put_DespeckleMode(clean ? VARIANT_TRUE : VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = document->ImagePreprocess(MissingArgument());
  if (FAILED(hr) || !clean) return hr;
  // Rule lines go from what the recogniser reads; the page image keeps them.
  ATL::CComPtr<IPages> pages;
  LONG count = 0;
  hr = document->get_Pages(&pages);
  if (SUCCEEDED(hr)) hr = pages->get_Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    ATL::CComPtr<IPage> page;
    ATL::CComPtr<IDispatch> lines;
    hr = pages->get_Item(i, &page);
    if (SUCCEEDED(hr)) hr = page->RemoveLines(&lines);
  }
  return hr;
}

}  // namespace ocr
