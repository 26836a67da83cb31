/*
 * Builds one converter manager in the hub while the collection object is constructed and forwards
 * later calls to it. Nodes found by name or position, and copies made by CloneConverter, are
 * wrapped by CConverter::Create with the collection's unknown and session. Nothing is cached
 * between calls, so a position holds just until the manager's list changes. m_manager is set on
 * the path from FinalConstruct and cleared by FinalRelease; without it a call that needs it fails,
 * except that the enumerator comes out empty.
 */
#include "Converters.h"

#include "../core/Engine.h"
#include "../core/Enum.h"
#include "../core/FuncTrace.h"
#include "Converter.h"

CConverters::CConverters() {
  TAV_TRACE("CConverters.CConverters", "");
  TAV_INFO(" Return ", 0);
}

CConverters::~CConverters() {
  TAV_TRACE("CConverters.~CConverters", "");
  // Repeating the release does no harm: FinalRelease clears m_manager and nulls m_pFTM, so a
  // second run finds nothing to let go.
  FinalRelease();
  TAV_INFO(" Return ", 0);
}

HRESULT CConverters::FinalConstruct() {
  TAV_TRACE("Converters.FinalConstruct", "");
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  if (SUCCEEDED(hr)) hr = MakeManager();
  if (SUCCEEDED(hr)) {
    ATL::CComPtr<IEngine> engine;
    hr = m_pOwner->GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(&engine));
    if (SUCCEEDED(hr)) {
      LONG language = 0;
      // An unreadable language falls back to 0 and the result of put_UILang is dropped, so neither
      // stops the collection from being made; a missing IEngine does.
      if (FAILED(engine->get_UILang(&language))) language = 0;
      put_UILang(language);
    }
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

// The hub of the engine, its component service, and the manager made by it and started.
HRESULT CConverters::MakeManager() {
  ATL::CComPtr<_IPrivateEngine> engine;
  HRESULT hr = m_pOwner->GetUnknown()->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
  if (SUCCEEDED(hr)) hr = engine->get_SessionID(&m_sessionID);
  ATL::CComPtr<IUnknown> unknown;
  if (SUCCEEDED(hr)) hr = engine->get_DMPtr(&unknown);
  if (FAILED(hr)) return hr;
  DM::IP<DM::IDuskmere> hub;
  hub = unknown.p;
  if (FAILED(hub.resolve())) return E_FAIL;
  DM::IP<DM::IDMDLMManager> components;
  hr = hub->GetDLMManager(&components);
  if (SUCCEEDED(hr) && !components) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  // The old manager goes first, so a failure below leaves m_manager empty rather than pointing at
  // an earlier one.
  m_manager.clear();
  DM::IDMConverterManager* made = nullptr;
  hr = components->CreateInstance(DM::CLSID_DMConverterManager, DM::IID_IDMConverterManager,
                                  reinterpret_cast<void**>(&made));
  if (SUCCEEDED(hr) && !made) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  m_manager = DM::IP<DM::IDMConverterManager>(made);
  // The smart pointer must hold its own reference by now, as this gives up the one CreateInstance
  // returned.
  made->Release();
  return m_manager->Init(0, 0, hub);
}

void CConverters::FinalRelease() {
  TAV_TRACE("Converters.FinalRelease", "");
  m_manager.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

STDMETHODIMP CConverters::get_Count(LONG* Count) {
  TAV_TRACE("Converters.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMNodeList> list;
  HRESULT hr = m_manager ? m_manager->GetRoot(0, &list) : E_FAIL;
  if (SUCCEEDED(hr) && !list) hr = E_FAIL;
  // Starts at 0 so that a list that cannot be fetched still writes a defined count to the caller.
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = list->GetCount(&count);
  *Count = count;
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Count", *Count);
  TAV_RETURN(hr);
}

HRESULT CConverters::NodeAt(LONG index, DM::IP<DM::IDMConverter>* node) {
  DM::IP<DM::IDMNodeList> list;
  HRESULT hr = m_manager ? m_manager->GetRoot(0, &list) : E_FAIL;
  if (SUCCEEDED(hr) && !list) hr = E_FAIL;
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = list->GetCount(&count);
  // Positions start at 0: with 3 converters 0 to 2 pass, while -1 and 3 give DISP_E_BADINDEX.
  if (SUCCEEDED(hr) && (index < 0 || index >= count)) hr = DISP_E_BADINDEX;
  DM::IP<DM::IDMNode> item;
  if (SUCCEEDED(hr)) hr = list->GetItem(index, &item, 0);
  IUnknown* object = nullptr;
  if (SUCCEEDED(hr)) hr = item ? item->GetObject(&object) : E_FAIL;
  if (SUCCEEDED(hr) && !object) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  *node = object;
  // Drops the reference GetObject gave; *node must keep the object alive from here. An object that
  // is no converter leaves *node empty and ends in E_FAIL below.
  object->Release();
  return *node ? S_OK : E_FAIL;
}

STDMETHODIMP CConverters::get_Item(VARIANT Index, IConverter** Item) {
  TAV_TRACE("Converters.get_Item", "Index=%i, LPICONVERTER=0x%x", Index.vt, Item);
  DM::IP<DM::IDMConverter> node;
  HRESULT hr = S_OK;
  // A string is a name, so "2" looks for a converter called 2 while the number 2 gives the third
  // one. Failures by name are reported as DISP_E_BADINDEX, whatever the manager returned.
  if (Index.vt == VT_BSTR) {
    if (!m_manager || FAILED(m_manager->GetConverter(Index.bstrVal, &node)) || !node) hr = DISP_E_BADINDEX;
  } else {
    ATL::CComVariant copy;
    hr = copy.Copy(&Index);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&copy, &copy, 0, VT_INT);
    if (SUCCEEDED(hr)) hr = NodeAt(copy.intVal, &node);
  }
  if (SUCCEEDED(hr)) hr = CConverter::Create(GetUnknown(), node, m_sessionID, Item);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverters::get__NewEnum(IUnknown** ppUnk) {
  TAV_TRACE("Converters.get__NewEnum", "LPUNKNOWN=0x%x", ppUnk);
  // A pointer already in *ppUnk is refused, since overwriting it would lose the reference it may
  // hold.
  if (!ppUnk || *ppUnk) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = CEnum::NewEnum(ppUnk, [&](CEnum::Items& items) {
    if (!m_manager) return S_OK;
    DM::IP<DM::IDMNodeList> list;
    LONG count = 0;
    HRESULT step = m_manager->GetRoot(0, &list);
    if (SUCCEEDED(step) && !list) step = E_FAIL;
    if (SUCCEEDED(step)) step = list->GetCount(&count);
    for (LONG i = 0; SUCCEEDED(step) && i < count; ++i) {
      DM::IP<DM::IDMConverter> node;
      IConverter* converter = nullptr;
      // NodeAt fetches the list anew on each pass, so a converter that has gone meanwhile is
      // skipped and the enumerator may hold fewer items than count.
      if (FAILED(NodeAt(i, &node)) || FAILED(CConverter::Create(GetUnknown(), node, m_sessionID, &converter)))
        continue;
      VARIANT item;
      item.vt = VT_DISPATCH;
      item.pdispVal = converter;
      // Attach takes over the reference Create returned, so there is no AddRef or Release here.
      items.emplace_back().Attach(&item);
    }
    if (FAILED(step)) TAV_FAILED(step);
    return S_OK;  // the enumerator holds what could be listed
  });
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CEnum) failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverters::get_Engine(IEngine** Engine) {
  TAV_TRACE("Converters.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CConverters::SetDefaults() {
  TAV_TRACE("Converters.SetDefaults", "");
  const HRESULT hr = m_manager ? m_manager->SetDefaults(m_sessionID) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverters::LoadSettings(BSTR FileName) {
  TAV_TRACE("Converters.LoadSettings", "FileName=%ws", FileName);
  const HRESULT hr = m_manager ? m_manager->LoadSettings(m_sessionID, FileName) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverters::SaveSettings(BSTR FileName) {
  TAV_TRACE("Converters.SaveSettings", "FileName=%ws", FileName);
  const HRESULT hr = m_manager ? m_manager->SaveSettings(m_sessionID, FileName) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverters::RemoveClonedConverter(VARIANT Item) {
  TAV_TRACE("Converters.RemoveClonedConverter", "Item=%i", Item.vt);
  ATL::CComPtr<IConverter> converter;
  HRESULT hr = S_OK;
  // Takes a converter object, or else a name or position as get_Item does.
  if ((Item.vt == VT_UNKNOWN || Item.vt == VT_DISPATCH) && Item.punkVal)
    hr = Item.punkVal->QueryInterface(IID_IConverter, reinterpret_cast<void**>(&converter));
  else
    hr = get_Item(Item, &converter);
  ATL::CComBSTR name;
  // The name is read before the removal, because both the manager and the events need it.
  if (SUCCEEDED(hr)) hr = converter->get_Name(&name);
  if (SUCCEEDED(hr)) hr = m_manager ? m_manager->RemoveConverter(name) : E_FAIL;
  if (SUCCEEDED(hr)) {
    // Clients may listen on either the custom or the dispatch event interface, so both are fired,
    // and just after a successful removal.
    CProxyIConvertersEvents<CConverters>::Fire_ConverterRemoved(name);
    CProxyDConvertersEvents<CConverters>::Fire_ConverterRemoved(name);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverters::CloneConverter(IConverter* Source, BSTR Name, IConverter** Result) {
  TAV_TRACE("Converters.CloneConverter", "pSource=0x%x, Name=%ws, ppResult=0x%x", Source, Name, Result);
  if (!Result || *Result) {
    TAV_ERROR(": Result parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (!Source || !Name || SysStringLen(Name) == 0) {
    TAV_ERROR(": Source parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  ATL::CComPtr<_IPrivateConverter> source;
  ATL::CComPtr<IUnknown> unknown;
  // The manager's node is reached through the private interface, so an IConverter implemented
  // elsewhere without it is refused here.
  HRESULT hr = Source->QueryInterface(IID__IPrivateConverter, reinterpret_cast<void**>(&source));
  if (SUCCEEDED(hr)) hr = source->get_CONVPtr(&unknown);
  DM::IP<DM::IDMConverter> node, copy;
  if (SUCCEEDED(hr)) {
    node = unknown.p;
    if (!node) hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) hr = node->Clone(Name, &copy);
  if (SUCCEEDED(hr) && !copy) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = CConverter::Create(GetUnknown(), copy, m_sessionID, Result);
  if (SUCCEEDED(hr)) {
    // The events carry the name the copy itself reports, not the Name argument.
    ATL::CComBSTR name;
    (*Result)->get_Name(&name);
    CProxyIConvertersEvents<CConverters>::Fire_ConverterAdded(name);
    CProxyDConvertersEvents<CConverters>::Fire_ConverterAdded(name);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverters::get_CONVMGRPtr(IUnknown** ppUnk) {
  if (!ppUnk || *ppUnk) return Error(E_POINTER);
  // Prefers the typed pointer and falls back to the raw one. The caller receives a counted
  // reference that it must release.
  IUnknown* manager = m_manager.get() ? static_cast<IUnknown*>(m_manager.get()) : m_manager.raw();
  if (!manager) return Error(E_FAIL);
  manager->AddRef();
  *ppUnk = manager;
  return S_OK;
}

STDMETHODIMP CConverters::put_UILang(LONG Lang) {
  TAV_TRACE("Converters.put_UILang", "eUILang=%i", Lang);
  TAV_RETURN(m_manager ? m_manager->SetUILang(Lang) : E_FAIL);
}
