#include "DocumentJob.h"

#include "ComText.h"
#include "atl/atl.h"

namespace ocr {

namespace {

// An omitted optional argument: all loaded pages.
VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

}  // namespace

JobResult DocumentJob::Run(const std::string& input, const std::string& target) const {
  JobResult result;
  ATL::CComPtr<IDocuments> documents;
  ATL::CComPtr<IDocument> document;
  ATL::CComPtr<IPage> first;
  const char* step = "the document cannot be made";
  HRESULT hr = m_engine->get_Documents(&documents);
  if (SUCCEEDED(hr)) hr = documents->Add(&document);
  // White-on-black headings and bands are read as the rest of the page.
  if (SUCCEEDED(hr)) hr = document->put_Inversion(INV_AUTO);
  if (SUCCEEDED(hr)) hr = document->put_OCRThreadCount(m_threads);
  if (SUCCEEDED(hr)) {
    step = "the file cannot be loaded";
    Bstr name(input);
    hr = document->LoadImage(name.get(), -1, -1, &first);
  }
  if (SUCCEEDED(hr) && m_cleaning.Any()) {
    step = "the pages cannot be cleaned";
    hr = m_cleaning.Apply(document);
  }
  if (SUCCEEDED(hr)) {
    step = "the pages cannot be recognised";
    hr = document->Recognize(Missing());
  }
  if (SUCCEEDED(hr)) {
    step = "the output cannot be written";
    Bstr file(target);
    hr = document->ConvertResults(file.get(), m_converter, Missing());
  }
  if (FAILED(hr)) result.error = std::string(step) + ": " + ErrorText(hr);
  ATL::CComPtr<IPages> pages;
  if (document && SUCCEEDED(document->get_Pages(&pages))) pages->get_Count(&result.pages);
  if (document) {
    ATL::CComVariant item(static_cast<IDispatch*>(document.p));
    documents->Remove(item);
  }
  result.ok = SUCCEEDED(hr);
  return result;
}

}  // namespace ocr
