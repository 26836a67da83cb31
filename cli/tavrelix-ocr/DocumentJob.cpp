/*
 * Carries one input from a new document to a written output in a chain that shares one HRESULT: a
 * stage runs only while hr is a success, and step holds the wording for a failure there. The page
 * count and the removal at the end happen after failures too, provided a document was made. Run
 * keeps its working state in locals, so several threads can call it on the same job.
 */
#include "DocumentJob.h"

#include "ComText.h"
#include "atl/atl.h"

namespace ocr {

HRESULT DocumentJob::NewDocument(IDocuments* documents, IDocument** document, std::string& refused) const {
  ATL::CComPtr<IDocument> made;
  HRESULT hr = documents->Add(&made);
  // White-on-black headings and bands are read as the rest of the page.
  if (SUCCEEDED(hr)) hr = made->put_Inversion(INV_AUTO);
  if (SUCCEEDED(hr)) hr = made->put_OCRThreadCount(m_threads);
  // The user's settings come last, so --set Inversion or OCRThreadCount replaces the value put
  // above.
  if (SUCCEEDED(hr) && m_settings) hr = ApplyPropertySettings(made, *m_settings, refused);
  *document = made.Detach();
  return hr;
}

JobResult DocumentJob::Run(const std::string& input, const std::string& target) const {
  JobResult result;
  ATL::CComPtr<IDocuments> documents;
  ATL::CComPtr<IDocument> document;
  ATL::CComPtr<IPage> first;
  const char* step = "the document cannot be made";
  std::string refused;
  HRESULT hr = m_engine->get_Documents(&documents);
  if (SUCCEEDED(hr)) hr = NewDocument(documents, &document, refused);
  // A refused setting already has a complete message; filling error here keeps the general step
  // text from replacing it.
  if (FAILED(hr) && !refused.empty()) result.error = refused;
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
    hr = document->Recognize(MissingArgument());
  }
  if (SUCCEEDED(hr)) {
    step = "the output cannot be written";
    Bstr file(target);
    hr = document->ConvertResults(file.get(), m_converter, MissingArgument());
  }
  // The description is fetched before the calls below, which could replace the thread's error
  // information.
  if (FAILED(hr) && result.error.empty()) result.error = std::string(step) + ": " + ErrorText(hr);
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
