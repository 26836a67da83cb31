#include "RecognizerWarmUp.h"

#include "ComText.h"

namespace ocr {

namespace {

// A black-and-white page, so nothing is thresholded: 32 pixels a side, rows of one word.
constexpr LONG kBlankSide = 32;
constexpr ULONG kBlankBytes = kBlankSide / 8 * kBlankSide;

// A small empty page held by the engine.
HRESULT MakeBlank(IEngine* engine, IMemoryBitmap** blank) {
  ATL::CComPtr<IDispatch> collection;
  ATL::CComPtr<IMemoryBitmaps> bitmaps;
  ATL::CComPtr<IImageInfo> info;
  HRESULT hr = engine->get_MemoryBitmaps(&collection);
  if (SUCCEEDED(hr)) hr = collection.QueryInterface(&bitmaps);
  if (SUCCEEDED(hr)) hr = info.CoCreateInstance(CLSID_ImageInfo, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = info->put_Width(kBlankSide);
  if (SUCCEEDED(hr)) hr = info->put_Height(kBlankSide);
  if (SUCCEEDED(hr)) hr = info->put_BitsPerPixel(1);
  if (SUCCEEDED(hr)) hr = info->put_DPIX(300);
  if (SUCCEEDED(hr)) hr = info->put_DPIY(300);
  if (FAILED(hr)) return hr;
  ATL::CComVariant pixels;
  pixels.vt = VT_ARRAY | VT_UI1;
  pixels.parray = SafeArrayCreateVector(VT_UI1, 0, kBlankBytes);  // zeroed
  if (!pixels.parray) return E_OUTOFMEMORY;
  return bitmaps->Add(info, pixels, MissingArgument(), blank);
}

}  // namespace

RecognizerWarmUp::RecognizerWarmUp(IEngine* engine, const DocumentJob& job, size_t count)
    : m_engine(engine), m_job(job) {
  if (count > 0) m_thread = std::thread([this, count] { Start(count); });
}

RecognizerWarmUp::~RecognizerWarmUp() {
  if (m_thread.joinable()) m_thread.join();
}

void RecognizerWarmUp::Start(size_t count) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    ATL::CComPtr<IMemoryBitmap> blank;
    ATL::CComPtr<IDocuments> documents;
    ATL::CComPtr<IDocument> document;
    std::string refused;
    HRESULT hr = MakeBlank(m_engine, &blank);
    if (SUCCEEDED(hr)) hr = m_engine->get_Documents(&documents);
    if (SUCCEEDED(hr)) hr = m_job.NewDocument(documents, &document, refused);
    // A recogniser starts for each page; no text is read on them.
    if (SUCCEEDED(hr)) hr = document->put_DefaultFillingMethod(FM_NO_OCR);
    for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
      ATL::CComPtr<IPage> page;
      hr = document->LoadBitmap(blank, -1, &page);
    }
    // The pages are recognised at once, up to the batch's recognition threads.
    if (SUCCEEDED(hr)) hr = document->Recognize(MissingArgument());
    if (document) documents->Remove(ATL::CComVariant(static_cast<IDispatch*>(document.p)));
  }
  CoUninitialize();
}

}  // namespace ocr
