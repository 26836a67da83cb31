// CZoneBase: the automation face of one zone of a page as the hub holds it. The object
// holds only the hub page and the zone's identifier; every member finds the hub zone again
// by that identifier (CheckObject) and reads it at the moment of the call, answering
// CO_E_RELEASED once the hub's list of its kind no longer holds it. Instantiated for the OCR,
// user and background zones, each made by its collection (CZones) as a CTearOffObject.
#pragma once

#include <string>

#include "Tavrelix.h"
#include "ZoneConversion.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"
#include "core/FuncTrace.h"

namespace tav::zones {

// Hub bit words and the type library's enums: the position of the one set bit, or -1.
LONG SingleBit(LONG word, LONG bits);
// The hub zone type bit as a ZONETYPE, -1 for a word outside the table.
LONG ZoneTypeOf(LONG hubType);
// A ZONETYPE as its hub bit, -1 outside 0 to 8 (negative values included).
LONG ZoneTypeBit(LONG type);
// CELLBORDERSTYLE as hub style bits (CB_UNKNOWN 0, -1 outside the enum), and hub bits back
// (CB_AUTO for bits other than 1, 2, 4, 8).
LONG BorderBits(LONG style);
CELLBORDERSTYLE BorderStyleOf(LONG bits);
// A TAVRRECT (already TWIPS) as a hub rectangle, its far edges summed in 64 bits and held
// to the 32-bit range.
RECT HubRectOf(const TAVRRECT& rect);
// A hub rectangle as a TAVRRECT (still TWIPS).
TAVRRECT RectOf(const RECT& rect);
// A section name, narrow (ANSI code page) or wide; E_FAIL when it has neither form.
HRESULT SectionText(DM::ICVVar* value, std::u16string* text);

inline constexpr LONG kFilterBits = 0x3F;  // FILTER_DIGIT .. FILTER_PLUS

}  // namespace tav::zones

template <const CLSID* pclsid, class IZone, const IID* piid, class CZones, ZoneKind kKind>
class CZoneBase : public CZoneConversion,
                  public ATL::IDispatchImpl<IZone, piid, &LIBID_Tavrelix, 9, 0>,
                  public CErrorInfoImpl<pclsid, piid>,
                  public ATL::CComTearOffObjectBase<CZones, ATL::CComMultiThreadModel> {
 public:
  using CErrorInfoImpl<pclsid, piid>::Error;

  // The class's own (DECLARE_GET_CONTROLLING_UNKNOWN), or the page's for a contained collection.
  virtual IUnknown* GetControllingUnknown() = 0;

  // Written once by the collection before the object is handed out.
  void Init(LONG id, const DM::IP<DM::IDMPage>& page) {
    m_ID = id;
    m_Page = page;
  }

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_pFTM); }
  void FinalRelease() {
    TAV_TRACE("ZoneBase.FinalRelease", "");
    IUnknown* marshaler = m_pFTM;
    m_pFTM = nullptr;
    if (marshaler) marshaler->Release();
    m_Page.clear();
    TAV_INFO(" Return ", 0);
  }

  // The hub zone (and its shape when wanted): S_OK, or CO_E_RELEASED once the list of the
  // object's kind does not hold the identifier.
  HRESULT CheckObject(DM::IP<DM::IDMZone>* zone, DM::IP<DM::IDMZoneShape>* shape, bool wantShape) const {
    DM::IP<DM::IDMZones> list;
    HRESULT hr = GetZoneList(kKind, &list);
    if (SUCCEEDED(hr)) hr = list ? list->ItemByUniqueID(m_ID, zone) : E_FAIL;
    if (hr == S_OK && !zone->get()) hr = E_FAIL;
    if (hr == S_OK && wantShape) {
      hr = (*zone)->GetShape(shape);
      if (hr == S_OK && !shape->get()) hr = E_FAIL;
    }
    list.clear();
    if (FAILED(hr)) TAV_RECORD(morlisk::kError, "ZoneBase.CheckObject: failed! HRESULT = ", hr);
    return hr == S_OK ? S_OK : CO_E_RELEASED;
  }

  STDMETHOD(get_Engine)(IEngine** Engine) {
    TAV_TRACE("ZoneBase.get_Engine", "Engine=0x%x", Engine);
    TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
  }
  STDMETHOD(get_Document)(IDocument** Document) {
    TAV_TRACE("ZoneBase.get_Document", "LPIDOCUMENT=0x%x", Document);
    TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
  }

  STDMETHOD(get_Type)(ZONETYPE* Type) {
    TAV_TRACE("ZoneBase.get_Type", "ZONETYPE=0x%x", Type);
    TAV_RETURN(ReadZone(_tavTrace, Type, [&](DM::IDMZone* zone) {
      LONG bits = 0;
      HRESULT hr = zone->GetType(&bits);
      if (FAILED(hr)) return hr;
      const LONG type = tav::zones::ZoneTypeOf(bits);
      if (type < 0) return E_FAIL;
      *Type = static_cast<ZONETYPE>(type);
      return hr;
    }));
  }

  STDMETHOD(get_BoundingRect)(TAVRRECT* BoundingRect) {
    TAV_TRACE("ZoneBase.get_BoundingRect", "TAVRRECT=0x%x", BoundingRect);
    if (!BoundingRect) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    const HRESULT hr = ReadShape(_tavTrace, [&](DM::IDMZoneShape* shape) {
      RECT rect{};
      HRESULT rc = shape->GetBoundingRect(&rect);
      if (FAILED(rc)) return rc;
      *BoundingRect = tav::zones::RectOf(rect);
      return TWIPSToPix(BoundingRect);
    });
    RectRecord(_tavTrace, "BoundingRect", *BoundingRect);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_RectCount)(LONG* RectCount) {
    TAV_TRACE("ZoneBase.get_RectCount", "RectCount=0x%x", RectCount);
    TAV_RETURN(ReadCount(_tavTrace, RectCount, "RectCount", &DM::IDMZoneShape::GetRectCount));
  }
  STDMETHOD(get_PointCount)(LONG* PointCount) {
    TAV_TRACE("ZoneBase.get_PointCount", "PointCount=0x%x", PointCount);
    TAV_RETURN(ReadCount(_tavTrace, PointCount, "PointCount", &DM::IDMZoneShape::GetPointCount));
  }

  STDMETHOD(Rect)(LONG Index, TAVRRECT* pRect) {
    TAV_TRACE("ZoneBase.get_Rect", "Index=%i, TAVRRECT=0x%x", Index, pRect);
    if (!pRect) {
      TAV_ERROR(": Rect parameter is invalid!");
      TAV_RETURN(E_POINTER);
    }
    const HRESULT hr = ReadShape(_tavTrace, [&](DM::IDMZoneShape* shape) {
      RECT rect{};
      HRESULT rc = shape->GetRect(Index, &rect);
      if (FAILED(rc)) return rc;
      *pRect = tav::zones::RectOf(rect);
      return TWIPSToPix(pRect);
    });
    RectRecord(_tavTrace, "pRect", *pRect);
    TAV_RETURN(hr);
  }

  STDMETHOD(Point)(LONG Index, TAVRPOINT* pPoint) {
    TAV_TRACE("ZoneBase.get_Point", "Index=%i, TAVRPOINT=0x%x", Index, pPoint);
    if (!pPoint) {
      TAV_ERROR(": Point parameter is invalid!");
      TAV_RETURN(E_POINTER);
    }
    const HRESULT hr = ReadShape(_tavTrace, [&](DM::IDMZoneShape* shape) {
      POINT point{};
      HRESULT rc = shape->GetPoint(Index, &point);
      if (FAILED(rc)) return rc;
      pPoint->x = point.x;
      pPoint->y = point.y;
      return TWIPSToPix(pPoint);
    });
    _tavTrace.Record(__LINE__, morlisk::kValue, ": <pPoint->x = ", pPoint->x, "> <pPoint->y = ", pPoint->y, ">");
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Module)(RECOGNITIONMODULE* Module) {
    TAV_TRACE("ZoneBase.get_Module", "RECOGNITIONMODULE=0x%x", Module);
    TAV_RETURN(ReadBit(_tavTrace, Module, &DM::IDMZone::GetModule, 14));
  }
  STDMETHOD(get_ZoneFillingMethod)(FILLINGMETHOD* Method) {
    TAV_TRACE("ZoneBase.get_ZoneFillingMethod", "FILLINGMETHOD=0x%x", Method);
    TAV_RETURN(ReadBit(_tavTrace, Method, &DM::IDMZone::GetFillingMethod, 16));
  }
  STDMETHOD(get_Filter)(CHR_FILTER* Filter) {
    TAV_TRACE("ZoneBase.get_Filter", "CHR_FILTER=0x%x", Filter);
    TAV_RETURN(ReadZone(_tavTrace, Filter, [&](DM::IDMZone* zone) {
      LONG bits = 0;
      HRESULT hr = zone->GetFilter(&bits);
      if (SUCCEEDED(hr)) *Filter = static_cast<CHR_FILTER>(bits & tav::zones::kFilterBits);
      return hr;
    }));
  }

  STDMETHOD(get_UserDictSection)(BSTR* Section) {
    TAV_TRACE("ZoneBase.get_UserDictSection", "UserDictSection=0x%x", Section);
    std::u16string text;
    bool made = false;
    const HRESULT hr = ReadZone(_tavTrace, Section, [&](DM::IDMZone* zone) {
      DM::IP<DM::ICVVar> value;
      HRESULT rc = zone->GetUDSection(&value);
      if (FAILED(rc)) return rc;
      rc = tav::zones::SectionText(value.get(), &text);
      if (FAILED(rc)) return rc;
      BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (!copy) return E_OUTOFMEMORY;
      *Section = copy;
      made = true;
      return S_OK;
    });
    if (made) TAV_VALUE("UserDictSection", text.c_str());
    TAV_RETURN(hr);
  }

  STDMETHOD(get_IgnoreCase)(VARIANT_BOOL* IgnoreCase) {
    TAV_TRACE("ZoneBase.get_IgnoreCase", "IgnoreCase=0x%x", IgnoreCase);
    TAV_RETURN(ReadFlag(_tavTrace, IgnoreCase, 0x100));
  }
  STDMETHOD(get_DisableUserDict)(VARIANT_BOOL* Disabled) {
    TAV_TRACE("ZoneBase.get_DisableUserDict", "Disabled=0x%x", Disabled);
    TAV_RETURN(ReadFlag(_tavTrace, Disabled, 0x8));
  }
  STDMETHOD(get_DisableVerticalDict)(VARIANT_BOOL* Disabled) {
    TAV_TRACE("ZoneBase.get_DisableVerticalDict", "Disabled=0x%x", Disabled);
    TAV_RETURN(ReadFlag(_tavTrace, Disabled, 0x10));
  }
  STDMETHOD(get_DisableSpellLangDict)(VARIANT_BOOL* Disabled) {
    TAV_TRACE("ZoneBase.get_DisableSpellLangDict", "Disabled=0x%x", Disabled);
    TAV_RETURN(ReadFlag(_tavTrace, Disabled, 0x20));
  }
  STDMETHOD(get_DisableCorrection)(VARIANT_BOOL* Disabled) {
    TAV_TRACE("ZoneBase.get_DisableCorrection", "Disabled=0x%x", Disabled);
    TAV_RETURN(ReadFlag(_tavTrace, Disabled, 0x40));
  }
  STDMETHOD(get_DisableUserCheck)(VARIANT_BOOL* Disabled) {
    TAV_TRACE("ZoneBase.get_DisableUserCheck", "Disabled=0x%x", Disabled);
    TAV_RETURN(ReadFlag(_tavTrace, Disabled, 0x80));
  }
  STDMETHOD(get_IgnoreWhiteSpace)(VARIANT_BOOL* IgnoreWhiteSpace) {
    TAV_TRACE("ZoneBase.get_IgnoreWhiteSpace", "IgnoreWhiteSpace=0x%x", IgnoreWhiteSpace);
    TAV_RETURN(ReadFlag(_tavTrace, IgnoreWhiteSpace, 0x200));
  }
  STDMETHOD(get_CheckFullLines)(VARIANT_BOOL* CheckFullLines) {
    TAV_TRACE("ZoneBase.get_CheckFullLines", "CheckFullLines=0x%x", CheckFullLines);
    TAV_RETURN(ReadFlag(_tavTrace, CheckFullLines, 0x400));
  }
  STDMETHOD(get_IncludePunctuation)(VARIANT_BOOL* IncludePunctuation) {
    TAV_TRACE("ZoneBase.get_IncludePunctuation", "IncludePunctuation=0x%x", IncludePunctuation);
    TAV_RETURN(ReadFlag(_tavTrace, IncludePunctuation, 0x800));
  }
  STDMETHOD(get_CorrectProperNames)(VARIANT_BOOL* CorrectProperNames) {
    TAV_TRACE("ZoneBase.get_CorrectProperNames", "CorrectProperNames=0x%x", CorrectProperNames);
    TAV_RETURN(ReadFlag(_tavTrace, CorrectProperNames, 0x1000));
  }

  // The cells of a table zone (S_FALSE and no collection for another zone).
  STDMETHOD(get_TableCells)(ITableCells** TableCells) {
    TAV_TRACE("ZoneBase.get_TableCells", "LPITABLECELLS=0x%x", TableCells);
    if (!TableCells || *TableCells) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    DM::IP<DM::IDMZone> zone;
    DM::IP<DM::IDMZoneShape> shape;
    HRESULT hr = CheckObject(&zone, &shape, false);
    if (SUCCEEDED(hr)) {
      DM::IP<DM::IDMZoneTable> table;
      table = zone.get();
      hr = table ? MakeTableCells(TableCells) : S_FALSE;
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  // User zones read the page's form field names; OCR zones have none (an empty text).
  STDMETHOD(get_FormFieldName)(BSTR* FormFieldName) {
    TAV_TRACE("ZoneBase.get_FormFieldName", "FormFieldName=0x%x", FormFieldName);
    if (!FormFieldName) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    const OLECHAR* text = u"";
    DM::IP<DM::ICVVar> value;
    HRESULT hr = S_OK;
    if (kKind == ZoneKind::User) {
      hr = m_Page ? m_Page->GetFormFieldName(m_ID, &value) : E_FAIL;
      if (SUCCEEDED(hr)) hr = value ? value->GetAsString(&text) : E_FAIL;
    }
    if (SUCCEEDED(hr)) {
      BSTR copy = text ? SysAllocString(text) : nullptr;
      if (text && !copy) hr = E_OUTOFMEMORY;
      else {
        *FormFieldName = copy;
        TAV_VALUE("FormFieldName", text ? text : u"");
      }
    }
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  LONG ZoneID() const { return m_ID; }

  STDMETHOD(get_UniqueID)(LONG* ID) {
    TAV_TRACE("CZoneBase.get_UniqueID", "plID=%d", ID);
    if (!ID) TAV_RETURN(E_POINTER);
    *ID = m_ID;
    TAV_RETURN(S_OK);
  }

 protected:
  IUnknown* Self() { return static_cast<IZone*>(this); }

  // A new table-cell collection with this zone as owner (the kinds that have tables).
  virtual HRESULT MakeTableCells(ITableCells**) { return E_NOTIMPL; }

  // A getter over the hub zone: the null-pointer check, CheckObject, read(zone), and the
  // failure record.
  template <class Out, class Read>
  HRESULT ReadZone(const CFuncTrace& _tavTrace, Out* out, Read&& read) const {
    if (!out) {
      TAV_INVALID_PARAMETER();
      return E_POINTER;
    }
    DM::IP<DM::IDMZone> zone;
    DM::IP<DM::IDMZoneShape> shape;
    HRESULT hr = CheckObject(&zone, &shape, false);
    if (SUCCEEDED(hr)) hr = read(zone.get());
    if (FAILED(hr)) TAV_FAILED(hr);
    return hr;
  }
  // A getter over the zone's shape (the output was checked by the caller).
  template <class Read>
  HRESULT ReadShape(const CFuncTrace& _tavTrace, Read&& read) const {
    DM::IP<DM::IDMZone> zone;
    DM::IP<DM::IDMZoneShape> shape;
    HRESULT hr = CheckObject(&zone, &shape, true);
    if (SUCCEEDED(hr)) hr = read(shape.get());
    if (FAILED(hr)) TAV_FAILED(hr);
    return hr;
  }
  HRESULT ReadCount(const CFuncTrace& _tavTrace, LONG* out, const char* name,
                    HRESULT (STDMETHODCALLTYPE DM::IDMZoneShape::*get)(LONG*)) const {
    if (!out) {
      TAV_INVALID_PARAMETER();
      return E_POINTER;
    }
    const HRESULT hr = ReadShape(_tavTrace, [&](DM::IDMZoneShape* shape) {
      LONG count = 0;
      HRESULT rc = (shape->*get)(&count);
      if (SUCCEEDED(rc)) *out = count;
      return rc;
    });
    _tavTrace.Record(__LINE__, morlisk::kValue, ": <", name, "=", *out, ">");
    return hr;
  }
  // A single-bit word (1 << n for n 0..last) as its enum n.
  template <class Enum>
  HRESULT ReadBit(const CFuncTrace& _tavTrace, Enum* out, HRESULT (STDMETHODCALLTYPE DM::IDMZone::*get)(LONG*),
                  LONG last) const {
    return ReadZone(_tavTrace, out, [&](DM::IDMZone* zone) {
      LONG bits = 1;
      HRESULT hr = (zone->*get)(&bits);
      if (FAILED(hr)) return hr;
      const LONG n = tav::zones::SingleBit(bits, last + 1);
      if (n < 0) return E_FAIL;
      *out = static_cast<Enum>(n);
      return hr;
    });
  }
  HRESULT ReadFlag(const CFuncTrace& _tavTrace, VARIANT_BOOL* out, LONG bit) const {
    return ReadZone(_tavTrace, out, [&](DM::IDMZone* zone) {
      LONG flags = 0;
      HRESULT hr = zone->GetCheckFlags(&flags);
      if (SUCCEEDED(hr)) *out = (flags & bit) ? VARIANT_TRUE : VARIANT_FALSE;
      return hr;
    });
  }
  static void RectRecord(const CFuncTrace& _tavTrace, const char* name, const TAVRRECT& rect) {
    _tavTrace.Record(__LINE__, morlisk::kValue, ": <", name, "->left = ", rect.left, "> <", name, "->top = ", rect.top,
                     "> <", name, "->width = ", rect.Width, "> <", name, "->height = ", rect.Height, ">");
  }

  LONG m_ID = -1;
  IUnknown* m_pFTM = nullptr;
};
