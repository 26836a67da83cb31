/*
 * Relays hub events to a companion component's sink and carries the sink's answers back. Register
 * checks and copies the subscription rows, then hands the relay to the event manager, which can
 * read the rows through GetEventCount and GetEventInfo. OnEvent treats its row argument as a
 * pointer that GetEventInfo gave out, packs the event's values with MakeParams, calls the sink and
 * lets WriteResults store what came back. Those row pointers lead into the data of m_pNames, so
 * the copied array has to stay in place until the destructor has withdrawn the registration.
 */
#include "DMEventHandler.h"

#include <cstdio>

#include "Document.h"
#include "workflow/WFUtil.h"

namespace {

// Pairs (name, value) of a 2 x n array, by position from the start of its data.
struct Pairs {
  SAFEARRAY* array = nullptr;
  LONG rows = 0;
};

// The array's rows when it has 2 dimensions, 2 elements in the first and at least one row.
bool PairsOf(SAFEARRAY* array, Pairs& pairs) {
  if (!array || SafeArrayGetDim(array) != 2) return false;
  LONG low1 = 0, high1 = -1, low2 = 0, high2 = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &low1)) || FAILED(SafeArrayGetUBound(array, 1, &high1)) ||
      FAILED(SafeArrayGetLBound(array, 2, &low2)) || FAILED(SafeArrayGetUBound(array, 2, &high2)))
    return false;
  // Computed in 64 bits so that extreme bounds cannot overflow. Bounds 0 to 4 give 5 rows; 0 to
  // -1, an empty dimension, gives 0 and is refused.
  const LONGLONG rows = static_cast<LONGLONG>(high2) - low2 + 1;
  // SAFEARRAY data runs fastest along dimension 1, so each name lies next to its value: row 3 has
  // them at elements 6 and 7, whatever the lower bounds are.
  if (static_cast<LONGLONG>(high1) - low1 + 1 != 2 || rows < 1) return false;
  pairs.array = array;
  pairs.rows = static_cast<LONG>(rows);
  return true;
}

std::string Narrow(const BSTR text) {
  return text ? tav::ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

}  // namespace

CDMEventHandler::~CDMEventHandler() {
  // The registration goes before the names and the sink, because a delivery still running reads
  // both.
  if (m_pEnvironment) {
    DM::IP<DM::IDMEventManager> events;
    if (SUCCEEDED(m_pEnvironment->GetEventManager(&events)) && events) events->ReleaseEventHandler(m_Key.c_str());
  }
  if (m_pNames) SafeArrayDestroy(m_pNames);
  if (m_pSink) m_pSink->Release();
}

HRESULT CDMEventHandler::Register(CKitDocument* document, DM::IDuskmere* environment, IUnknown* sink,
                                  const VARIANT& names, LONG cookie) {
  m_pDocument = document;
  m_pEnvironment = environment;
  // The new sink is referenced before the old one is released, so passing the same sink again
  // cannot drop its last reference.
  if (sink) sink->AddRef();
  if (m_pSink) m_pSink->Release();
  m_pSink = sink;
  Pairs pairs;
  if (!m_pSink || !m_pDocument || !m_pEnvironment || names.vt != (VT_ARRAY | VT_BSTR) ||
      !PairsOf(names.parray, pairs))
    return E_INVALIDARG;
  char key[64];
  // Cookies are counted per document, so the address is what tells apart relays of different
  // documents with equal cookies.
  std::snprintf(key, sizeof key, "%p_%d", static_cast<void*>(this), static_cast<int>(cookie));
  m_Key = key;
  HRESULT hr = SafeArrayCopy(names.parray, &m_pNames);
  if (FAILED(hr)) return hr;
  DM::IP<DM::IDMEventManager> events;
  hr = m_pEnvironment->GetEventManager(&events);
  if (SUCCEEDED(hr) && !events) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  return events->RegisterEventHandler(m_Key.c_str(), DM::IP<DM::_IDMEventHandler>(this));
}

STDMETHODIMP CDMEventHandler::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IidOf<DM::_IDMEventHandler>()) {
    *ppv = static_cast<DM::_IDMEventHandler*>(this);
    // No reference is added: the count is fixed at 1 and the owning document ends the relay's
    // life.
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

int CDMEventHandler::RowCount() const {
  Pairs pairs;
  return PairsOf(m_pNames, pairs) ? static_cast<int>(pairs.rows) : 0;
}

STDMETHODIMP CDMEventHandler::GetEventCount(int* count) {
  if (!count) return E_POINTER;
  *count = RowCount();
  return S_OK;
}

STDMETHODIMP CDMEventHandler::GetEventInfo(int index, const char** sender, const char** event, void** row) {
  if (!sender || !event || !row) return E_POINTER;
  *sender = *event = nullptr;
  *row = nullptr;
  if (index < 0 || index >= RowCount()) return E_INVALIDARG;
  BSTR* data = nullptr;
  if (FAILED(SafeArrayAccessData(m_pNames, reinterpret_cast<void**>(&data)))) return E_INVALIDARG;
  BSTR* pair = data + 2 * static_cast<size_t>(index);
  // The char pointers handed out lead into these two members and hold until the next call. The row
  // pointer stays good after the unaccess, since m_pNames is not resized.
  m_Sender = Narrow(pair[0]);
  m_Event = Narrow(pair[1]);
  SafeArrayUnaccessData(m_pNames);
  *sender = m_Sender.c_str();
  *event = m_Event.c_str();
  *row = pair;
  return S_OK;
}

HRESULT CDMEventHandler::MakeParams(DM::_IDMEvent* event, SAFEARRAY** params) {
  DM::IP<DM::ICVC_Map> values;
  HRESULT hr = event->GetParams(&values);
  if (SUCCEEDED(hr) && !values) hr = E_FAIL;
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = values->GetCount(&count);
  DM::IP<DM::ICVIter> it;
  if (SUCCEEDED(hr)) hr = values->GetIterator(&it);
  if (SUCCEEDED(hr) && !it) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  // The first bound is dimension 1, the name and value; three event values make a 2 x 3 array of 6
  // variants.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<ULONG>(count < 0 ? 0 : count), 0}};
  *params = SafeArrayCreate(VT_VARIANT, 2, bounds);
  if (!*params) return E_OUTOFMEMORY;
  VARIANT* data = nullptr;
  hr = SafeArrayAccessData(*params, reinterpret_cast<void**>(&data));
  // The array stays in *params on this path, and OnEvent destroys it.
  if (FAILED(hr)) return hr;
  // Both the count and the iterator bound the loop, so it cannot write past the array; pairs it
  // does not reach stay VT_EMPTY.
  for (LONG k = 0; k < count && it->IsEnd() == S_OK; ++k) {  // S_OK: on an entry
    VARIANT* pair = data + 2 * static_cast<size_t>(k);
    DM::IP<DM::ICVVar> name, value;
    const char* text = nullptr;
    if (SUCCEEDED(it->GetName(&name)) && name && SUCCEEDED(name->GetAsStringA(&text))) {
      pair[0].vt = VT_BSTR;
      pair[0].bstrVal = SysAllocString(tav::ToUtf16(text ? text : "").c_str());
      if (SUCCEEDED(it->GetValue(&value)) && value) CWFUtil::CVVarToVariant(value, &pair[1], m_pDocument->Face());
    }
    hr = it->Next();
    if (FAILED(hr)) break;
  }
  SafeArrayUnaccessData(*params);
  return FAILED(hr) ? hr : S_OK;
}

void CDMEventHandler::WriteResults(DM::_IDMEvent* event, const VARIANT& result) {
  Pairs pairs;
  if (result.vt != (VT_ARRAY | VT_VARIANT) || !PairsOf(result.parray, pairs) || !m_pEnvironment) return;
  DM::IP<DM::IDMDLMManager> service;
  m_pEnvironment->GetDLMManager(&service);
  VARIANT* data = nullptr;
  if (FAILED(SafeArrayAccessData(result.parray, reinterpret_cast<void**>(&data)))) return;
  for (LONG k = 0; k < pairs.rows; ++k) {
    const VARIANT* pair = data + 2 * static_cast<size_t>(k);
    // A row without a usable name is passed over and the rows after it are still written.
    if (pair[0].vt != VT_BSTR || SysStringLen(pair[0].bstrVal) == 0) continue;
    DM::IP<DM::ICVVar> value;
    if (SUCCEEDED(event->GetParamForWrite(Narrow(pair[0].bstrVal).c_str(), &value)) && value)
      CWFUtil::VariantToCVVar(pair[1], value, service);
  }
  SafeArrayUnaccessData(result.parray);
}

// Always S_OK to the hub: a failure only means the sink is not called or not heard.
STDMETHODIMP CDMEventHandler::OnEvent(DM::IP<DM::_IDMEvent> event, const char* name, void* row) {
  if (!row || !event) return S_OK;
  SAFEARRAY* params = nullptr;
  HRESULT hr = MakeParams(event.get(), &params);
  IDuskAdvise* sink = nullptr;
  if (SUCCEEDED(hr)) hr = m_pSink->QueryInterface(IID_IDuskAdvise, reinterpret_cast<void**>(&sink));
  if (SUCCEEDED(hr)) {
    const BSTR* pair = static_cast<const BSTR*>(row);
    BSTR sender = SysAllocString(tav::ToUtf16(name ? name : "").c_str());
    VARIANT args;
    VariantInit(&args);
    // args only borrows the array, so it is not cleared; the array is destroyed once, at the end.
    args.vt = VT_ARRAY | VT_VARIANT;
    args.parray = params;
    VARIANT result;
    VariantInit(&result);
    if (SUCCEEDED(sink->Event(sender, pair[0], pair[1], args, &result))) WriteResults(event.get(), result);
    VariantClear(&result);
    SysFreeString(sender);
    sink->Release();
  }
  if (params) SafeArrayDestroy(params);
  return S_OK;
}
