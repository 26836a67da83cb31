// CZonesBase: one zone list of a page (OCR, user or background) as a live view of the hub's
// list. It holds no zones and no count: every member asks the hub list at the moment of the
// call, and every member that hands out a zone makes a new zone object that knows the zone
// by its identifier. The page keeps one collection of each kind (a cached tear-off whose
// counting is the page's).
#pragma once

#include "Tavrelix.h"
#include "ZoneConversion.h"
#include "atl/atl.h"
#include "core/Enum.h"
#include "core/ErrorInfoImpl.h"
#include "core/FuncTrace.h"
#include "core/TearOffObject.h"

class CKitPage;

template <const CLSID* pclsid, class IZones, const IID* piid, class CZone, class IZone, ZoneKind kKind>
class CZonesBase : public CZoneConversion,
                   public ATL::IDispatchImpl<IZones, piid, &LIBID_Tavrelix, 9, 0>,
                   public CErrorInfoImpl<pclsid, piid>,
                   public ATL::CComTearOffObjectBase<CKitPage, ATL::CComMultiThreadModel> {
 public:
  using CErrorInfoImpl<pclsid, piid>::Error;

  // The class's own (DECLARE_GET_CONTROLLING_UNKNOWN), or the page's for a contained collection.
  virtual IUnknown* GetControllingUnknown() = 0;

  HRESULT FinalConstruct() {
    TAV_TRACE("ZonesBase.FinalConstruct", "");
    HRESULT hr = CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_pFTM);
    ATL::CComPtr<_IPrivatePage> page;
    if (SUCCEEDED(hr)) hr = Self()->QueryInterface(IID__IPrivatePage, reinterpret_cast<void**>(&page));
    ATL::CComPtr<IUnknown> hubPage;
    if (SUCCEEDED(hr)) hr = page->get_PAGEPtr(&hubPage);
    if (SUCCEEDED(hr)) {
      m_Page = hubPage.p;
      hr = m_Page.resolve();
    }
    TAV_INFO(" Return ", hr);
    TAV_EXIT(hr);
  }
  void FinalRelease() {
    TAV_TRACE("ZonesBase.FinalRelease", "");
    m_Page.clear();
    IUnknown* marshaler = m_pFTM;
    m_pFTM = nullptr;
    if (marshaler) marshaler->Release();
    TAV_INFO(" Return ", 0);
  }

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override {
    TAV_TRACE("ZonesBase.get__NewEnum", "NewEnum=0x%x", NewEnum);
    if (!NewEnum || *NewEnum) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    DM::IP<DM::IDMZones> list;
    HRESULT hr = GetZoneList(kKind, &list);
    if (SUCCEEDED(hr) && !list) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
      hr = CEnum::NewEnum(NewEnum, [&](CEnum::Items& items) {
        LONG count = 0;
        if (FAILED(list->GetCount(&count))) count = 0;
        for (LONG i = 0; i < count; ++i) {
          LONG id = -1;
          DM::IP<DM::IDMZone> zone;
          if (FAILED(list->GetItem(i, &zone)) || !zone || FAILED(zone->GetUniqueID(&id))) continue;
          IZone* item = nullptr;
          if (FAILED(MakeZone(id, &item))) continue;
          VARIANT v;
          v.vt = VT_DISPATCH;
          v.pdispVal = item;
          items.emplace_back().Attach(&v);
        }
        return S_OK;
      });
    }
    if (FAILED(hr)) TAV_RECORD(morlisk::kError, "CZonesBase.get__NewEnum: CreateInstance(CEnum) failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Item)(LONG Index, IZone** Item) override {
    TAV_TRACE("ZonesBase.get_Item", "Index=%i, ppItem=0x%x", Index, Item);
    DM::IP<DM::IDMZones> list;
    HRESULT hr = GetZoneList(kKind, &list);
    if (SUCCEEDED(hr) && !list) hr = E_FAIL;
    LONG count = 0;
    if (SUCCEEDED(hr)) hr = list->GetCount(&count);
    if (SUCCEEDED(hr) && (Index < 0 || Index >= count)) hr = DISP_E_BADINDEX;
    DM::IP<DM::IDMZone> zone;
    if (SUCCEEDED(hr)) hr = list->GetItem(Index, &zone);
    if (SUCCEEDED(hr) && !zone) hr = E_FAIL;
    LONG id = -1;
    if (SUCCEEDED(hr)) hr = zone->GetUniqueID(&id);
    if (SUCCEEDED(hr)) hr = MakeZone(id, Item);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Count)(LONG* Count) override {
    TAV_TRACE("ZonesBase.get_Count", "Count=0x%x", Count);
    if (!Count) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    DM::IP<DM::IDMZones> list;
    HRESULT hr = GetZoneList(kKind, &list);
    if (SUCCEEDED(hr) && !list) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = list->GetCount(Count);
    if (FAILED(hr)) TAV_FAILED(hr);
    _tavTrace.Record(__LINE__, morlisk::kValue, ": <Count=", *Count, ">");
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("ZonesBase.get_Engine", "LPIENGINE=0x%x", Engine);
    TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("ZonesBase.get_Document", "LPIDOCUMENT=0x%x", Document);
    TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
  }

  // Only a lookup answered exactly S_OK finds a zone; a hub failure is passed on, and an
  // identifier the list does not hold (S_FALSE) gives DOCUMENT_ZOP_NOTFOUND_ERR.
  STDMETHOD(ItemByUniqueID)(LONG ID, IZone** Item) override {
    TAV_TRACE("ZonesBase.get_ItemByUniqueID", "lID=%i, ppItem=0x%x", ID, Item);
    DM::IP<DM::IDMZones> list;
    HRESULT hr = GetZoneList(kKind, &list);
    if (SUCCEEDED(hr) && !list) hr = E_FAIL;
    DM::IP<DM::IDMZone> zone;
    if (SUCCEEDED(hr)) hr = list->ItemByUniqueID(ID, &zone);
    if (hr == S_OK && !zone) hr = E_FAIL;
    if (SUCCEEDED(hr) && hr != S_OK) hr = DM::DOCUMENT_ZOP_NOTFOUND_ERR;
    if (SUCCEEDED(hr)) hr = MakeZone(ID, Item);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

 protected:
  IUnknown* Self() { return static_cast<IZones*>(this); }

  // A new zone object for a hub zone, complete (identifier and page) before it is handed out.
  HRESULT MakeZone(LONG id, IZone** out) {
    if (!out) return E_POINTER;
    IZone* zone = nullptr;
    HRESULT hr = CTearOffObject<CZone>::CreateInstance(static_cast<typename CZone::_OwnerClass*>(this), IidOf<IZone>(),
                                                       reinterpret_cast<void**>(&zone));
    if (FAILED(hr)) return hr;
    static_cast<CZone*>(zone)->Init(id, m_Page);
    *out = zone;
    return S_OK;
  }

  IUnknown* m_pFTM = nullptr;
};
