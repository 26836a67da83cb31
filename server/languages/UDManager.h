// The user-dictionary manager: one user dictionary at a time, kept by the engine in the
// manager's own settings collection; created empty, opened from a file or from a
// document's custom data, saved back where it came from or elsewhere, exported, imported
// into and closed. Its sections are reached through UDSections.
#pragma once

#include <string>

#include "LanguageObject.h"
#include "../core/CachedTearOffObject.h"
#include "Tavrelix.h"
#include "UDSections.h"
#include "atl/atl.h"

class CEngine;

class CUDManager
    : public CLanguageObject<IUDManager, &IID_IUDManager, &CLSID_UDManager, CEngine>,
      public _IPrivateUDManager {
 public:
  CUDManager();
  ~CUDManager();

  BEGIN_COM_MAP(CUDManager)
  COM_INTERFACE_ENTRY(IUDManager)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(_IPrivateUDManager)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IUDSections, CCachedTearOffObject<CUDSections>, m_pSections)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHOD(get_UDSections)(IUDSections** UDSections) override;
  STDMETHOD(get_IsDirty)(VARIANT_BOOL* IsDirty) override;
  STDMETHOD(get_Name)(BSTR* Name) override;
  STDMETHOD(get_Embedded)(VARIANT_BOOL* Embedded) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(Save)() override;
  STDMETHOD(SaveAs)(BSTR UDName, IDocument* Document) override;
  STDMETHOD(Close)() override;
  STDMETHOD(Create)() override;
  STDMETHOD(Open)(BSTR UDName, IDocument* Document) override;
  STDMETHOD(Export)(BSTR UDName, UDSAVESTYLE Style) override;
  STDMETHOD(Import)(BSTR UDName, VARIANT_BOOL KeepSections, BSTR Section) override;

  // _IPrivateUDManager
  STDMETHOD(get_SessionID)(LONG* SessionID) override;

 private:
  // S_OK when no dictionary is open; E_ACCESSDENIED with the method's records when one is;
  // else the engine's failure.
  HRESULT CheckNoneOpen(const CFuncTrace& trace);
  // The open document with the remembered identifier, among the engine's documents.
  HRESULT FindDocument(const CFuncTrace& trace, IDispatch** document);
  // A new temporary file of the manager's own.
  HRESULT TemporaryFile(const CFuncTrace& trace, std::u16string& path);
  // Deletes the temporary copy an embedded dictionary was opened from.
  void DeleteTemporaryCopy();

  LONG m_session = -1;
  ATL::CComBSTR m_name;
  VARIANT_BOOL m_embedded = VARIANT_FALSE;
  LONG m_documentID = -1;
  std::u16string m_copy;  // the temporary copy of the open embedded dictionary
  IUnknown* m_pSections = nullptr;
};
