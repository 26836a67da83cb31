#include "UserZones.h"

#include <vector>

#include "pages/Page.h"

namespace {

constexpr LONG kSelected = 0x20;
constexpr LONG kZoneTemplate = 2;  // CD_TEMPLATE

IUnknown* Identity(IUnknown* object) {
  ATL::CComPtr<IUnknown> identity;
  return object && SUCCEEDED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) ? identity.p
                                                                                                          : nullptr;
}

// The document's CDImport(CD_TEMPLATE, name, file), called by name through its IDispatch.
HRESULT ImportTemplate(IDispatch* document, BSTR name, BSTR file) {
  LPOLESTR member = const_cast<LPOLESTR>(u"CDImport");
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = document->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  VARIANT args[3];  // in reverse order
  args[2].vt = VT_I4;
  args[2].lVal = kZoneTemplate;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = name;
  args[0].vt = VT_BSTR;
  args[0].bstrVal = file;
  DISPPARAMS params{args, nullptr, 3, 0};
  return document->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

}  // namespace

CUserZones::CUserZones() {
  TAV_TRACE("CUserZones.CUserZones", "");
  TAV_INFO(" Return ", 0);
}

CUserZones::~CUserZones() {
  TAV_TRACE("CUserZones.~CUserZones", "");
  TAV_INFO(" Return ", 0);
}

HRESULT CUserZones::ZoneListFace(DM::IP<DM::IDMZoneList>* face) const {
  DM::IP<DM::IDMZones> list;
  HRESULT hr = GetZoneList(ZoneKind::User, &list);
  if (FAILED(hr)) return hr;
  *face = list.get();
  return *face ? S_OK : E_FAIL;
}

STDMETHODIMP CUserZones::SaveTemplate(BSTR FileName, VARIANT_BOOL ToFile) {
  TAV_TRACE("CUserZones.SaveTemplate", "FileName=%ws, ToFile=%i", FileName, ToFile);
  if (!FileName || !*FileName) {
    TAV_ERROR(": FileName parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  DM::IP<DM::IDMZones> list;
  HRESULT hr = GetZoneList(ZoneKind::User, &list);
  if (SUCCEEDED(hr) && !list) hr = E_FAIL;
  if (SUCCEEDED(hr) && ToFile == VARIANT_TRUE) {
    hr = list->SaveZoneFile(FileName);
  } else if (SUCCEEDED(hr)) {
    // A zone template of the document named FileName, stored through a private temporary file.
    std::vector<OLECHAR> folder(MAX_PATH * 16), path(MAX_PATH * 16);
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length >= folder.size() || GetTempFileNameW(folder.data(), u"", 0, path.data()) == 0)
      hr = HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(hr)) {
      ATL::CComBSTR name(path.data());
      ATL::CComPtr<IDocument> document;
      hr = name ? Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(&document)) : E_OUTOFMEMORY;
      if (SUCCEEDED(hr)) hr = list->SaveZoneFile(name);
      if (SUCCEEDED(hr)) hr = ImportTemplate(document, FileName, name);
      DeleteFileW(path.data());
    }
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUserZones::RestoreUserZones(VARIANT_BOOL* ZonesRestored) {
  TAV_TRACE("CUserZones.RestoreUserZones", "ZonesRestored = 0x%x", ZonesRestored);
  if (!ZonesRestored) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = m_Page ? m_Page->RestoreUserZones() : E_FAIL;
  *ZonesRestored = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUserZones::Add(ZONETYPE Type, LONG Index, IUserZone** Zone) {
  TAV_TRACE("CUserZones.Add", "ZONETYPE=%i, Index=%i, LPIUSERZONE=0x%x", Type, Index, Zone);
  if (!Zone) {  // before anything is added
    TAV_FAILED(E_POINTER);
    TAV_RETURN(E_POINTER);
  }
  *Zone = nullptr;
  const LONG bit = tav::zones::ZoneTypeBit(Type);
  if (bit < 0) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  DM::IP<DM::IDMZones> list;
  HRESULT hr = GetZoneList(ZoneKind::User, &list);
  if (SUCCEEDED(hr) && !list) hr = E_FAIL;
  if (SUCCEEDED(hr) && Index < 0) hr = list->GetCount(&Index);
  DM::IP<DM::IDMZone> zone;
  if (SUCCEEDED(hr)) hr = list->Insert(Index, bit, &zone);
  LONG id = -1;
  if (SUCCEEDED(hr)) hr = zone ? zone->GetUniqueID(&id) : E_FAIL;
  if (SUCCEEDED(hr)) hr = MakeZone(id, Zone);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUserZones::Remove(VARIANT Item) {
  TAV_TRACE("CUserZones.Remove", "Item=%i", Item.vt);
  ObjectLock lock(this);
  const VARIANT* item = Item.vt == (VT_BYREF | VT_VARIANT) && Item.pvarVal ? Item.pvarVal : &Item;
  const VARTYPE type = item->vt & ~VT_BYREF;
  HRESULT hr = S_OK;
  ATL::CComPtr<IUserZone> object;
  ATL::CComVariant number;
  if (type == VT_UNKNOWN || type == VT_DISPATCH) {
    IUnknown* unknown = (item->vt & VT_BYREF) ? (item->ppunkVal ? *item->ppunkVal : nullptr) : item->punkVal;
    hr = unknown ? unknown->QueryInterface(IID_IUserZone, reinterpret_cast<void**>(&object)) : E_POINTER;
  } else {
    hr = VariantChangeType(&number, item, 0, VT_I4);
  }
  DM::IP<DM::IDMZones> list;
  if (SUCCEEDED(hr)) hr = GetZoneList(ZoneKind::User, &list);
  if (SUCCEEDED(hr) && !list) hr = E_FAIL;
  if (SUCCEEDED(hr) && object) {
    // Only a zone of this collection (its owner chain answers with this collection).
    ATL::CComPtr<IUserZones> owner;
    if (FAILED(object->QueryInterface(IID_IUserZones, reinterpret_cast<void**>(&owner))) ||
        Identity(owner) != Identity(Self()))
      hr = E_INVALIDARG;
    LONG id = -1;
    if (SUCCEEDED(hr)) hr = object->get_UniqueID(&id);
    DM::IP<DM::IDMZone> zone;
    if (SUCCEEDED(hr)) hr = list->FindByUniqueID(id, &zone, 1);
    if (SUCCEEDED(hr)) hr = list->Remove(zone);
  } else if (SUCCEEDED(hr)) {
    hr = list->RemoveAt(number.lVal);
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUserZones::RemoveAll() {
  TAV_TRACE("CUserZones.RemoveAll", "");
  DM::IP<DM::IDMZones> list;
  HRESULT hr = GetZoneList(ZoneKind::User, &list);
  if (SUCCEEDED(hr)) hr = list ? list->RemoveAll(0, static_cast<LONG>(0xFFFFFFFF)) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

HRESULT CUserZones::ForEachZone(const std::function<HRESULT(IUserZone*)>& call) {
  IUnknown* unknown = nullptr;
  HRESULT hr = get__NewEnum(&unknown);
  ATL::CComPtr<IUnknown> enumerator;
  enumerator.Attach(unknown);
  ATL::CComPtr<IEnumVARIANT> items;
  if (SUCCEEDED(hr)) hr = enumerator->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items));
  while (SUCCEEDED(hr)) {
    ATL::CComVariant item;
    if (items->Next(1, &item, nullptr) != S_OK) break;
    ATL::CComPtr<IUserZone> zone;
    hr = (item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal
             ? item.punkVal->QueryInterface(IID_IUserZone, reinterpret_cast<void**>(&zone))
             : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = call(zone);
  }
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CUserZones::ShiftZones(TAVRPOINT* Shift) {
  TAV_TRACE("CUserZones.ShiftZones", "Shift=0x%x", Shift);
  const HRESULT hr = Shift ? ForEachZone([&](IUserZone* zone) { return zone->Shift(Shift); }) : E_INVALIDARG;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUserZones::ScaleZones(float Percent) {
  TAV_TRACE("CUserZones.ScaleZones", "Percent=%f", Percent);
  const HRESULT hr = ForEachZone([&](IUserZone* zone) { return zone->Scale(Percent); });
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

HRESULT CUserZones::ChangeSelection(const CFuncTrace& _tavTrace, LONG set, LONG clear) {
  DM::IP<DM::IDMZoneList> face;
  HRESULT hr = ZoneListFace(&face);
  if (SUCCEEDED(hr)) hr = face->ChangeStateAll(set, clear);
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

STDMETHODIMP CUserZones::SelectAll() {
  TAV_TRACE("CUserZones.SelectAll", "");
  TAV_RETURN(ChangeSelection(_tavTrace, kSelected, 0));
}

STDMETHODIMP CUserZones::DeselectAll() {
  TAV_TRACE("CUserZones.DeselectAll", "");
  TAV_RETURN(ChangeSelection(_tavTrace, 0, kSelected));
}
