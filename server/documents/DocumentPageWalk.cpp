// The document's operations that run a page operation on a selection of its pages one page
// at a time, on the caller's thread, asking the client between pages whether to go on; and
// the document's statistics.
#include <list>
#include <string>

#include "Document.h"
#include "DocumentOperation.h"
#include "DocumentRecognitionMark.h"
#include "Quenbase.h"
#include "core/FuncTrace.h"
#include "workflow/WFTempValues.h"

namespace {

using wftemp::Missing;

// What SaveImages hands to its page action.
struct SaveImagesContext {
  BSTR fileName = nullptr;
  LONG format = 0;
  bool multiPage = false;
  LONG imageIndex = 2;  // II_CURRENT
  LONG number = 1;
  LONG digits = 4;
  LONG saved = 0;
};

// A 32-bit argument, converted; a missing one takes the default.
HRESULT LongArgument(const VARIANT& value, LONG fallback, LONG& result) {
  result = fallback;
  if (Missing(value)) return S_OK;
  VARIANT local;
  VariantInit(&local);
  HRESULT hr = VariantChangeType(&local, const_cast<VARIANT*>(&value), 0, VT_I4);
  if (SUCCEEDED(hr)) result = local.lVal;
  VariantClear(&local);
  return hr;
}

// The file name of the next page: the caller's name for a multi-page file, else the name
// with the number zero-padded to the digits before its extension. The path's characters are
// copied literally.
BSTR MakeNumberedFileName(const SaveImagesContext& context) {
  if (context.multiPage) return context.fileName ? SysAllocString(context.fileName) : nullptr;
  const std::u16string path(context.fileName ? context.fileName : u"");
  const size_t slash = path.find_last_of(u"\\/");
  const size_t nameStart = slash == std::u16string::npos ? (path.size() >= 2 && path[1] == u':' ? 2 : 0) : slash + 1;
  size_t point = path.rfind(u'.');
  if (point == std::u16string::npos || point < nameStart) point = path.size();
  std::string digits = std::to_string(context.number < 0 ? -static_cast<int64_t>(context.number) : context.number);
  const size_t width = context.digits > 0 ? static_cast<size_t>(context.digits) : 0;
  const size_t signWidth = context.number < 0 ? 1 : 0;
  if (digits.size() + signWidth < width) digits.insert(0, width - digits.size() - signWidth, '0');
  if (context.number < 0) digits.insert(0, 1, '-');
  std::u16string name = path.substr(0, point);
  name.append(digits.begin(), digits.end());
  name += path.substr(point);
  return SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
}

}  // namespace

STDMETHODIMP CKitDocument::get_Statistics(IStatistics** Statistics) {
  TAV_TRACE("KitDocument.get_Statistics", "LPISTATISTICS=0x%x", Statistics);
  TAV_RETURN(QueryInterface(IID_IStatistics, reinterpret_cast<void**>(Statistics)));
}

// The pages are listed before the first is processed, so a page action that changes the
// page list does not change the walk.
HRESULT CKitDocument::WalkPages(const VARIANT* selection, const PageAction& action) {
  TAV_TRACE("KitDocument.ProcessPages", "");
  ATL::CComPtr<IPages> pages;
  HRESULT hr = get_Pages(&pages);
  if (FAILED(hr)) TAV_EXIT(hr);
  LONG runPage = wftemp::kRunAll;
  if (selection && !Missing(*selection)) hr = LongArgument(*selection, wftemp::kRunAll, runPage);
  if (SUCCEEDED(hr) && static_cast<ULONG>(runPage) > static_cast<ULONG>(wftemp::kRunUnrecognized)) {
    TAV_ERROR(": eRunPage parameter is invalid!");
    hr = E_INVALIDARG;
  }
  if (FAILED(hr)) TAV_EXIT(hr);
  LONG count = 0;
  hr = pages->get_Count(&count);
  std::list<ATL::CComPtr<IPage>> chosen;
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    ATL::CComPtr<IPage> page;
    hr = pages->get_Item(i, &page);
    VARIANT_BOOL flag = VARIANT_TRUE;
    if (SUCCEEDED(hr)) {
      switch (runPage) {
        case wftemp::kRunSelected: hr = page->get_Selected(&flag); break;
        case wftemp::kRunActive: hr = page->get_Active(&flag); break;
        case wftemp::kRunRecognized: hr = page->get_Recognized(&flag); break;
        case wftemp::kRunUnrecognized:
          hr = page->get_Recognized(&flag);
          flag = flag == VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
          break;
        default: break;
      }
    }
    if (SUCCEEDED(hr) && flag == VARIANT_TRUE) chosen.push_back(page);
  }
  if (FAILED(hr)) TAV_EXIT(hr);
  bool first = true;
  for (const ATL::CComPtr<IPage>& page : chosen) {
    if (!first && m_bRecognizing.load()) {
      VARIANT_BOOL goOn = VARIANT_TRUE;
      CProxyIDocumentEvents<CKitDocument>::Fire_CanContinue(Face(), m_UniqueID, &goOn);
      CProxyDDocumentEvents<CKitDocument>::Fire_CanContinue(Face(), m_UniqueID, &goOn);
      if (goOn != VARIANT_TRUE) break;
    }
    first = false;
    hr = action(page);
    if (FAILED(hr)) break;
  }
  TAV_EXIT(hr);
}

// The three operations that change pages set the recognition mark for their whole run, and
// mark the document modified when every page chosen was processed or the client stopped.
STDMETHODIMP CKitDocument::ImagePreprocess(VARIANT Pages) {
  TAV_TRACE("KitDocument.ImagePreprocess", "Pages=%i", Pages.vt);
  const Operation operation(this);
  RecognitionMark mark(m_bRecognizing);
  HRESULT hr = WalkPages(&Pages, [](IPage* page) { return page->ImagePreprocess(); });
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  TAV_RETURN(MarkModified(S_OK));
}

STDMETHODIMP CKitDocument::LocateZones(VARIANT Pages) {
  TAV_TRACE("KitDocument.LocateZones", "Pages=%i", Pages.vt);
  const Operation operation(this);
  RecognitionMark mark(m_bRecognizing);
  HRESULT hr = WalkPages(&Pages, [](IPage* page) { return page->LocateZones(); });
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  TAV_RETURN(MarkModified(S_OK));
}

STDMETHODIMP CKitDocument::ApplyFormTemplate(BSTR Name, VARIANT_BOOL Embedded, VARIANT Pages) {
  TAV_TRACE("KitDocument.ApplyFormTemplate", "Name=%ws, Embedded=%i, Pages=%i", Name, Embedded, Pages.vt);
  const Operation operation(this);
  RecognitionMark mark(m_bRecognizing);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  HRESULT hr = WalkPages(&Pages, [&](IPage* page) { return page->ApplyFormTemplate(Name, Embedded); });
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  TAV_RETURN(MarkModified(S_OK));
}

STDMETHODIMP CKitDocument::SaveImages(BSTR FileName, LONG Format, VARIANT MultiPage, VARIANT Range,
                                      VARIANT NumberingBase, VARIANT NumberingDigits, VARIANT IMAGEINDEX) {
  TAV_TRACE("KitDocument.SaveImages",
            "FileName=%ws, eFormat=%i, MultiPage=%i, Range=%i, NumberingBase=%i, NumberingDigits=%i, ImageIndex=%i",
            FileName, Format, MultiPage.vt, Range.vt, NumberingBase.vt, NumberingDigits.vt, IMAGEINDEX.vt);
  const Operation operation(this);
  RecognitionMark mark(m_bRecognizing);
  if (!FileName) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  SaveImagesContext context;
  context.fileName = FileName;
  context.format = Format;
  context.multiPage = MultiPage.vt == VT_BOOL && MultiPage.boolVal == VARIANT_TRUE;
  HRESULT hr = LongArgument(NumberingBase, 1, context.number);
  if (SUCCEEDED(hr)) hr = LongArgument(NumberingDigits, 4, context.digits);
  if (SUCCEEDED(hr)) hr = LongArgument(IMAGEINDEX, 2, context.imageIndex);
  int multipageFormat = 0;
  if (SUCCEEDED(hr)) hr = kRecIsMultipageImgFileFormat(Format, &multipageFormat);
  if (SUCCEEDED(hr)) {
    context.multiPage = context.multiPage && multipageFormat != 0;
    hr = WalkPages(&Range, [&](IPage* page) {
      BSTR name = MakeNumberedFileName(context);
      const VARIANT_BOOL append = context.multiPage && context.saved > 0 ? VARIANT_TRUE : VARIANT_FALSE;
      HRESULT saved = name ? page->SaveImage(name, context.format, context.imageIndex, append) : E_OUTOFMEMORY;
      SysFreeString(name);
      ++context.number;
      ++context.saved;
      return saved;
    });
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}
