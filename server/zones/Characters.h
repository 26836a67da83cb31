// The recognised characters of a page, of one OCR zone or of one table cell. The page makes
// a new collection for every request and writes its scope once before handing it out;
// counts and letters are asked of the hub page on every call, so a collection made before
// recognition shows the letters once the page is recognised.
#pragma once

#include "DMZones.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"

class CKitPage;

class CCharacters : public ATL::IDispatchImpl<ICharacters, &IID_ICharacters, &LIBID_Tavrelix, 9, 0>,
                    public CErrorInfoImpl<&CLSID_Characters, &IID_ICharacters>,
                    public ATL::CComTearOffObjectBase<CKitPage, ATL::CComMultiThreadModel> {
 public:
  CCharacters();
  ~CCharacters();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CCharacters)
  COM_INTERFACE_ENTRY(ICharacters)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // The scope of the page's Characters(OCRZoneIndex, CellNumber) arguments: a present,
  // non-negative zone index selects that OCR zone, a present non-negative cell number that
  // cell (which wins). DISP_E_TYPEMISMATCH for a present argument that is not a number.
  static HRESULT ScopeOf(const VARIANT& zoneIndex, const VARIANT& cellNumber, DM::DMLetterScope* scope);
  // Set once by the page before the collection is handed out.
  void SetScope(const DM::DMLetterScope& scope) { m_Scope = scope; }
  // The letters of a scope, or null with S_OK while the page is not recognised.
  static HRESULT LettersOf(DM::IDMPage* page, const DM::DMLetterScope& scope, DM::IP<DM::ICVVector>* letters);
  // The letter of a vector element.
  static HRESULT LetterAt(DM::ICVVector* letters, LONG index, DM::IP<DM::IDMLetter>* letter);

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, ICharacter** Character) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_Document)(IDocument** Document) override;
  STDMETHOD(get_OCRZoneIndex)(LONG* Index) override;
  STDMETHOD(get_CellNumber)(LONG* Number) override;

 private:
  IUnknown* Self() { return static_cast<ICharacters*>(this); }
  HRESULT IsRecognized(bool* recognized) const;
  HRESULT MakeCharacter(const DM::IP<DM::IDMLetter>& letter, ICharacter** out);

  DM::DMLetterScope m_Scope{0, -1, -1, -1};
  DM::IP<DM::IDMPage> m_Page;
  IUnknown* m_pFTM = nullptr;
};
