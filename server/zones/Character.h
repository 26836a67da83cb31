// One recognised character: a hub letter read afresh on every call. Made by the characters
// collection for every Item and every element of an enumeration. The rules that turn a
// letter into values are shared with the page's array of TAVRCHARACTER records, so a
// property and its record field always agree.
#pragma once

#include "DMZones.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"

class CCharacters;
class CFuncTrace;

class CCharacter : public ATL::IDispatchImpl<ICharacter, &IID_ICharacter, &LIBID_Tavrelix, 9, 0>,
                   public CErrorInfoImpl<&CLSID_Character, &IID_ICharacter>,
                   public ATL::CComTearOffObjectBase<CCharacters, ATL::CComMultiThreadModel> {
 public:
  CCharacter();
  ~CCharacter();

  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CCharacter)
  COM_INTERFACE_ENTRY(ICharacter)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // Set once by the collection before the object is handed out.
  void SetLetter(const DM::IP<DM::IDMLetter>& letter) { m_Letter = letter; }

  // The letter's values as the interface gives them.
  static LONG FontOf(LONG fontBits);
  static LONG DataOf(LONG dataBits);
  static VARIANT_BOOL CertainWordOf(LONG dataBits);
  static LONG SpaceTypeOf(int kind, LONG code);
  // New arrays of the guess codes (VT_I2) and the suggestions (VT_BSTR), lower bound 0;
  // *out receives an array only on success.
  static HRESULT GuessesOf(DM::IDMLetter* letter, SAFEARRAY** out);
  static HRESULT SuggestionsOf(DM::IDMLetter* letter, SAFEARRAY** out);
  // Fills a record (whose arrays are null) from a letter; on failure it holds no array.
  static HRESULT Fill(DM::IDMLetter* letter, TAVRCHARACTER* record);

  STDMETHOD(get_left)(LONG* Left) override;
  STDMETHOD(get_top)(LONG* Top) override;
  STDMETHOD(get_Width)(LONG* Width) override;
  STDMETHOD(get_Height)(LONG* Height) override;
  STDMETHOD(get_Base)(LONG* Base) override;
  STDMETHOD(get_Code)(LONG* Code) override;
  STDMETHOD(get_Confidence)(LONG* Confidence) override;
  STDMETHOD(get_CertainWord)(VARIANT_BOOL* CertainWord) override;
  STDMETHOD(get_FontSize)(LONG* FontSize) override;
  STDMETHOD(get_Font)(LONG* Font) override;
  STDMETHOD(get_Data)(LONG* Data) override;
  STDMETHOD(get_Language)(LANGUAGES* Language) override;
  STDMETHOD(get_Language2)(LONG* Language2) override;
  STDMETHOD(get_ForeColor)(OLE_COLOR* Color) override;
  STDMETHOD(get_BackColor)(OLE_COLOR* Color) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_Document)(IDocument** Document) override;
  STDMETHOD(get_Guesses)(SAFEARRAY** Guesses) override;
  STDMETHOD(get_Suggestions)(SAFEARRAY** Suggestions) override;
  STDMETHOD(GetSpaceInfo)(LONG* Count, LONG* Type) override;

 private:
  IUnknown* Self() { return static_cast<ICharacter*>(this); }
  // A plain getter: the record field value(info), with its value record when name is given.
  template <class Out, class Value>
  HRESULT Read(const CFuncTrace& trace, Out* out, const char* name, Value&& value);

  DM::IP<DM::IDMLetter> m_Letter;
  IUnknown* m_pFTM = nullptr;
};
