#include "UserZone.h"

#include "TableCells.h"
#include "UserZones.h"

namespace {
constexpr LONG kSelected = 0x20;
}  // namespace

CUserZone::CUserZone() {
  TAV_TRACE("CUserZone.CUserZone", "");
  TAV_INFO(" Return ", 0);
}

CUserZone::~CUserZone() {
  TAV_TRACE("CUserZone.~CUserZone", "");
  TAV_INFO(" Return ", 0);
}

HRESULT CUserZone::MakeTableCells(ITableCells** TableCells) { return CTableCells<CUserZone>::Make(this, TableCells); }

HRESULT CUserZone::Change(const CFuncTrace& _tavTrace, bool notify, const ZoneChange& change) {
  DM::IP<DM::IDMZone> zone;
  DM::IP<DM::IDMZoneShape> shape;
  HRESULT hr = CheckObject(&zone, &shape, false);
  if (SUCCEEDED(hr)) hr = change(zone.get());
  if (hr == E_INVALIDARG) return hr;  // the argument was refused (and recorded) by change
  if (SUCCEEDED(hr) && notify) hr = m_Page->NotifyZoneChange(1);
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

HRESULT CUserZone::ChangeShape(const CFuncTrace& _tavTrace, bool check, const ShapeChange& change) {
  DM::IP<DM::IDMZone> zone;
  DM::IP<DM::IDMZoneShape> shape;
  HRESULT hr = CheckObject(&zone, &shape, true);
  DM::IP<DM::IDMZoneShape> copy;
  if (SUCCEEDED(hr)) hr = shape->Clone(&copy);
  if (SUCCEEDED(hr) && !copy) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = change(copy.get());
  if (SUCCEEDED(hr) && check) {
    DM::IP<DM::IDMZoneTable> table;
    const bool isTable = SUCCEEDED(zone->QueryInterface(IidOf<DM::IDMZoneTable>(), reinterpret_cast<void**>(&table)));
    LONG valid = 1, fault = isTable ? 1 : 0;
    if (isTable)
      hr = copy->QueryTableFault(&fault);
    else if (SUCCEEDED(hr = copy->QueryValid(&valid)))
      hr = copy->QueryFault(&fault);
    if (SUCCEEDED(hr) && (!valid || fault)) hr = E_INVALIDARG;  // the copy is dropped
  }
  if (SUCCEEDED(hr)) hr = zone->SetShape(copy);
  if (SUCCEEDED(hr)) hr = m_Page->NotifyZoneChange(1);
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

HRESULT CUserZone::PutFlag(const CFuncTrace& _tavTrace, VARIANT_BOOL value, LONG bit) {
  return Change(_tavTrace, true, [&](DM::IDMZone* zone) {
    // The word is read and written back under the collection's lock, which every zone
    // object of the page shares, so two flags set at once both stay set.
    CUserZones::ObjectLock lock(m_pOwner);
    LONG flags = 0;
    HRESULT hr = zone->GetCheckFlags(&flags);
    if (FAILED(hr)) return hr;
    flags = value == VARIANT_TRUE ? flags | bit : flags & ~bit;
    return zone->SetCheckFlags(flags);
  });
}

HRESULT CUserZone::PutBit(const CFuncTrace& _tavTrace, LONG n, LONG last,
                          HRESULT (STDMETHODCALLTYPE DM::IDMZone::*set)(LONG)) {
  return Change(_tavTrace, true, [&](DM::IDMZone* zone) {
    if (static_cast<ULONG>(n) > static_cast<ULONG>(last)) {
      TAV_INVALID_PARAMETER();
      return E_INVALIDARG;
    }
    return (zone->*set)(1L << n);
  });
}

STDMETHODIMP CUserZone::put_Type(ZONETYPE Type) {
  TAV_TRACE("UserZone.put_Type", "ZoneType=%i", Type);
  TAV_RETURN(Change(_tavTrace, true, [&](DM::IDMZone* zone) {
    LONG current = 0;
    HRESULT hr = zone->GetType(&current);
    if (FAILED(hr)) return hr;
    const LONG bit = tav::zones::ZoneTypeBit(Type);
    if (bit < 0) {
      TAV_INVALID_PARAMETER();
      return E_INVALIDARG;
    }
    if (bit == current) return S_OK;
    if ((bit == DM::DM_WT_TABLE) == (current == DM::DM_WT_TABLE)) return zone->SetType(bit);
    // The zone becomes a table or stops being one: the list keeps the table structure.
    DM::IP<DM::IDMZones> list;
    hr = GetZoneList(ZoneKind::User, &list);
    if (SUCCEEDED(hr)) hr = list ? list->ChangeZoneType(bit, DM::IP<DM::IDMZone>(zone)) : E_FAIL;
    return hr;
  }));
}

STDMETHODIMP CUserZone::put_BoundingRect(TAVRRECT BoundingRect) {
  TAV_TRACE("UserZone.put_BoundingRect", "");
  TAV_RETURN(ChangeShape(_tavTrace, false, [&](DM::IDMZoneShape* copy) {
    HRESULT hr = PixToTWIPS(&BoundingRect);
    if (FAILED(hr)) return hr;
    const RECT rect = tav::zones::HubRectOf(BoundingRect);
    return copy->SetRect(&rect);
  }));
}

STDMETHODIMP CUserZone::put_Module(RECOGNITIONMODULE Module) {
  TAV_TRACE("UserZone.put_Module", "RECOGNITIONMODULE=%i", Module);
  TAV_RETURN(PutBit(_tavTrace, Module, 14, &DM::IDMZone::SetModule));
}

STDMETHODIMP CUserZone::put_ZoneFillingMethod(FILLINGMETHOD Method) {
  TAV_TRACE("UserZone.put_ZoneFillingMethod", "FILLINGMETHOD=%i", Method);
  TAV_RETURN(PutBit(_tavTrace, Method, 16, &DM::IDMZone::SetFillingMethod));
}

STDMETHODIMP CUserZone::put_Filter(CHR_FILTER Filter) {
  TAV_TRACE("UserZone.put_Filter", "CHR_FILTER=%i", Filter);
  TAV_RETURN(Change(_tavTrace, true,
                    [&](DM::IDMZone* zone) { return zone->SetFilter(Filter & tav::zones::kFilterBits); }));
}

STDMETHODIMP CUserZone::put_UserDictSection(BSTR Section) {
  TAV_TRACE("UserZone.put_UserDictSection", "strUserDictSection=%ws", Section);
  if (!Section) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  TAV_RETURN(Change(_tavTrace, true, [&](DM::IDMZone* zone) { return zone->SetUDSection(Section); }));
}

STDMETHODIMP CUserZone::put_IgnoreCase(VARIANT_BOOL IgnoreCase) {
  TAV_TRACE("UserZone.put_IgnoreCase", "IgnoreCase=%i", IgnoreCase);
  TAV_RETURN(PutFlag(_tavTrace, IgnoreCase, 0x100));
}
STDMETHODIMP CUserZone::put_DisableUserDict(VARIANT_BOOL Disabled) {
  TAV_TRACE("UserZone.put_DisableUserDict", "Disabled=%i", Disabled);
  TAV_RETURN(PutFlag(_tavTrace, Disabled, 0x8));
}
STDMETHODIMP CUserZone::put_DisableVerticalDict(VARIANT_BOOL Disabled) {
  TAV_TRACE("UserZone.put_DisableVerticalDict", "Disabled=%i", Disabled);
  TAV_RETURN(PutFlag(_tavTrace, Disabled, 0x10));
}
STDMETHODIMP CUserZone::put_DisableSpellLangDict(VARIANT_BOOL Disabled) {
  TAV_TRACE("UserZone.put_DisableSpellLangDict", "Disabled=%i", Disabled);
  TAV_RETURN(PutFlag(_tavTrace, Disabled, 0x20));
}
STDMETHODIMP CUserZone::put_DisableCorrection(VARIANT_BOOL Disabled) {
  TAV_TRACE("UserZone.put_DisableCorrection", "Disabled=%i", Disabled);
  TAV_RETURN(PutFlag(_tavTrace, Disabled, 0x40));
}
STDMETHODIMP CUserZone::put_DisableUserCheck(VARIANT_BOOL Disabled) {
  TAV_TRACE("UserZone.put_DisableUserCheck", "Disabled=%i", Disabled);
  TAV_RETURN(PutFlag(_tavTrace, Disabled, 0x80));
}
STDMETHODIMP CUserZone::put_IgnoreWhiteSpace(VARIANT_BOOL IgnoreWhiteSpace) {
  TAV_TRACE("UserZone.put_IgnoreWhiteSpace", "IgnoreWhiteSpace=%i", IgnoreWhiteSpace);
  TAV_RETURN(PutFlag(_tavTrace, IgnoreWhiteSpace, 0x200));
}
STDMETHODIMP CUserZone::put_CheckFullLines(VARIANT_BOOL CheckFullLines) {
  TAV_TRACE("UserZone.put_CheckFullLines", "CheckFullLines=%i", CheckFullLines);
  TAV_RETURN(PutFlag(_tavTrace, CheckFullLines, 0x400));
}
STDMETHODIMP CUserZone::put_IncludePunctuation(VARIANT_BOOL IncludePunctuation) {
  TAV_TRACE("UserZone.put_IncludePunctuation", "IncludePunctuation=%i", IncludePunctuation);
  TAV_RETURN(PutFlag(_tavTrace, IncludePunctuation, 0x800));
}
STDMETHODIMP CUserZone::put_CorrectProperNames(VARIANT_BOOL CorrectProperNames) {
  TAV_TRACE("UserZone.put_CorrectProperNames", "CorrectProperNames=%i", CorrectProperNames);
  TAV_RETURN(PutFlag(_tavTrace, CorrectProperNames, 0x1000));
}

HRESULT CUserZone::ChangeArea(const CFuncTrace& _tavTrace, const TAVRRECT* Rect,
                              HRESULT (STDMETHODCALLTYPE DM::IDMZoneShape::*change)(RECT)) {
  if (!Rect) {
    TAV_FAILED(E_POINTER);
    return E_POINTER;
  }
  TAVRRECT rect = *Rect;
  return ChangeShape(_tavTrace, true, [&](DM::IDMZoneShape* copy) {
    HRESULT hr = PixToTWIPS(&rect);
    return FAILED(hr) ? hr : (copy->*change)(tav::zones::HubRectOf(rect));
  });
}

STDMETHODIMP CUserZone::AddRect(TAVRRECT* Rect) {
  TAV_TRACE("UserZone.AddRect", "Rect=0x%x", Rect);
  TAV_RETURN(ChangeArea(_tavTrace, Rect, &DM::IDMZoneShape::AddRect));
}

STDMETHODIMP CUserZone::SubRect(TAVRRECT* Rect) {
  TAV_TRACE("UserZone.SubRect", "Rect=0x%x", Rect);
  TAV_RETURN(ChangeArea(_tavTrace, Rect, &DM::IDMZoneShape::SubtractRect));
}

STDMETHODIMP CUserZone::Shift(TAVRPOINT* Shift) {
  TAV_TRACE("UserZone.Shift", "Shift=0x%x", Shift);
  if (!Shift) {
    TAV_FAILED(E_POINTER);
    TAV_RETURN(E_POINTER);
  }
  TAVRPOINT by = *Shift;
  TAV_RETURN(ChangeShape(_tavTrace, false, [&](DM::IDMZoneShape* copy) {
    HRESULT hr = PixToTWIPS(&by);
    return FAILED(hr) ? hr : copy->Offset(POINT{by.x, by.y});
  }));
}

STDMETHODIMP CUserZone::Scale(float Percent) {
  TAV_TRACE("UserZone.Scale", "Percent=%f", Percent);
  TAV_RETURN(ChangeShape(_tavTrace, false, [&](DM::IDMZoneShape* copy) { return copy->Scale(Percent / 100.0f); }));
}

STDMETHODIMP CUserZone::put_FormFieldName(BSTR FormFieldName) {
  TAV_TRACE("UserZone.put_FormFieldName", "FormFieldName=%ws", FormFieldName);
  HRESULT hr = m_Page ? m_Page->SetFormFieldName(m_ID, FormFieldName) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUserZone::put_Selected(VARIANT_BOOL Selected) {
  TAV_TRACE("UserZone.put_Selected", "bSelected=0x%x", Selected);
  TAV_RETURN(Change(_tavTrace, false, [&](DM::IDMZone* zone) {
    return Selected == VARIANT_TRUE ? zone->ChangeState(kSelected, 0) : zone->ChangeState(0, kSelected);
  }));
}

STDMETHODIMP CUserZone::get_Selected(VARIANT_BOOL* Selected) {
  TAV_TRACE("UserZone.get_Selected", "pbSelected=0x%x", Selected);
  if (!Selected) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG state = 0;
  const HRESULT hr = Change(_tavTrace, false, [&](DM::IDMZone* zone) { return zone->GetState(&state); });
  *Selected = (state & kSelected) ? VARIANT_TRUE : VARIANT_FALSE;  // VARIANT_FALSE after a failure
  TAV_RETURN(hr);
}
