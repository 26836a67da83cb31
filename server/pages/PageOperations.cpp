// The page's operations: instant workflows of its document for this page alone, single
// operations of the hub page, templates, the background zone under a point, direct text
// output, and copies and moves into other documents.
#include "Page.h"

#include <algorithm>
#include <limits>

#include "Pages.h"
#include "Quenbase.h"
#include "core/FuncTrace.h"
#include "core/TempFile.h"
#include "documents/Document.h"
#include "workflow/WFTempValues.h"

namespace {

// Instant workflow types.
constexpr LONG kRecognizeWorkflow = 5, kExportWorkflow = 7, kPreprocessWorkflow = 8;
// Custom-data kinds of templates.
constexpr LONG kZoneTemplateKind = 2, kFormTemplateKind = 3, kPreprocessTemplateKind = 4;
// The hub's page-list edit of one page given by its index.
constexpr LONG kOnePage = 3;

// ZONETYPE of an engine zone type bit; any other value is WT_IGNORE.
LONG ZoneTypeOf(LONG engineType) {
  // The engine's values are single bits in an order unlike ZONETYPE's, so each is mapped by hand.
  // A combination of bits matches no case: 3, which is 1 and 2 together, ends as 4.
  switch (engineType) {
    case 1: return 3;   // WT_AUTO
    case 2: return 4;   // WT_IGNORE
    case 4: return 2;   // WT_GRAPHIC
    case 8: return 0;   // WT_FLOW
    case 16: return 1;  // WT_TABLE
    case 32: return 5;  // WT_FORM
    case 64: return 6;  // WT_VERTTEXT
    default: return 4;
  }
}

// A value in LONG's range: a client's coordinates may lie far outside the page.
LONG Bounded(double value) {
  // The clamp has to come before the cast, because converting a double outside LONG's range is
  // undefined behaviour.
  return static_cast<LONG>(std::clamp(value, double(std::numeric_limits<LONG>::min()), double(std::numeric_limits<LONG>::max())));
}
// An inch has 1440 twips. 3 pixels at 200 dpi are 21.6 twips; adding 0.5 and truncating gives 22.
// The double constant keeps the product out of LONG arithmetic, where a large coordinate would
// overflow. A resolution of 0 yields 0 instead of a division by zero.
LONG ToTwips(LONG pixels, LONG dpi) { return dpi ? Bounded(pixels * 1440.0 / dpi + 0.5) : 0; }
// The way back: 1080 twips at 200 dpi are 150 pixels. The cast to double comes before the
// multiplication so that the product cannot overflow a LONG.
LONG ToPixels(LONG twips, LONG dpi) { return Bounded(twips * static_cast<double>(dpi) / 1440.0 + 0.5); }

}  // namespace

// The template file: Name itself, or (Embedded exactly VARIANT_TRUE) a private temporary
// file into which the document's custom data item Name of that kind was exported.
HRESULT CKitPage::TemplateFile(BSTR name, VARIANT_BOOL embedded, LONG kind, TempFile& temporary, ATL::CComBSTR& file) {
  file = name ? name : u"";
  // A null Name was replaced by a literal above, so a null string at this point means that the
  // copy could not be allocated.
  if (embedded != VARIANT_TRUE) return file.m_str ? S_OK : E_OUTOFMEMORY;
  ATL::CComPtr<IDocument> document;
  // file receives no more than the path; the file itself belongs to the caller's TempFile object.
  // That object has to stay in scope until the template has been used.
  HRESULT hr = temporary.Create(u"");
  if (SUCCEEDED(hr)) hr = CurrentDocument(document);
  if (SUCCEEDED(hr)) hr = document->CDExport(static_cast<CD_TYPE>(kind), name, ATL::CComBSTR(temporary.Path().c_str()));
  if (SUCCEEDED(hr)) file = temporary.Path().c_str();
  return hr;
}

// ---------------------------------------------------------------------------
// Workflows of the page's document for this page.

HRESULT CKitPage::PageWorkflow(ATL::CComPtr<IWFHandler>& handler, LONG type, bool clear) {
  // Leaves the document's handler with a created workflow that holds this page and has not been
  // started. Callers then set their parameters and call RunPageWorkflow. The page's position is
  // read first, so a page that cannot tell its number leaves the handler untouched.
  LONG index = -1;
  ATL::CComPtr<IDocument> document;
  HRESULT hr = get_PageNumber(&index);
  if (SUCCEEDED(hr)) hr = CurrentDocument(document);
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&handler));
  // Temporary parameters of an earlier workflow are dropped before the new one is created. Callers
  // must therefore set theirs after this method returns, or they would be cleared as well.
  if (SUCCEEDED(hr) && clear) hr = handler->ClearTempParams();
  if (SUCCEEDED(hr)) hr = handler->CreateWF(type, nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = handler->AddPageByIndex(index);
  return hr;
}

// Expects a handler prepared by PageWorkflow. The process info that StartWorkflow hands back is
// released on return, so the HRESULT is all the caller learns.
HRESULT CKitPage::RunPageWorkflow(IWFHandler* handler) {
  ATL::CComPtr<IWFProcInfo> info;
  return handler->StartWorkflow(VARIANT_TRUE, WPM_REAL_MODE, &info);
}

STDMETHODIMP CKitPage::Recognize() {
  TAV_TRACE("KitPage.Recognize", "");
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = PageWorkflow(handler, kRecognizeWorkflow, true);
  // These two values apply to the workflow just created. They come after PageWorkflow, which
  // clears what was set before, and ahead of the start.
  if (SUCCEEDED(hr)) hr = wftemp::SetTemp(handler, u"srcReRec", wftemp::BoolValue(true));
  if (SUCCEEDED(hr)) hr = wftemp::SetTemp(handler, u"sprAutoPR", wftemp::BoolValue(false));
  if (SUCCEEDED(hr)) hr = RunPageWorkflow(handler);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Without a converter, or without a file name, the export runs with no output object.
STDMETHODIMP CKitPage::ConvertResults(BSTR FileName, IConverter* Converter) {
  TAV_TRACE("KitPage.ConvertResults", "FileName=%ws, Converter=0x%x", FileName, Converter);
  ATL::CComPtr<IWFHandler> handler;
  HRESULT hr = PageWorkflow(handler, kExportWorkflow, true);
  // Stays empty unless a converter is given and tells its name; the output step below uses the
  // length as its test for that.
  ATL::CComBSTR converterName;
  if (SUCCEEDED(hr) && Converter) {
    ATL::CComPtr<ISettingManager> settings;
    ATL::CComPtr<IDocument> document;
    hr = CurrentDocument(document);
    if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_ISettingManager, reinterpret_cast<void**>(&settings));
    // The converter's settings go into the document's own setting manager, and this must be done
    // before the workflow starts, since the export takes place in RunPageWorkflow.
    if (SUCCEEDED(hr)) hr = Converter->CopyTo(settings);
    if (SUCCEEDED(hr)) hr = Converter->get_Name(&converterName);
    if (SUCCEEDED(hr)) hr = wftemp::SetTemp(handler, u"sxpUseEngConvs", wftemp::BoolValue(false));
  }
  if (SUCCEEDED(hr) && SysStringLen(FileName) > 0 && converterName.Length() > 0)
    hr = handler->AddWFOutput(FileName, converterName);
  if (SUCCEEDED(hr)) hr = RunPageWorkflow(handler);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::ApplyPreprocessTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitPage.ApplyPreprocessTemplate", "Name=%ws, Embedded=%d", Name, Embedded);
  // Declared in the method's scope so that an exported template still exists while the workflow
  // runs at the end.
  TempFile temporary;
  ATL::CComBSTR file;
  // Fetched ahead of PageWorkflow: if the template cannot be exported, the handler keeps its
  // parameters and no workflow is created.
  HRESULT hr = TemplateFile(Name, Embedded, kPreprocessTemplateKind, temporary, file);
  ATL::CComPtr<IWFHandler> handler;
  if (SUCCEEDED(hr)) hr = PageWorkflow(handler, kPreprocessWorkflow, true);
  if (SUCCEEDED(hr)) hr = wftemp::SetTempText(handler, u"sipFILENAME", file);
  if (SUCCEEDED(hr)) hr = wftemp::SetTemp(handler, u"sipMANUAL", wftemp::BoolValue(false));
  if (SUCCEEDED(hr)) hr = RunPageWorkflow(handler);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Single operations of the hub page.

STDMETHODIMP CKitPage::ImagePreprocess() {
  TAV_TRACE("KitPage.ImagePreprocess", "");
  // Goes straight to the hub page, as do the next three operations: no workflow is created and the
  // handler's temporary parameters play no part.
  const HRESULT hr = m_Page->ImagePreprocess();
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::LocateZones() {
  TAV_TRACE("KitPage.LocateZones", "");
  const HRESULT hr = m_Page->LocateZones();
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::DetectFillingMethod() {
  TAV_TRACE("KitPage.DetectFillingMethod", "");
  const HRESULT hr = m_Page->DetectFillingMethod();
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::CreateFormTemplate() {
  TAV_TRACE("KitPage.CreateFormTemplate", "");
  const HRESULT hr = m_Page->CreateFormTemplate();
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Templates: only exactly VARIANT_TRUE names custom data of the document; any other value
// makes Name a file name.
STDMETHODIMP CKitPage::ApplyZoneTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitPage.ApplyZoneTemplate", "Name=%ws, Embedded=%d", Name, Embedded);
  DM::IP<DM::IDMZones> zones;
  // The zones are fetched before the template, so no temporary file is made for a page that yields
  // no zone list. LoadZoneFile then works on that list directly.
  HRESULT hr = m_Page->GetUserZones(&zones);
  if (SUCCEEDED(hr) && !zones) hr = E_FAIL;
  TempFile temporary;
  ATL::CComBSTR file;
  if (SUCCEEDED(hr)) hr = TemplateFile(Name, Embedded, kZoneTemplateKind, temporary, file);
  if (SUCCEEDED(hr)) hr = zones->LoadZoneFile(file);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::ApplyFormTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitPage.ApplyFormTemplate", "Name=%ws, Embedded=%d", Name, Embedded);
  TempFile temporary;
  ATL::CComBSTR file;
  HRESULT hr = TemplateFile(Name, Embedded, kFormTemplateKind, temporary, file);
  if (SUCCEEDED(hr)) hr = m_Page->ApplyFormTemplate(file);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::SaveFormTemplate(BSTR Name, VARIANT_BOOL Embedded) {
  TAV_TRACE("KitPage.SaveFormTemplate", "Name=%ws, Embedded=%d", Name, Embedded);
  TempFile temporary;
  ATL::CComBSTR file(Name ? Name : u"");
  // The reverse of TemplateFile: the hub page first writes its template into a file, and the
  // document takes that file in afterwards. When not embedded, Name is the target file itself and
  // the import below is skipped.
  HRESULT hr = Embedded == VARIANT_TRUE ? temporary.Create(u"") : S_OK;
  if (SUCCEEDED(hr) && Embedded == VARIANT_TRUE) file = temporary.Path().c_str();
  if (SUCCEEDED(hr)) hr = m_Page->SaveFormTemplate(file);
  if (SUCCEEDED(hr) && Embedded == VARIANT_TRUE) {
    ATL::CComPtr<IDocument> document;
    hr = CurrentDocument(document);
    // Stored under the same kind with which ApplyFormTemplate exports, so a template saved as
    // embedded can be applied again by the same Name.
    if (SUCCEEDED(hr)) hr = document->CDImport(static_cast<CD_TYPE>(kFormTemplateKind), Name, ATL::CComBSTR(file));
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// The background zone under a point, and direct text output.

STDMETHODIMP CKitPage::RecommendUserZone(LONG x, LONG y, TAVRRECT* Rect, LONG* ZoneType) {
  TAV_TRACE("KitPage.RecommendUserZone", "x=%l, y=%l, Rect=0x%x, ZoneType=0x%x", x, y, Rect, ZoneType);
  if (!Rect) TAV_ERROR(": Rect parameter invalid!");
  if (!Rect || !ZoneType) TAV_RETURN(E_POINTER);
  *Rect = TAVRRECT{0, 0, 0, 0};
  *ZoneType = 4;  // WT_IGNORE
  DM::IP<DM::IDMImage> image;
  DM::DMImageInfo info{};
  // The image is needed for its resolution: the client speaks in pixels, while the zone boxes are
  // compared in twips.
  HRESULT hr = m_Page->GetImage(2, &image);
  if (SUCCEEDED(hr) && !image) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = image->GetInfo(&info);
  DM::IP<DM::IDMZones> zones;
  if (SUCCEEDED(hr)) hr = m_Page->GetBackgroundZones(&zones);
  if (SUCCEEDED(hr) && !zones) hr = E_FAIL;
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = zones->GetCount(&count);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // The point is converted once, ahead of the loop. At 300 dpi, x = 300 becomes 1440.
  const LONG px = ToTwips(x, info.dpiX), py = ToTwips(y, info.dpiY);
  // The first zone in list order that holds the point wins, even if later ones overlap it. Without
  // a hit the method succeeds and returns the empty rectangle and WT_IGNORE set at the start.
  for (LONG i = 0; i < count; ++i) {
    DM::IP<DM::IDMZone> zone;
    DM::IP<DM::IDMZoneShape> shape;
    RECT box{};
    hr = zones->GetItem(i, &zone);
    if (SUCCEEDED(hr) && !zone) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = zone->GetShape(&shape);
    if (SUCCEEDED(hr) && !shape) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = shape->GetBoundingRect(&box);
    if (FAILED(hr)) break;
    // Left and top edges belong to the zone, right and bottom edges do not. With one box from 0 to
    // 1440 and the next from 1440 to 2880, a point at 1440 falls into the second alone.
    if (px < box.left || px >= box.right || py < box.top || py >= box.bottom) continue;
    // If the type cannot be read, ZoneType keeps WT_IGNORE. The rectangle is still filled in, and
    // the error is returned after the break.
    LONG type = 2;
    hr = zone->GetType(&type);
    if (SUCCEEDED(hr)) *ZoneType = ZoneTypeOf(type);
    // Width and height are converted from the twip differences, not from the converted edges. At
    // 96 dpi a box from 8 to 22 gives left 1 and Width 1, while its right edge alone would convert
    // to 1, so left plus Width can be a pixel off the converted edge.
    Rect->left = ToPixels(box.left, info.dpiX);
    Rect->top = ToPixels(box.top, info.dpiY);
    Rect->Width = ToPixels(box.right - box.left, info.dpiX);
    Rect->Height = ToPixels(box.bottom - box.top, info.dpiY);
    TAV_NOTE(": <pRect->left = ", Rect->left, "> <pRect->top = ", Rect->top, "> <pRect->width = ", Rect->Width,
             "> <pRect->height = ", Rect->Height, ">");
    break;
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// A private copy of the engine page is recognised in a temporary collection and written out,
// so the page's own state and results stay as they are. Without FindAdditionalZones a page
// with zones is read in its user zones alone.
STDMETHODIMP CKitPage::ConvertToDirectTXT(BSTR FileName, LONG Format) {
  TAV_TRACE("KitPage.ConvertToDirectTXT", "FileName=%ws, Format=%l", FileName, Format);
  // Held until the method returns, so it spans the copying, the recognition and the output.
  ObjectLock lock(this);
  // The format and the page description are set in this collection and not in the session. -1
  // means that none could be made, and then there is nothing to clean up yet.
  const int settings = kRecCreateSettingsCollection(CurrentSession());
  if (settings == -1) {
    TAV_FAILED(E_OUTOFMEMORY);
    TAV_RETURN(E_OUTOFMEMORY);
  }
  HPAGE handle = nullptr, copy = nullptr;
  LONG state = 0;
  // The kernel page is prepared before EngineHandle asks for the handle that is duplicated below.
  HRESULT hr = m_Page->PrepareKernelPage();
  if (SUCCEEDED(hr)) hr = EngineHandle(handle);
  if (SUCCEEDED(hr)) hr = m_Page->GetState(&state);
  if (SUCCEEDED(hr)) hr = kRecDuplicateImg(settings, handle, &copy);
  if (SUCCEEDED(hr) && !(state & PS_FAZ) && (state & PS_HAS_ZONES))
    hr = kRecSetPageDescription(settings, quenbase::kDescriptionZonesOnly);
  if (SUCCEEDED(hr)) hr = kRecRecognizeW(settings, copy, nullptr);
  if (SUCCEEDED(hr)) hr = kRecSetDTXTFormat(settings, Format);
  // The call takes an array of pages, hence the address of copy together with a count of 1.
  if (SUCCEEDED(hr)) hr = kRecConvert2DTXTW(settings, &copy, 1, FileName);
  // Reached on every path after the collection was made. The copy is freed before the collection
  // it was created in, and the page's own handle is left alone.
  if (copy) kRecFreeImg(copy);
  kRecDeleteSettingsCollection(settings);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// ---------------------------------------------------------------------------
// Copies and moves into another document.

HRESULT CKitPage::ListEdit(const CFuncTrace& _tavTrace, IDocument* Document, VARIANT PageIndex, bool move) {
  if (!Document) {
    TAV_ERROR(": Document parameter is invalid!");
    return E_INVALIDARG;
  }
  // An omitted PageIndex leaves -1, the same value that the pages collection passes as its default
  // target position.
  LONG position = -1;
  if (!wftemp::Missing(PageIndex)) {
    VARIANT local;
    VariantInit(&local);
    // Converted into a local, so the caller's variant is not changed. A VT_I4 result owns no
    // memory and needs no VariantClear.
    HRESULT hr = VariantChangeType(&local, &PageIndex, 0, VT_I4);
    if (FAILED(hr)) return hr;
    position = local.lVal;
  }
  DM::IP<DM::IDMPages> target, source;
  ATL::CComPtr<IDocument> current;
  // target is the list of the given document and source the list of the document this page is in;
  // own is the page's position in source.
  HRESULT hr = CPages::GetPages(Document, target);
  LONG own = -1;
  if (SUCCEEDED(hr)) hr = CurrentDocument(current);
  if (SUCCEEDED(hr)) hr = CPages::GetPages(current, source);
  if (SUCCEEDED(hr)) hr = get_PageNumber(&own);
  // A copy changes the target alone, so only that document must be free of a running workflow. A
  // move also takes the page out of its present document, so that one is asked too.
  if (SUCCEEDED(hr)) hr = CPages::GetWorkflowAccess(Document);
  if (SUCCEEDED(hr) && move) hr = CPages::GetWorkflowAccess(current);
  // Both calls are made on the source list. The target position comes before the source position:
  // page 4 put at position 0 passes 0, then 4.
  if (SUCCEEDED(hr)) hr = move ? source->Move(kOnePage, target, position, own) : source->Copy(kOnePage, target, position, own);
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

STDMETHODIMP CKitPage::CopyPage(IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("KitPage.CopyPage", "Document=0x%x, PageIndex=%i", Document, PageIndex.vt);
  TAV_RETURN(ListEdit(_tavTrace, Document, PageIndex, false));
}

STDMETHODIMP CKitPage::MovePage(IDocument* Document, VARIANT PageIndex) {
  TAV_TRACE("KitPage.MovePage", "Document=0x%x, PageIndex=%i", Document, PageIndex.vt);
  TAV_RETURN(ListEdit(_tavTrace, Document, PageIndex, true));
}
