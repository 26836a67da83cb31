// One User zone of a page, made by its collection CUserZones: the read side of CZoneBase and
// the editing members. Every change goes to the hub zone found again by its identifier; a
// geometry change installs a changed copy of the zone's shape. Changes that matter to
// recognition are told to the hub page (NotifyZoneChange), whose answer is the result.
#pragma once

#include <functional>

#include "ZoneBase.h"

class CUserZones;

class CUserZone : public CZoneBase<&CLSID_UserZone, IUserZone, &IID_IUserZone, CUserZones, ZoneKind::User> {
 public:
  CUserZone();
  ~CUserZone();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CUserZone)
  COM_INTERFACE_ENTRY(IUserZone)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  STDMETHOD(put_Type)(ZONETYPE Type) override;
  STDMETHOD(put_BoundingRect)(TAVRRECT BoundingRect) override;
  STDMETHOD(put_Module)(RECOGNITIONMODULE Module) override;
  STDMETHOD(put_ZoneFillingMethod)(FILLINGMETHOD Method) override;
  STDMETHOD(put_Filter)(CHR_FILTER Filter) override;
  STDMETHOD(put_UserDictSection)(BSTR Section) override;
  STDMETHOD(put_IgnoreCase)(VARIANT_BOOL IgnoreCase) override;
  STDMETHOD(put_DisableUserDict)(VARIANT_BOOL Disabled) override;
  STDMETHOD(put_DisableVerticalDict)(VARIANT_BOOL Disabled) override;
  STDMETHOD(put_DisableSpellLangDict)(VARIANT_BOOL Disabled) override;
  STDMETHOD(put_DisableCorrection)(VARIANT_BOOL Disabled) override;
  STDMETHOD(put_DisableUserCheck)(VARIANT_BOOL Disabled) override;
  STDMETHOD(put_IgnoreWhiteSpace)(VARIANT_BOOL IgnoreWhiteSpace) override;
  STDMETHOD(put_CheckFullLines)(VARIANT_BOOL CheckFullLines) override;
  STDMETHOD(put_IncludePunctuation)(VARIANT_BOOL IncludePunctuation) override;
  STDMETHOD(put_CorrectProperNames)(VARIANT_BOOL CorrectProperNames) override;
  STDMETHOD(AddRect)(TAVRRECT* Rect) override;
  STDMETHOD(SubRect)(TAVRRECT* Rect) override;
  STDMETHOD(Shift)(TAVRPOINT* Shift) override;
  STDMETHOD(Scale)(float Percent) override;
  STDMETHOD(put_FormFieldName)(BSTR FormFieldName) override;
  STDMETHOD(put_Selected)(VARIANT_BOOL Selected) override;
  STDMETHOD(get_Selected)(VARIANT_BOOL* Selected) override;

 protected:
  HRESULT MakeTableCells(ITableCells** TableCells) override;

 private:
  using ZoneChange = std::function<HRESULT(DM::IDMZone*)>;
  using ShapeChange = std::function<HRESULT(DM::IDMZoneShape*)>;
  // The frame of a setter: CheckObject, change(zone), then the notification when notify;
  // the failure record.
  HRESULT Change(const CFuncTrace& _tavTrace, bool notify, const ZoneChange& change);
  // The frame of a geometry change: a copy of the shape changed, checked by the hub's shape
  // tests when check, installed, and the page notified.
  HRESULT ChangeShape(const CFuncTrace& _tavTrace, bool check, const ShapeChange& change);
  // A rectangle (pixels) added to or taken from the shape, checked by the hub's shape tests.
  HRESULT ChangeArea(const CFuncTrace& _tavTrace, const TAVRRECT* Rect,
                     HRESULT (STDMETHODCALLTYPE DM::IDMZoneShape::*change)(RECT));
  // One bit of the checking flag word, set for exactly VARIANT_TRUE.
  HRESULT PutFlag(const CFuncTrace& _tavTrace, VARIANT_BOOL value, LONG bit);
  // A single-bit word 1 << n for n 0..last; a larger n is refused.
  HRESULT PutBit(const CFuncTrace& _tavTrace, LONG n, LONG last, HRESULT (STDMETHODCALLTYPE DM::IDMZone::*set)(LONG));
};
