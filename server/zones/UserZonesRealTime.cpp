// CUserZones: the IRealTimeZoneManager face. Each member asks the hub page for its zone
// editor afresh, finds the zone it names, translates the arguments and makes one editor
// request; a change the editor can make only on a recognised page gets the page recognised
// first and is then made once more.
#include <vector>

#include "UserZones.h"
#include "core/FuncTrace.h"

namespace {

constexpr GUID kRectRecord = tav::MakeGuid("00C69B14-FF9E-4709-B197-8A87B9F57154");  // TAVRRECT
// Serves both as the identifier callers pass to mean no particular zone and as the value that
// makes LookupZone stop after fetching the editor.
constexpr LONG kNoZone = -1;
constexpr LONG kRecognize = 5;
constexpr LONG kLastUndoKind = 21;

// Only VARIANT_TRUE, which is -1, becomes 1; every other value, a plain 1 included, becomes 0.
LONG Flag(VARIANT_BOOL value) { return value == VARIANT_TRUE ? 1 : 0; }

// The elements of a one-dimensional array of at least min elements, read from its data.
template <class T>
class ArrayData {
 public:
  // Stores the pointer without touching it, so an instance may be built on a null array before
  // CheckArray has refused it.
  explicit ArrayData(SAFEARRAY* array) : m_array(array) {}
  // Unlocks only what Access locked. The array stays locked for the life of the object, so the
  // elements remain readable through a whole member call, including a recognition run in between.
  ~ArrayData() {
    if (m_accessed) SafeArrayUnaccessData(m_array);
  }
  // A copy would carry m_accessed along and unlock the same array a second time.
  ArrayData(const ArrayData&) = delete;
  ArrayData& operator=(const ArrayData&) = delete;

  // The array must not be null, since its descriptor is read directly; CheckArray makes sure of
  // that before running its check. The element size is compared because begin() and end() step
  // through the data as T, but it does not prove the element type, which CheckRectArray and
  // CheckLongArray establish first.
  HRESULT Access(size_t min) {
    if (m_array->cDims != 1 || m_array->cbElements != sizeof(T)) return E_INVALIDARG;
    // With one dimension, the first bound holds the full element count. Its lower bound plays no
    // part: iteration starts at the first stored element whatever its index is.
    m_count = m_array->rgsabound[0].cElements;
    if (m_count < min) return E_INVALIDARG;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(m_array, &data);
    if (FAILED(hr)) return hr;
    m_accessed = true;  // unlocked again however the checks end
    m_data = static_cast<const T*>(data);
    return m_data ? S_OK : E_INVALIDARG;  // an array must have data, even without elements
  }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_count; }

 private:
  SAFEARRAY* m_array;
  const T* m_data = nullptr;
  size_t m_count = 0;
  bool m_accessed = false;
};

// An array of TAVRRECT records (its record information names that record).
HRESULT CheckRectArray(SAFEARRAY* array) {
  // Only an array flagged as holding records has record information to compare, so this test comes
  // before asking for it.
  if (!(array->fFeatures & FADF_RECORD)) return E_INVALIDARG;
  ATL::CComPtr<IRecordInfo> info;
  GUID guid{};
  if (FAILED(SafeArrayGetRecordInfo(array, &info)) || !info || FAILED(info->GetGuid(&guid)) || guid != kRectRecord)
    return E_INVALIDARG;
  return S_OK;
}

// VT_I4 and VT_INT are both signed 32-bit integers, so either can be read as LONG. An array of
// VT_UI4 has the same element size and would pass Access, but is refused here by its type.
HRESULT CheckLongArray(SAFEARRAY* array) {
  VARTYPE type = VT_EMPTY;
  return SUCCEEDED(SafeArrayGetVartype(array, &type)) && (type == VT_I4 || type == VT_INT) ? S_OK : E_INVALIDARG;
}

ATL::CComVariant Bool(bool value) { return ATL::CComVariant(value); }

}  // namespace

// A null array never reaches check, so the checks may dereference it. Every failure code from
// check is folded into E_INVALIDARG, including one from locking the data. The failure is logged
// here, which is why callers return straight away without recording it again.
HRESULT CUserZones::CheckArray(const CFuncTrace& _tavTrace, SAFEARRAY* array, const std::function<HRESULT()>& check) {
  const HRESULT hr = !array ? E_POINTER : FAILED(check()) ? E_INVALIDARG : S_OK;
  if (FAILED(hr)) TAV_ERROR(": parameter is invalid!");
  return hr;
}

// Fetches the editor first, then the zone from the page's user zone list. For -1 it returns once
// the editor is there and leaves zone empty, which is how requests without a zone obtain just the
// editor.
HRESULT CUserZones::LookupZone(LONG id, Editor* editor, DM::IP<DM::IDMZone>* zone) const {
  HRESULT hr = m_Page ? m_Page->GetRealTimeZoneManager(editor) : E_FAIL;
  if (SUCCEEDED(hr) && !*editor) hr = E_FAIL;
  if (FAILED(hr) || id == kNoZone) return hr;
  DM::IP<DM::IDMZones> list;
  hr = GetZoneList(ZoneKind::User, &list);
  if (SUCCEEDED(hr)) hr = list ? list->ItemByUniqueID(id, zone) : E_FAIL;
  if (hr == S_OK && !*zone) hr = E_FAIL;
  // A success code other than S_OK, such as S_FALSE, would pass the callers' SUCCEEDED tests and
  // let them go on without a zone, so it is turned into the not-found error.
  return hr == S_OK || FAILED(hr) ? hr : DM::DOCUMENT_ZOP_NOTFOUND_ERR;  // only S_OK is found
}

// Needs m_Page to be set, which StartOCRIfNeeded tests before calling. Any failure on the way, a
// missing workflow handler included, comes back as DOCUMENT_ZOP_NEEDOCR_ERR, so the caller sees
// the editor's own answer rather than a workflow error.
HRESULT CUserZones::RecognizePage() {
  ATL::CComPtr<IWFHandler> handler;
  // The handler is reached through the controlling unknown, not through this object's own
  // interface map, which has no entry for IWFHandler.
  HRESULT hr = GetControllingUnknown()->QueryInterface(IID_IWFHandler, reinterpret_cast<void**>(&handler));
  if (FAILED(hr) || !handler) return DM::DOCUMENT_ZOP_NEEDOCR_ERR;
  LONG index = -1;
  hr = m_Page->GetIndex(&index);
  // Clearing has to precede the two SetTempParam calls, which would otherwise lose their values,
  // and both are set before the workflow is created.
  if (SUCCEEDED(hr)) hr = handler->ClearTempParams();
  if (SUCCEEDED(hr)) hr = handler->SetTempParam(ATL::CComBSTR(u"srcReRec"), Bool(true), VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = handler->SetTempParam(ATL::CComBSTR(u"sprAutoPR"), Bool(false), VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = handler->CreateWF(kRecognize, nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = handler->AddPageByIndex(index);
  // Synchronous, so that the edit can be made again on the recognised page.
  ATL::CComPtr<IWFProcInfo> info;
  if (SUCCEEDED(hr)) hr = handler->StartWorkflow(VARIANT_TRUE, WPM_REAL_MODE, &info);
  return FAILED(hr) ? DM::DOCUMENT_ZOP_NEEDOCR_ERR : S_OK;
}

// Any result other than the recognition request passes through unchanged. The second call's result
// is returned without coming through here again, so an editor that keeps asking for recognition
// cannot cause a loop.
HRESULT CUserZones::StartOCRIfNeeded(HRESULT hr, const EditorCall& call, DM::IDMRealTimeZoneManager* editor) {
  if (hr != DM::DOCUMENT_ZOP_NEEDOCR_ERR || !m_Page) return hr;
  hr = RecognizePage();
  return FAILED(hr) ? hr : call(editor);
}

// With filtered false, a request for recognition is handed to the caller as an ordinary result;
// reading the buffered mode, Clear, Undo, Redo and the undo and redo queries work that way.
HRESULT CUserZones::EditorRequest(const CFuncTrace& _tavTrace, bool filtered, const EditorCall& call) {
  Editor editor;
  DM::IP<DM::IDMZone> none;
  HRESULT hr = LookupZone(kNoZone, &editor, &none);
  if (SUCCEEDED(hr)) {
    hr = call(editor.get());
    if (filtered) hr = StartOCRIfNeeded(hr, call, editor.get());
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

// For example, identifier 12 gives call the zone found and flag 0, while -1 gives it an empty zone
// pointer and flag 1. An identifier that is not in the list fails in LookupZone and never reaches
// the editor.
HRESULT CUserZones::ZoneRequest(const CFuncTrace& _tavTrace, LONG id, const ZoneCall& call) {
  Editor editor;
  DM::IP<DM::IDMZone> zone;
  HRESULT hr = LookupZone(id, &editor, &zone);
  const LONG noZone = id == kNoZone ? 1 : 0;
  // Wraps the zone call so that it can be repeated after recognition with the same arguments.
  // Capturing by reference is enough because both calls finish before this method returns.
  const EditorCall request = [&](DM::IDMRealTimeZoneManager* e) { return call(e, zone, noZone); };
  if (SUCCEEDED(hr)) hr = StartOCRIfNeeded(request(editor.get()), request, editor.get());
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

STDMETHODIMP CUserZones::AddZone(TAVRRECT* Rect, ZONETYPE Type) {
  TAV_TRACE("CUserZones.AddZone", "Rect=0x%x, Type=%i", Rect, Type);
  if (!Rect) {
    TAV_ERROR(": parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  const LONG bit = tav::zones::ZoneTypeBit(Type);
  // The conversion works in place, so it is done on a copy and the caller's rectangle keeps its
  // pixel values.
  TAVRRECT rect = *Rect;
  // An unknown type is refused before any conversion. For a valid one, WT_TABLE for instance, bit
  // is 16 and the rectangle goes on in TWIPS.
  HRESULT hr = bit < 0 ? E_INVALIDARG : PixToTWIPS(&rect);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  const RECT hubRect = tav::zones::HubRectOf(rect);
  TAV_RETURN(EditorRequest(_tavTrace, true, [&](DM::IDMRealTimeZoneManager* editor) {
    const BYTE reserved[16] = {};
    return editor->AddZone(&hubRect, bit, reserved, 0);
  }));
}

STDMETHODIMP CUserZones::RemoveZone(LONG UniqueID) {
  TAV_TRACE("CUserZones.RemoveZone", "UniqueID=%i", UniqueID);
  TAV_RETURN(ZoneRequest(_tavTrace, UniqueID, [](DM::IDMRealTimeZoneManager* editor, DM::IP<DM::IDMZone> zone,
                                                 LONG noZone) { return editor->RemoveZone(zone, noZone); }));
}

STDMETHODIMP CUserZones::ChangeZoneType(LONG UniqueID, ZONETYPE Type) {
  TAV_TRACE("CUserZones.ChangeZoneType", "UniqueID=%i, Type=%i", UniqueID, Type);
  const LONG bit = tav::zones::ZoneTypeBit(Type);
  if (bit < 0) {
    TAV_FAILED(E_INVALIDARG);
    TAV_RETURN(E_INVALIDARG);
  }
  TAV_RETURN(ZoneRequest(_tavTrace, UniqueID, [bit](DM::IDMRealTimeZoneManager* editor, DM::IP<DM::IDMZone> zone,
                                                    LONG noZone) { return editor->ChangeZoneType(zone, bit, noZone); }));
}

STDMETHODIMP CUserZones::ChangeZoneContentType(LONG UniqueID, CHR_FILTER Content) {
  TAV_TRACE("CUserZones.ChangeZoneContentType", "UniqueID=%i, Content=%i", UniqueID, Content);
  // Bits outside the mask are dropped rather than refused: 0x41 is sent as 0x01.
  const LONG bits = Content & tav::zones::kFilterBits;
  TAV_RETURN(ZoneRequest(_tavTrace, UniqueID,
                         [bits](DM::IDMRealTimeZoneManager* editor, DM::IP<DM::IDMZone> zone, LONG noZone) {
                           return editor->ChangeZoneContentType(zone, bits, noZone);
                         }));
}

// Builds the new shape on a clone and hands it over in a single request, so a rectangle that fails
// to convert or to be added ends the call before the editor is asked for anything.
STDMETHODIMP CUserZones::ChangeZoneShape(LONG UniqueID, SAFEARRAY* Shape) {
  TAV_TRACE("CUserZones.ChangeZoneShape", "UniqueID=%i, Shape=0x%x", UniqueID, Shape);
  ArrayData<TAVRRECT> rects(Shape);
  HRESULT hr = CheckArray(_tavTrace, Shape, [&] {
    HRESULT rc = CheckRectArray(Shape);
    // At least one rectangle is required, because the first one replaces the cloned outline.
    return FAILED(rc) ? rc : rects.Access(1);
  });
  if (FAILED(hr)) TAV_RETURN(hr);
  Editor editor;
  DM::IP<DM::IDMZone> zone;
  // Without a zone there is no shape to start from.
  hr = UniqueID == kNoZone ? DM::DOCUMENT_ZOP_NOTFOUND_ERR : LookupZone(UniqueID, &editor, &zone);
  DM::IP<DM::IDMZoneShape> shape, copy;
  if (SUCCEEDED(hr)) hr = zone->GetShape(&shape);
  if (SUCCEEDED(hr)) hr = shape ? shape->Clone(&copy) : E_FAIL;
  if (SUCCEEDED(hr) && !copy) hr = E_FAIL;
  bool first = true;
  for (const TAVRRECT& given : rects) {
    if (FAILED(hr)) break;
    TAVRRECT rect = given;
    hr = PixToTWIPS(&rect);
    const RECT hubRect = tav::zones::HubRectOf(rect);
    // SetRect starts the outline afresh from the first rectangle, and AddRect extends it with each
    // later one; three rectangles make one SetRect and two AddRect calls.
    if (SUCCEEDED(hr)) hr = first ? copy->SetRect(&hubRect) : copy->AddRect(hubRect);
    first = false;
  }
  const EditorCall request = [&](DM::IDMRealTimeZoneManager* e) { return e->ChangeZoneShape(zone, copy); };
  if (SUCCEEDED(hr)) hr = StartOCRIfNeeded(request(editor.get()), request, editor.get());
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUserZones::DeleteAllTableLine(LONG UniqueID) {
  TAV_TRACE("CUserZones.DeleteAllTableLine", "UniqueID=%i", UniqueID);
  // This editor call takes no no-zone flag, so the third argument is ignored.
  TAV_RETURN(ZoneRequest(_tavTrace, UniqueID, [](DM::IDMRealTimeZoneManager* editor, DM::IP<DM::IDMZone> zone, LONG) {
    return editor->DeleteAllTableLine(zone);
  }));
}

STDMETHODIMP CUserZones::ChangeTableLineStyle(LONG UniqueID, CELLBORDERSTYLE GridBorder, CELLBORDERSTYLE LineBorder) {
  TAV_TRACE("CUserZones.ChangeTableLineStyle", "UniqueID=%i, GridBorder=%i, LineBorder=%i", UniqueID, GridBorder,
            LineBorder);
  const LONG grid = tav::zones::BorderBits(GridBorder), line = tav::zones::BorderBits(LineBorder);
  // CB_UNKNOWN maps to 0 and is let through; only styles outside the enum give -1.
  if (grid < 0 || line < 0) {
    TAV_FAILED(E_INVALIDARG);
    TAV_RETURN(E_INVALIDARG);
  }
  TAV_RETURN(ZoneRequest(_tavTrace, UniqueID,
                         [grid, line](DM::IDMRealTimeZoneManager* editor, DM::IP<DM::IDMZone> zone, LONG noZone) {
                           return editor->ChangeTableLineStyle(zone, grid, line, noZone);
                         }));
}

STDMETHODIMP CUserZones::put_FindAdditionalZones(VARIANT_BOOL Find) {
  TAV_TRACE("CUserZones.put_FindAdditionalZones", "Find=%i", Find);
  TAV_RETURN(EditorRequest(_tavTrace, true, [&](DM::IDMRealTimeZoneManager* editor) {
    return editor->SetFindAdditionalZones(Flag(Find), 0);
  }));
}

STDMETHODIMP CUserZones::ChangeZoneFillingMethod(LONG UniqueID, FILLINGMETHOD Method) {
  TAV_TRACE("CUserZones.ChangeZoneFillingMethod", "UniqueID=%i, Method=%i", UniqueID, Method);
  // The unsigned cast lets one comparison refuse negative values too, since -1 becomes 4294967295.
  // It also keeps the shift below in range.
  if (static_cast<ULONG>(Method) > 16) {
    TAV_FAILED(E_INVALIDARG);
    TAV_RETURN(E_INVALIDARG);
  }
  // Method 3 is sent as 8; get_ZoneFillingMethod turns such a bit back into its position.
  const LONG bit = 1L << Method;
  TAV_RETURN(ZoneRequest(_tavTrace, UniqueID,
                         [bit](DM::IDMRealTimeZoneManager* editor, DM::IP<DM::IDMZone> zone, LONG noZone) {
                           return editor->ChangeZoneFillingMethod(zone, bit, noZone);
                         }));
}

STDMETHODIMP CUserZones::ChangeZoneRecognitionModule(LONG UniqueID, RECOGNITIONMODULE Module) {
  TAV_TRACE("CUserZones.ChangeZoneRecognitionModule", "UniqueID=%i, Module=%i", UniqueID, Module);
  if (static_cast<ULONG>(Module) > 14) {
    TAV_FAILED(E_INVALIDARG);
    TAV_RETURN(E_INVALIDARG);
  }
  // Module 14, the highest accepted, is sent as 0x4000.
  const LONG bit = 1L << Module;
  TAV_RETURN(ZoneRequest(_tavTrace, UniqueID,
                         [bit](DM::IDMRealTimeZoneManager* editor, DM::IP<DM::IDMZone> zone, LONG noZone) {
                           return editor->ChangeZoneRecognitionModule(zone, bit, noZone);
                         }));
}

STDMETHODIMP CUserZones::ChangeZoneOrder(SAFEARRAY* UniqueIDs) {
  TAV_TRACE("CUserZones.ChangeZoneOrder", "UniqueIDs=0x%x", UniqueIDs);
  ArrayData<LONG> ids(UniqueIDs);
  HRESULT hr = CheckArray(_tavTrace, UniqueIDs, [&] {
    HRESULT rc = CheckLongArray(UniqueIDs);
    // An empty array is accepted and sends an empty order.
    return FAILED(rc) ? rc : ids.Access(0);
  });
  if (FAILED(hr)) TAV_RETURN(hr);
  Editor editor;
  DM::IP<DM::IDMZone> none;
  hr = LookupZone(kNoZone, &editor, &none);
  DM::IP<DM::IDMZoneList> face;
  if (SUCCEEDED(hr)) hr = ZoneListFace(&face);
  DM::IP<DM::IDMZoneOrderList> order;
  if (SUCCEEDED(hr)) hr = face->CreateOrderList(2, &order);
  if (SUCCEEDED(hr) && !order) hr = E_FAIL;
  DM::IP<DM::IDMZoneOrderItem> item;
  // An item is taken from the new list before Clear empties it, and is then refilled with each
  // identifier in turn for appending.
  if (SUCCEEDED(hr)) hr = order->GetItem(0, 1, &item);
  if (SUCCEEDED(hr) && !item) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = order->Clear();
  // Every identifier is checked before the order changes: one the list lacks refuses it all.
  for (LONG id : ids) {
    if (FAILED(hr)) break;
    hr = item->SetUniqueID(id);
    if (SUCCEEDED(hr)) hr = order->Append(item, 1);
  }
  const EditorCall request = [&](DM::IDMRealTimeZoneManager* e) { return e->ChangeZoneOrder(order); };
  if (SUCCEEDED(hr)) hr = StartOCRIfNeeded(request(editor.get()), request, editor.get());
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUserZones::ProcessZoneChanges() {
  TAV_TRACE("CUserZones.ProcessZoneChanges", "");
  TAV_RETURN(EditorRequest(_tavTrace, true,
                           [](DM::IDMRealTimeZoneManager* editor) { return editor->ProcessZoneChanges(0); }));
}

STDMETHODIMP CUserZones::put_BufferedUpdateMode(VARIANT_BOOL Buffered) {
  TAV_TRACE("CUserZones.put_BufferedUpdateMode", "Buffered=%i", Buffered);
  TAV_RETURN(EditorRequest(_tavTrace, true, [&](DM::IDMRealTimeZoneManager* editor) {
    return editor->SetBufferedUpdateMode(Flag(Buffered));
  }));
}

STDMETHODIMP CUserZones::get_BufferedUpdateMode(VARIANT_BOOL* Buffered) {
  TAV_TRACE("CUserZones.get_BufferedUpdateMode", "Buffered=0x%x", Buffered);
  if (!Buffered) {
    TAV_ERROR(": parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  TAV_RETURN(EditorRequest(_tavTrace, false, [&](DM::IDMRealTimeZoneManager* editor) {
    // Only exactly 1 is reported as true. The caller's variable is left untouched when the query
    // fails.
    LONG value = 1;
    HRESULT hr = editor->GetBufferedUpdateMode(&value);
    if (SUCCEEDED(hr)) *Buffered = value == 1 ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }));
}

STDMETHODIMP CUserZones::Clear() {
  TAV_TRACE("CUserZones.Clear", "");
  TAV_RETURN(EditorRequest(_tavTrace, false, [](DM::IDMRealTimeZoneManager* editor) { return editor->Clear(); }));
}

// CanUndo and CanRedo differ only in the editor method passed as query.
HRESULT CUserZones::UndoRedo(const CFuncTrace& _tavTrace, UNDOREDOTYPE* Type, VARIANT_BOOL* Available,
                             HRESULT (STDMETHODCALLTYPE DM::IDMRealTimeZoneManager::*query)(LONG*, LONG*)) {
  if (!Type || !Available) {
    TAV_ERROR(": parameter is invalid!");
    return E_POINTER;
  }
  // Starting from zero means a request that fails before the query runs reports nothing available.
  LONG available = 0, kind = 0;
  const HRESULT hr =
      EditorRequest(_tavTrace, false, [&](DM::IDMRealTimeZoneManager* editor) { return (editor->*query)(&available, &kind); });
  // A kind beyond the known range also hides availability: kind 22 with available 1 gives
  // VARIANT_FALSE and URT_NONE.
  const bool known = static_cast<ULONG>(kind) <= kLastUndoKind;
  *Available = available && known ? VARIANT_TRUE : VARIANT_FALSE;
  *Type = known ? static_cast<UNDOREDOTYPE>(kind) : URT_NONE;
  return hr;
}

STDMETHODIMP CUserZones::CanUndo(UNDOREDOTYPE* Type, VARIANT_BOOL* Available) {
  TAV_TRACE("CUserZones.CanUndo", "Type=0x%x, Available=0x%x", Type, Available);
  TAV_RETURN(UndoRedo(_tavTrace, Type, Available, &DM::IDMRealTimeZoneManager::CanUndo));
}

STDMETHODIMP CUserZones::CanRedo(UNDOREDOTYPE* Type, VARIANT_BOOL* Available) {
  TAV_TRACE("CUserZones.CanRedo", "Type=0x%x, Available=0x%x", Type, Available);
  TAV_RETURN(UndoRedo(_tavTrace, Type, Available, &DM::IDMRealTimeZoneManager::CanRedo));
}

STDMETHODIMP CUserZones::Undo() {
  TAV_TRACE("CUserZones.Undo", "");
  TAV_RETURN(EditorRequest(_tavTrace, false, [](DM::IDMRealTimeZoneManager* editor) { return editor->Undo(); }));
}

STDMETHODIMP CUserZones::Redo() {
  TAV_TRACE("CUserZones.Redo", "");
  TAV_RETURN(EditorRequest(_tavTrace, false, [](DM::IDMRealTimeZoneManager* editor) { return editor->Redo(); }));
}
