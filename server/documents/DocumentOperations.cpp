// The document's operations that load, save, recognise and convert, each run as an instant
// workflow of the document's workflow handler, and the operations of the same family that
// work on the hub document or the engine directly.
#include "Document.h"
#include "DocumentOperation.h"
#include "DocumentRecognitionMark.h"

#include "Quenbase.h"
#include "core/FuncTrace.h"
#include "pages/ImageInfo.h"
#include "pages/MemoryBitmap.h"
#include "workflow/WFTempValues.h"

namespace {

// LoadBitmap folds each negative InsertPos into this value, so -1 and -7 both reach InsertImage as
// -1.
constexpr LONG kAfterLastPage = -1;

// The colour-format code of a thumbnail record for an image's bits per pixel.
LONG ThumbnailColorFormat(WORD bitsPerPixel) {
  // Depths without a case of their own, such as 16 or 32, share the default code; 24 is listed
  // apart because its code differs from that default.
  switch (bitsPerPixel) {
    case 1:
      return 0x301;
    case 4:
      return 0x802;
    case 8:
      return 0x1002;
    case 24:
      return 0x3103;
    default:
      return 0x3003;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Operations on the hub document itself.

STDMETHODIMP CKitDocument::ClearModified() {
  TAV_TRACE("KitDocument.ClearModified", "");
  DM::IP<DM::IDMDocument> document = HubDocument();
  // Without a hub document the call fails with E_FAIL instead of going through a null pointer.
  // Save relies on this result too, since it ends by calling this method.
  const HRESULT hr = document ? document->SetModified(0) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Goes straight to the hub document: no workflow is created, the operation lock is not taken here,
// and the modified flag is left alone.
STDMETHODIMP CKitDocument::CleanBuffers() {
  TAV_TRACE("KitDocument.CleanBuffers", "");
  DM::IP<DM::IDMDocument> document = HubDocument();
  const HRESULT hr = document ? document->CleanBuffers() : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::SetThumbnailImgInfo(IImageInfo* Info, OLE_COLOR Color) {
  TAV_TRACE("KitDocument.SetThumbnailImgInfo", "pInfo=0x%x, Color=%l", Info, Color);
  IMG_INFO record = {};
  HRESULT hr = GetImgInfo(Info, &record);
  DM::IP<DM::IDMDocument> document = HubDocument();
  // A failure of GetImgInfo is kept; E_FAIL is reported only when the description was read but
  // there is no hub document.
  if (SUCCEEDED(hr) && !document) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    // The hub gets the size, resolution and row length as they stand, but the bit depth only as a
    // format code. A 24-bit image is passed as 0x3103, for example.
    const DM::DMThumbInfo thumbnail = {record.Width, record.Height, record.DPIX, record.DPIY, record.BytesPerLine,
                                       ThumbnailColorFormat(record.BitsPerPixel)};
    hr = document->SetThumbnailImgInfo(&thumbnail, Color);
  }
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecSetThumbnailImgInfo failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  // Reached only after the hub accepted the record, so document cannot be null here and a refused
  // thumbnail does not mark the document modified.
  TAV_RETURN(document->SetModified(1));
}

// The pixels are checked against their description before the engine reads them: a byte
// array of exactly Height x BytesPerLine bytes (a row long enough for its pixels), and a
// palette of 0 or 768 bytes (CMemoryBitmap::LoadImgFromMemoryBitmap).
HRESULT CKitDocument::LoadBitmapPage(IMemoryBitmap* bitmap, LONG position, IPage** page) {
  // Takes no lock and does not set the modified flag; LoadBitmap, its caller, does both.
  DM::IP<DM::IDMDocument> document = HubDocument();
  DM::IP<DM::IDMPages> hubPages;
  HRESULT hr = document ? document->GetPages(&hubPages) : E_FAIL;
  ATL::CComPtr<IPages> pages;
  if (SUCCEEDED(hr)) hr = QueryInterface(IID_IPages, reinterpret_cast<void**>(&pages));
  HIMG image = nullptr;
  // The image is created after the hub's page list and the document's own IPages have been
  // obtained. The early return below releases no image, so a step that can fail should not be put
  // between this call and InsertImage.
  if (SUCCEEDED(hr)) hr = CMemoryBitmap::LoadImgFromMemoryBitmap(m_SessionID, bitmap, &image);
  if (FAILED(hr)) return hr;
  // From here the hub owns the image, also when a later step fails.
  DM::IP<DM::IDMPage> hubPage;
  DM::IP<IUnknown> second;
  hr = hubPages->InsertImage(position, image, &hubPage, &second);
  // A success that delivers no page is turned into a failure, because the next step calls through
  // hubPage.
  if (SUCCEEDED(hr) && !hubPage) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = hubPage->AfterInsert();
  // The requested position cannot serve as the index, since it may be -1. The inserted page is
  // asked where it ended up, and that index fetches the IPage handed to the caller.
  LONG index = -1;
  if (SUCCEEDED(hr)) hr = hubPage->GetIndex(&index);
  if (SUCCEEDED(hr)) hr = pages->get_Item(index, page);
  return hr;
}

// Inserts through the hub directly, not through a workflow. The arguments are checked first, then
// the page is inserted, and the modified flag is set only once the insertion has succeeded.
STDMETHODIMP CKitDocument::LoadBitmap(IMemoryBitmap* Bitmap, LONG InsertPos, IPage** Page) {
  TAV_TRACE("KitDocument.LoadBitmap", "pBitmap=0x%x, Page=%l, ppPage=0x%x", Bitmap, InsertPos, Page);
  const Operation operation(this);
  if (!Bitmap) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  // Checked first: a page inserted before a failing out pointer would stay in the document.
  if (!Page) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Page = nullptr;
  // Zero and above pass unchanged, so 3 stays 3, while -5 becomes -1.
  HRESULT hr = LoadBitmapPage(Bitmap, InsertPos >= 0 ? InsertPos : kAfterLastPage, Page);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  DM::IP<DM::IDMDocument> document = HubDocument();
  hr = document ? document->SetModified(1) : E_FAIL;
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Operations run as instant workflows of the document's workflow handler.

namespace {

// Workflow types of the operations.
constexpr LONG kLoadImage = 1, kScanImage = 2, kLoadDocument = 3, kSaveDocument = 4, kRecognize = 5, kExport = 7,
               kProcessPages = 10;
// New-page positions of a load or scan.
constexpr LONG kNewPageAfterLast = 0, kNewPageBeforeFirst = 3, kNewPageAt = 4;

using wftemp::BoolValue;
using wftemp::LongValue;
using wftemp::Missing;
using wftemp::kRunUnrecognized;
using wftemp::PageFilter;
using wftemp::RunPageOf;
using wftemp::SetTemp;

}  // namespace


// The handler is reached through the document's own QueryInterface. The SetCr helpers ask for it
// again instead of receiving it, so each request must lead to the same temporary parameters, or
// their values would miss the workflow being prepared.
HRESULT CKitDocument::Handler(ATL::CComPtr<IWFHandler>& handler) {
  return QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&handler));
}

// Clearing comes before creation so that parameters of an earlier run do not carry over. With
// clear set, anything stored by SetTemp before this call is lost, so callers set their parameters
// afterwards.
HRESULT CKitDocument::NewWorkflow(ATL::CComPtr<IWFHandler>& handler, LONG type, bool clear) {
  HRESULT hr = Handler(handler);
  if (SUCCEEDED(hr) && clear) hr = handler->ClearTempParams();
  if (SUCCEEDED(hr)) hr = handler->CreateWF(type, nullptr, nullptr);
  return hr;
}

// info must come in empty, as it is filled through the smart pointer's address. RunLoad counts the
// pages as soon as this returns, so it depends on the run being finished by then.
HRESULT CKitDocument::RunWorkflow(IWFHandler* handler, ATL::CComPtr<IWFProcInfo>& info) {
  return handler->StartWorkflow(VARIANT_TRUE, WPM_REAL_MODE, &info);
}

// Translates an insert position into a mode and, where needed, an index: -1 gives mode 0, 0 gives
// mode 3, and 5 gives mode 4 with index 5. Call it after NewWorkflow, whose clearing would erase
// these values.
HRESULT CKitDocument::SetCrPageInsertion(LONG insertPos) {
  TAV_TRACE("KitDocument.SetCrPageInsertion", "lInserPos=%i", insertPos);
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = Handler(handler);
  const LONG mode = insertPos == -1 ? kNewPageAfterLast : insertPos == 0 ? kNewPageBeforeFirst : kNewPageAt;
  // The helper is not told whether LoadImage or ScanImage called it, so the mode is stored under
  // both names.
  if (SUCCEEDED(hr)) hr = SetTemp(handler, u"sliNewPgP", LongValue(mode));
  if (SUCCEEDED(hr)) hr = SetTemp(handler, u"sscNEWPGP", LongValue(mode));
  // The index is written only for mode 4. In the other modes none is left from an earlier run,
  // because both callers clear the parameters first.
  if (SUCCEEDED(hr) && mode == kNewPageAt) hr = SetTemp(handler, u"sliNewPgI", LongValue(insertPos));
  if (SUCCEEDED(hr) && mode == kNewPageAt) hr = SetTemp(handler, u"sccNewPgI", LongValue(insertPos));
  TAV_RETURN(hr);
}

// Turns the page selection into two state masks, those a page must have and those it must not, and
// gives them to the handler. It then copies two document settings into the run's temporary
// parameters.
HRESULT CKitDocument::SetCrRecParams(const VARIANT& pages) {
  TAV_TRACE("KitDocument.SetCrRecParams", "vPages=%i", pages.vt);
  LONG set = 0, notSet = 0;
  PageFilter(pages, set, notSet);
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = Handler(handler);
  if (SUCCEEDED(hr)) hr = handler->AddPagesByState(set, notSet);
  // Both settings are read before either parameter is written, so a getter that fails leaves
  // neither of them set.
  VARIANT_BOOL headerFooter = VARIANT_FALSE, hyperlinks = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = get_LookForHeaderFooter(&headerFooter);
  if (SUCCEEDED(hr)) hr = get_LookForHyperlinks(&hyperlinks);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // Only VARIANT_TRUE, which is -1, counts as on; a getter that answered 1 would be taken as off.
  hr = SetTemp(handler, u"srcLHdFt", BoolValue(headerFooter == VARIANT_TRUE));
  if (SUCCEEDED(hr)) hr = SetTemp(handler, u"srcLHypL", BoolValue(hyperlinks == VARIANT_TRUE));
  TAV_RETURN(hr);
}

// Prepares the page selection, the converter and the output of an export, in that order.
// ConvertResults and ProcessPages both call it once their workflow has been created.
HRESULT CKitDocument::SetCrExportParams(const VARIANT& pages, BSTR fileName, IConverter* converter) {
  TAV_TRACE("KitDocument.SetCrExportParams", "vPages=%i, FileName=%ws, LPICONVERTER=0x%x", pages.vt, fileName,
            converter);
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = Handler(handler);
  // An empty variant adds no selection. ProcessPages depends on this: SetCrRecParams has already
  // added its pages, and they are not added a second time here.
  if (SUCCEEDED(hr) && pages.vt != VT_EMPTY) {
    LONG set = 0, notSet = 0;
    PageFilter(pages, set, notSet);
    hr = handler->AddPagesByState(set, notSet);
  }
  ATL::CComBSTR converterName;
  // The converter's settings are copied into the document's before the run starts. Its name is
  // read only after that copy succeeded, and the output added below needs that name.
  if (SUCCEEDED(hr) && converter) {
    ATL::CComPtr<ISettingManager> settings;
    hr = QueryInterface(IID_ISettingManager, reinterpret_cast<void**>(&settings));
    if (SUCCEEDED(hr)) hr = converter->CopyTo(settings);
    if (SUCCEEDED(hr)) hr = converter->get_Name(&converterName);
    if (SUCCEEDED(hr)) hr = SetTemp(handler, u"sxpUseEngConvs", BoolValue(false));
  }
  // Without a converter no output is added, whatever the file name.
  if (SUCCEEDED(hr) && SysStringLen(fileName) > 0 && converterName.Length() > 0)
    hr = handler->AddWFOutput(fileName, converterName);
  TAV_RETURN(hr);
}

// Preprocessing by template is optional: the two parameters are set only when the document's
// setting holds a path.
HRESULT CKitDocument::SetCrPreprocTemp() {
  TAV_TRACE("KitDocument.SetCrPreprocTemp", "");
  ATL::CComBSTR path;
  HRESULT hr = GetSettingString("Tavrelix.Document.PreprocessTemplate", path);
  // A setting that cannot be read counts the same as an empty one, so the load, scan or page run
  // goes on without a template.
  if (FAILED(hr) || path.Length() == 0) TAV_RETURN(S_OK);
  ATL::CComPtr<IWFHandler> handler;
  hr = Handler(handler);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // value owns a separate copy of the path. It goes to SetTemp when the handler was obtained;
  // otherwise SetTemp is never reached and the copy is freed here.
  value.bstrVal = path.Copy();
  if (SUCCEEDED(hr))
    hr = SetTemp(handler, u"sipFILENAME", value);
  else
    VariantClear(&value);
  if (SUCCEEDED(hr)) hr = SetTemp(handler, u"sipMANUAL", BoolValue(true));
  TAV_RETURN(hr);
}

// Looks up the setting's handle by key, then reads its value for this document's session. On
// failure, setting keeps what it held before the call.
HRESULT CKitDocument::GetSettingString(const char* key, ATL::CComBSTR& setting) {
  TAV_TRACE("KitDocument.GetSettingString", "Key=0x%x, Setting=%ws", key, setting.m_str);
  HSETTING handle = 0;
  HRESULT hr = kRecSettingGetHandle(0, key, &handle, nullptr);
  LPCWSTR text = nullptr;
  if (SUCCEEDED(hr)) hr = kRecSettingGetUString(m_SessionID, handle, &text);
  // The engine's text is copied, so the caller does not depend on the engine's pointer. A null
  // text becomes an empty string.
  if (SUCCEEDED(hr)) setting = text ? text : u"";
  TAV_VALUE("Setting", static_cast<const OLECHAR*>(setting.m_str ? setting.m_str : u""));
  TAV_RETURN(hr);
}

// Header and footer detection (bit 2 of "Formatter.df.mode") and hyperlink detection
// ("Formatter.pf.crossrefFind") of the document's settings.
STDMETHODIMP CKitDocument::Open(BSTR DocName) {
  TAV_TRACE("KitDocument.Open", "DocName=%ws", DocName);
  const Operation operation(this);
  // Cleared before the run, so that an error left by an earlier load cannot fail this one; the
  // value is looked at again after the run.
  m_UnreadSettings = S_OK;
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = NewWorkflow(handler, kLoadDocument, true);
  if (SUCCEEDED(hr)) {
    VARIANT input, pageList;
    VariantInit(&input);
    VariantInit(&pageList);
    // input only borrows the caller's string and must not be passed to VariantClear, which would
    // free it.
    input.vt = VT_BSTR;
    input.bstrVal = DocName;  // lent: the handler copies what it keeps
    hr = handler->AddWFInput(input, pageList);
  }
  ATL::CComPtr<IWFProcInfo> info;
  if (SUCCEEDED(hr)) hr = RunWorkflow(handler, info);
  // The pages are loaded; settings stored in the file that cannot be read fail the call,
  // the document keeping the settings it had.
  if (SUCCEEDED(hr) && FAILED(m_UnreadSettings.load())) hr = m_UnreadSettings.exchange(S_OK);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::Save(VARIANT DocName) {
  TAV_TRACE("KitDocument.Save", "DocName=%i", DocName.vt);
  const Operation operation(this);
  ATL::CComBSTR name;
  // Only a plain string names the target. A missing argument, another type or an empty string
  // falls back to the document's own file name.
  if (DocName.vt == VT_BSTR && DocName.bstrVal) name = DocName.bstrVal;
  HRESULT hr = S_OK;
  if (name.Length() == 0) {
    // An empty BSTR can still be an allocation, so it is released before get_FileName writes a new
    // pointer over it.
    name.Empty();
    hr = get_FileName(&name);
  }
  ATL::CComPtr<IWFHandler> handler;
  if (SUCCEEDED(hr)) hr = NewWorkflow(handler, kSaveDocument, true);
  if (SUCCEEDED(hr)) hr = handler->AddWFOutput(name, nullptr);
  ATL::CComPtr<IWFProcInfo> info;
  if (SUCCEEDED(hr)) hr = RunWorkflow(handler, info);
  // The modified flag is cleared only after a successful run, so a failed save does not make the
  // document look saved. If clearing fails, Save reports that error although the run succeeded.
  if (SUCCEEDED(hr)) hr = ClearModified();
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// The workflow comes from LoadWF instead of CreateWF, and the temporary parameters are not cleared
// here, so those already on the handler are still there when the run starts.
STDMETHODIMP CKitDocument::ExecuteWorkflow(BSTR FileName) {
  TAV_TRACE("KitDocument.ExecuteWorkflow", "FileName=%ws", FileName);
  const Operation operation(this);
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = Handler(handler);
  ATL::CComPtr<IWFDescInfo> description;
  if (SUCCEEDED(hr)) hr = handler->LoadWF(FileName, &description);
  ATL::CComPtr<IWFProcInfo> info;
  if (SUCCEEDED(hr)) hr = RunWorkflow(handler, info);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::Recognize(VARIANT Pages) {
  TAV_TRACE("KitDocument.Recognize", "Pages=%i", Pages.vt);
  const Operation operation(this);
  // Declared after operation, so it is destroyed first, while the operation lock is still held.
  const RecognitionMark mark(m_bRecognizing);
  // Pages already recognised are done again only on an explicit request. A missing argument or
  // kRunUnrecognized gives false, while kRunAll or kRunSelected gives true.
  const bool again = !Missing(Pages) && RunPageOf(Pages) != kRunUnrecognized;
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = Handler(handler);
  // NewWorkflow is not used because two parameters must be stored between clearing and creation:
  // clearing later would erase them, and setting them later would leave CreateWF without them.
  if (SUCCEEDED(hr)) hr = handler->ClearTempParams();
  if (SUCCEEDED(hr)) hr = SetTemp(handler, u"srcReRec", BoolValue(again));
  if (SUCCEEDED(hr)) hr = SetTemp(handler, u"sprAutoPR", BoolValue(false));
  if (SUCCEEDED(hr)) hr = handler->CreateWF(kRecognize, nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = SetCrRecParams(Pages);
  if (FAILED(hr)) {
    TAV_ERROR(": function SetTempParam failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  ATL::CComPtr<IWFProcInfo> info;
  hr = RunWorkflow(handler, info);
  if (FAILED(hr)) TAV_ERROR(": function StartWorkflow failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::ConvertResults(BSTR FileName, IConverter* Converter, VARIANT Pages) {
  TAV_TRACE("KitDocument.ConvertResults", "FileName=%ws, pConverter=0x%x, Pages=%i", FileName, Converter, Pages.vt);
  const Operation operation(this);
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = NewWorkflow(handler, kExport, true);
  // Without a converter no output is added, yet the workflow is still started.
  if (SUCCEEDED(hr)) hr = SetCrExportParams(Pages, FileName, Converter);
  ATL::CComPtr<IWFProcInfo> info;
  if (SUCCEEDED(hr)) hr = RunWorkflow(handler, info);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Chains input, preprocessing, recognition and export into one workflow. Creation comes first
// because it clears the parameters that the later steps set; the first step to fail keeps the run
// from starting.
STDMETHODIMP CKitDocument::ProcessPages(VARIANT Images, BSTR OutputFileName, IConverter* Converter) {
  TAV_TRACE("KitDocument.ProcessPages", "Images=%i, FileName=%ws, pConverter=0x%x", Images.vt, OutputFileName,
            Converter);
  const Operation operation(this);
  // One empty variant serves three times: as the input's page list, as the recognition selection,
  // and as the export selection that SetCrExportParams skips.
  VARIANT none;
  VariantInit(&none);
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = NewWorkflow(handler, kProcessPages, true);
  if (SUCCEEDED(hr)) hr = handler->AddWFInput(Images, none);
  if (SUCCEEDED(hr)) hr = SetCrPreprocTemp();
  if (SUCCEEDED(hr)) hr = SetCrRecParams(none);
  if (SUCCEEDED(hr)) hr = SetCrExportParams(none, OutputFileName, Converter);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  ATL::CComPtr<IWFProcInfo> info;
  hr = RunWorkflow(handler, info);
  if (FAILED(hr)) TAV_ERROR(": function CWFHandler::StartWorkflow failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

// The count before and after the run; the first page the run inserted goes to first.
HRESULT CKitDocument::RunLoad(IWFHandler* handler, IPage** first) {
  ATL::CComPtr<IPages> pages;
  LONG before = 0, after = 0;
  // Failing to count does not stop the load. If the page list cannot be had, the run still takes
  // place, but no first page is looked up.
  if (FAILED(QueryInterface(IID_IPages, reinterpret_cast<void**>(&pages))) || FAILED(pages->get_Count(&before)))
    before = 0;
  ATL::CComPtr<IWFProcInfo> info;
  HRESULT hr = RunWorkflow(handler, info);
  if (SUCCEEDED(hr) && pages) hr = pages->get_Count(&after);
  // A run that adds no page succeeds and leaves first as the caller set it.
  if (SUCCEEDED(hr) && after > before) {
    LONG index = -1;
    // The run is asked for the index because the insertion mode decides where pages go. With 3
    // pages before and 5 after, the first new one is at index 3 only if they were appended; put in
    // front, it is at 0.
    hr = info ? info->QueryNewDocPage(0, &index) : E_FAIL;
    if (SUCCEEDED(hr)) hr = pages->get_Item(index, first);
  }
  return hr;
}

STDMETHODIMP CKitDocument::LoadImage(BSTR FileName, LONG InsertPos, LONG IMAGEINDEX, IPage** FirstPage) {
  TAV_TRACE("KitDocument.LoadImage", "FileName=%ws, InserPos=%l, ImageIndex=%l, ppPage=0x%x", FileName, InsertPos,
            IMAGEINDEX, FirstPage);
  const Operation operation(this);
  const RecognitionMark mark(m_bRecognizing);
  // Checked first: the pages would be loaded before a null out pointer failed the call.
  if (!FirstPage) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = NewWorkflow(handler, kLoadImage, true);
  // Both helpers must follow NewWorkflow, which clears the temporary parameters they write.
  if (SUCCEEDED(hr)) hr = SetCrPageInsertion(InsertPos);
  if (SUCCEEDED(hr)) hr = SetCrPreprocTemp();
  if (SUCCEEDED(hr)) {
    VARIANT input, pageList;
    VariantInit(&input);
    input.vt = VT_BSTR;
    input.bstrVal = FileName;  // lent: the handler copies what it keeps
    // The page list carries the one image index asked for; Open leaves the same argument empty.
    pageList = LongValue(IMAGEINDEX);
    hr = handler->AddWFInput(input, pageList);
  }
  if (SUCCEEDED(hr)) hr = RunLoad(handler, FirstPage);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// The scanner's settings are copied into the document's when the scanner gives them; a copy
// that fails leaves the scan to the engine's scanner settings, without an error.
STDMETHODIMP CKitDocument::ScanImage(IScanner* UsedScanner, LONG InsertPos, IPage** FirstPage) {
  TAV_TRACE("KitDocument.ScanImage", "pUsedScanner=0x%x, lInserPos=%l, ppPage=0x%x", UsedScanner, InsertPos,
            FirstPage);
  const Operation operation(this);
  const RecognitionMark mark(m_bRecognizing);
  if (!FirstPage) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = NewWorkflow(handler, kScanImage, true);
  if (SUCCEEDED(hr)) hr = SetCrPageInsertion(InsertPos);
  if (SUCCEEDED(hr)) hr = SetCrPreprocTemp();
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  if (UsedScanner) {
    ATL::CComPtr<ISettingManager> settings;
    ATL::CComBSTR name;
    HRESULT copied = QueryInterface(IID_ISettingManager, reinterpret_cast<void**>(&settings));
    if (SUCCEEDED(copied)) copied = UsedScanner->CopyTo(settings);
    if (SUCCEEDED(copied)) copied = UsedScanner->get_Name(&name);
    // Written only once the settings are copied and the name is known. If either step fails, this
    // parameter is not set and the run goes ahead without it.
    if (SUCCEEDED(copied)) copied = SetTemp(handler, u"sscUseEngScans", BoolValue(false));
    if (SUCCEEDED(copied)) {
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_BSTR;
      // Detach hands the string over to value, so name no longer frees it when the block ends.
      value.bstrVal = name.Detach();
      SetTemp(handler, u"sscSCNAME", value);
    }
  }
  // hr is replaced here, and copied is never merged into it, so only the run itself and the lookup
  // of the first page decide the result.
  hr = RunLoad(handler, FirstPage);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}
