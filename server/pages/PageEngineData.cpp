// What recognition and image analysis left on the page's engine page (frames, languages,
// preprocessing, removed lines, drop-out colour weights), the page's statistics, and the
// saving of the page image. The engine page handle is fetched anew on every call.
#include "Page.h"

#include "Quenbase.h"
#include "core/FuncTrace.h"
#include "core/RecordInfo.h"
#include "pages/ImageInfo.h"

namespace {

// {B8717440-B893-427E-ADDE-03E44F002365}, {2A0E36F5-89FE-4BCF-977E-7CB67E0D5A70}
constexpr GUID kFrameRecord = {0xB8717440, 0xB893, 0x427E, {0xAD, 0xDE, 0x03, 0xE4, 0x4F, 0x00, 0x23, 0x65}};
constexpr GUID kPreprocessRecord = {0x2A0E36F5, 0x89FE, 0x4BCF, {0x97, 0x7E, 0x7C, 0xB6, 0x7E, 0x0D, 0x5A, 0x70}};

// Turns the engine's edge coordinates into origin plus size: a box from left 100 to right 350
// becomes left 100 and Width 250. The three border arrays share one index order, 0 left, 1 top, 2
// right, 3 bottom, so a change to one side must use the same index in colour, style and width.
TAVRFRAME FrameOf(const REC_FRAME& engine) {
  TAVRFRAME frame{};
  frame.left = engine.box.left;
  frame.top = engine.box.top;
  frame.Width = engine.box.right - engine.box.left;
  frame.Height = engine.box.bottom - engine.box.top;
  frame.BackColor = static_cast<OLE_COLOR>(engine.backColor);
  frame.leftcolor = static_cast<OLE_COLOR>(engine.borderColor[0]);
  frame.topcolor = static_cast<OLE_COLOR>(engine.borderColor[1]);
  frame.rightcolor = static_cast<OLE_COLOR>(engine.borderColor[2]);
  frame.bottomcolor = static_cast<OLE_COLOR>(engine.borderColor[3]);
  // The cast keeps the low eight bits of each engine style, because the client record stores a
  // style as a single BYTE.
  frame.leftstyle = static_cast<BYTE>(engine.borderStyle[0]);
  frame.topstyle = static_cast<BYTE>(engine.borderStyle[1]);
  frame.rightstyle = static_cast<BYTE>(engine.borderStyle[2]);
  frame.bottomstyle = static_cast<BYTE>(engine.borderStyle[3]);
  frame.leftwidth = engine.borderWidth[0];
  frame.topwidth = engine.borderWidth[1];
  frame.rightwidth = engine.borderWidth[2];
  frame.bottomwidth = engine.borderWidth[3];
  return frame;
}

// Copies the engine's structure field by field into the client's record type. The loop bound of 8
// has to fit both Matrix arrays.
PREPROCINFO PreprocessOf(const REC_PREPROCINFO& engine) {
  PREPROCINFO info{};
  info.Rotation = engine.rotation;
  info.Slope = engine.slope;
  info.Flags = engine.flags;
  for (int i = 0; i < 8; ++i) info.Matrix[i] = engine.matrix[i];
  return info;
}

// A VT_RECORD variant holding a copy of record.
template <class Record>
HRESULT RecordVariant(IDispatch* object, REFGUID guid, const Record& record, VARIANT* out) {
  // The caller must have initialised out: it is written after the last step that can fail, so on
  // an error the caller's VT_EMPTY variant stays valid.
  IRecordInfo* info = nullptr;
  HRESULT hr = GetRecordInfo(object, guid, &info);
  if (FAILED(hr)) return hr;
  // RecordCreateCopy takes a non-const source pointer, so the const argument is first copied into
  // a local.
  Record source = record;
  void* copy = nullptr;
  hr = info->RecordCreateCopy(&source, &copy);
  // A success code without a copy is reported as E_OUTOFMEMORY. On this path no variant has taken
  // over the record info, so its reference is given back here.
  if (FAILED(hr) || !copy) {
    info->Release();
    return FAILED(hr) ? hr : E_OUTOFMEMORY;
  }
  // From here the variant owns both the copy and the record info; the client's VariantClear frees
  // the record and releases the info.
  out->vt = VT_RECORD;
  out->pvRecord = copy;
  out->pRecInfo = info;  // the variant holds the reference
  return S_OK;
}

}  // namespace

// Goes from the hub page through its kernel page to the engine handle. S_OK guarantees a handle
// that is not null, so callers pass it on unchecked. They borrow it: nothing that fetches a handle
// here frees it.
HRESULT CKitPage::EngineHandle(HPAGE& handle) {
  handle = nullptr;
  DM::IP<DM::IDMKernelPage> kernel;
  DM::HENGINEPAGE page = nullptr;
  HRESULT hr = m_Page->GetKernelPage(&kernel);
  // A call that succeeds but yields no object becomes E_FAIL, which keeps the next step from
  // dereferencing an empty pointer.
  if (SUCCEEDED(hr) && !kernel) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = kernel->GetHPage(&page);
  if (SUCCEEDED(hr) && !page) hr = E_FAIL;
  handle = page;
  return hr;
}

// Gives up the references to the statistics and removed-lines objects. Each slot is emptied before
// its Release, so code that runs during the Release finds null instead of an object on its way
// out, and a second call does nothing.
void CKitPage::ReleaseResultChildren() {
  for (IUnknown** child : {&m_pStatistics, &m_pRemovedLines}) {
    IUnknown* held = *child;
    *child = nullptr;
    if (held) held->Release();
  }
}

STDMETHODIMP CKitPage::get_Statistics(IStatistics** Statistics) {
  TAV_TRACE("KitPage.get_Statistics", "Statistics=0x%x", Statistics);
  // The statistics object is reached as a further interface of the page's outer object, so its
  // creation lies behind QueryInterface and not in this getter.
  TAV_RETURN(Self()->QueryInterface(IID_IStatistics, reinterpret_cast<void**>(Statistics)));
}

STDMETHODIMP CKitPage::get_FrameCount(LONG* Count) {
  TAV_TRACE("KitPage.get_FrameCount", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  HPAGE handle = nullptr;
  // The engine fills a local int, and *Count is assigned after the error check, so a failed call
  // leaves the client's variable as it was.
  int count = 0;
  HRESULT hr = EngineHandle(handle);
  if (SUCCEEDED(hr)) hr = kRecGetFrameCount(handle, &count);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Count = count;
  TAV_VALUE("FrameCount", *Count);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::GetFrameInfo(LONG Index, LONG Image, VARIANT* Frame) {
  TAV_TRACE("KitPage.GetFrameInfo", "Index=%l, Image=%l, Frame=0x%x", Index, Image, Frame);
  if (!Frame) {
    TAV_ERROR(": FrameInfo parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  VariantInit(Frame);  // an [out] argument: never read
  HPAGE handle = nullptr;
  REC_FRAME engine{};
  HRESULT hr = EngineHandle(handle);
  // Note the argument order: the image comes second and the frame index last, the reverse of this
  // method's own parameters. If this or the record copy fails, Frame stays VT_EMPTY from the
  // VariantInit above.
  if (SUCCEEDED(hr)) hr = kRecGetFrameInfo(handle, Image, &engine, Index);
  if (SUCCEEDED(hr)) hr = RecordVariant(this, kFrameRecord, FrameOf(engine), Frame);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::get_Language(SAFEARRAY** Languages) {
  TAV_TRACE("KitPage.get_Languages", "Languages=0x%x", Languages);
  if (!Languages) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Languages = nullptr;
  HPAGE handle = nullptr;
  // One entry per language, with the language number as the index. The value 1 marks a language as
  // present; any other value counts as absent.
  int32_t found[quenbase::kLanguageCount] = {};
  HRESULT hr = EngineHandle(handle);
  if (SUCCEEDED(hr)) hr = kRecGetPageLanguages(handle, found);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // The vector's size is fixed when it is created, so the hits are counted first. With 1 at
  // indices 0 and 5, count is 2 and the result is {0, 5}; with no hit the client gets an empty
  // array, not a null one.
  ULONG count = 0;
  for (int32_t entry : found) count += entry == 1 ? 1 : 0;
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, count);
  LONG* values = nullptr;
  // Both a failed creation and a failed lock end as E_OUTOFMEMORY, whatever code the lock
  // returned. An array that exists but could not be locked is destroyed here.
  if (!array || FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&values)))) {
    if (array) SafeArrayDestroy(array);
    TAV_FAILED(E_OUTOFMEMORY);
    TAV_RETURN(E_OUTOFMEMORY);
  }
  // The test must match the one used for counting: a wider test here would write past the end of
  // the array. Since values moves forward with every hit, it no longer points to the first element
  // afterwards.
  for (LONG language = 0; language < quenbase::kLanguageCount; ++language)
    if (found[language] == 1) *values++ = language;
  // Unlocked before it is handed out, since SafeArrayDestroy refuses an array that is still locked
  // and the client could not free it.
  SafeArrayUnaccessData(array);
  *Languages = array;
  TAV_RETURN(S_OK);
}

STDMETHODIMP CKitPage::get_PreprocessInfo(VARIANT* Info) {
  TAV_TRACE("KitPage.get_PreprocessInfo", "Info=0x%x", Info);
  if (!Info) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  VariantInit(Info);  // an [out] argument: never read
  HPAGE handle = nullptr;
  REC_PREPROCINFO engine{};
  HRESULT hr = EngineHandle(handle);
  if (SUCCEEDED(hr)) hr = kRecGetPreprocessInfo(handle, &engine);
  // Same path as GetFrameInfo: engine structure, client record, then a copy owned by the variant.
  // Info stays VT_EMPTY unless this last step succeeds.
  if (SUCCEEDED(hr)) hr = RecordVariant(this, kPreprocessRecord, PreprocessOf(engine), Info);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// The lines are removed first; a null output is noticed by the final query.
// The hub page removes them, so the recognition is dropped and ImageChanged follows.
HRESULT CKitPage::RemoveEngineLines(const RECT* area, IDispatch** RemovedLines) {
  HRESULT hr = m_Page->RemoveLines(area);
  // The removal is not taken back when this query fails, so a failed result does not mean that the
  // page is unchanged.
  if (SUCCEEDED(hr)) hr = Self()->QueryInterface(IID_IRemovedLines, reinterpret_cast<void**>(RemovedLines));
  return hr;
}

STDMETHODIMP CKitPage::RemoveLines(IDispatch** RemovedLines) {
  TAV_TRACE("KitPage.RemoveLines", "RemovedLines=0x%x", RemovedLines);
  const HRESULT hr = RemoveEngineLines(nullptr, RemovedLines);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::SaveImage(BSTR FileName, LONG Format, LONG IMAGEINDEX, VARIANT_BOOL Append) {
  TAV_TRACE("KitPage.SaveImage", "FileName=%ws, Format=%l, ImageIndex=%l, Append=%d", FileName, Format, IMAGEINDEX,
            Append);
  // The whole-image save is the area save with a null rectangle, which keeps opening, writing and
  // cleaning up in one place.
  TAV_RETURN(SaveImageArea(FileName, Format, nullptr, IMAGEINDEX, Append));
}

// Only exactly VARIANT_TRUE appends. A rectangle covering the whole image saves the page
// image itself.
STDMETHODIMP CKitPage::SaveImageArea(BSTR FileName, LONG Format, TAVRRECT* Rect, LONG IMAGEINDEX,
                                     VARIANT_BOOL Append) {
  TAV_TRACE("KitPage.SaveImageArea", "FileName=%ws, Format=%l, Rect=0x%x, ImageIndex=%l, Append=%d", FileName, Format,
            Rect, IMAGEINDEX, Append);
  HPAGE handle = nullptr;
  IMG_INFO info{};
  const LONG session = CurrentSession();
  HRESULT hr = EngineHandle(handle);
  if (SUCCEEDED(hr)) hr = kRecGetImgInfo(session, handle, IMAGEINDEX, &info);
  // area stays null as long as no cut is made, and that null later selects the page's own handle
  // and IMAGEINDEX for the save. GetImgRect fills rect from the request and the image's data, and
  // its false result asks for a cut.
  HIMG area = nullptr;
  RECT rect{};
  if (SUCCEEDED(hr) && !GetImgRect(rect, Rect, info)) hr = kRecCutImgArea(session, handle, IMAGEINDEX, &rect, &area);
  // Opened after the cut, so a bad page, image index or rectangle ends the call before the target
  // file is touched.
  HIMGFILE file = nullptr;
  if (SUCCEEDED(hr)) hr = kRecOpenImgFileW(FileName, &file, quenbase::IMGF_RDWR, Format);
  // The copy of an area holds its picture as its current variant.
  if (SUCCEEDED(hr))
    hr = kRecSaveImgForce(session, file, Format, area ? area : handle, area ? quenbase::II_CURRENT : IMAGEINDEX,
                          Append == VARIANT_TRUE ? 1 : 0);
  // Both handles are released on success and failure alike, with the file closed before the
  // picture written to it goes. Only the cut copy is freed; handle belongs to the page.
  if (file) kRecCloseImgFile(file);
  if (area) kRecFreeImg(area);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitPage::DetectDropoutColorWeights(LONG* WRed, LONG* WGreen, LONG* WBlue, TAVRRECT* Rect,
                                                 LONG CSImgIndex) {
  TAV_TRACE("KitPage.DetectDropoutColorWeights", "WRed=0x%x, WGreen=0x%x, WBlue=0x%x, Rect=0x%x, CSImgIndex=%l", WRed,
            WGreen, WBlue, Rect, CSImgIndex);
  // All three outputs are required, and they are checked before any engine call.
  if (!WRed || !WGreen || !WBlue) {
    TAV_FAILED(E_POINTER);
    TAV_RETURN(E_POINTER);
  }
  HPAGE handle = nullptr;
  IMG_INFO info{};
  const LONG session = CurrentSession();
  HRESULT hr = EngineHandle(handle);
  if (SUCCEEDED(hr)) hr = kRecGetImgInfo(session, handle, CSImgIndex, &info);
  RECT rect{};
  // The return value is ignored on purpose: unlike SaveImageArea, the detection takes the
  // rectangle in either case, so only the filled rect matters.
  if (SUCCEEDED(hr)) GetImgRect(rect, Rect, info);
  // Detected into locals, so the client's three weights are either all written or all left alone.
  int red = 0, green = 0, blue = 0;
  if (SUCCEEDED(hr)) hr = kRecDetectDropoutColorWeights(session, handle, CSImgIndex, &rect, &red, &green, &blue);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *WRed = red;
  *WGreen = green;
  *WBlue = blue;
  TAV_RETURN(hr);
}
