// A text search of a document, behind ISearchText: a child of the document that holds the
// hub's search object, on which every operation is one call. The current match and the
// marks live in the hub.
#pragma once

#include "DMDocument.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"
#include "core/HubPtr.h"

class CKitDocument;

class CSearchText : public ATL::IDispatchImpl<ISearchText, &IID_ISearchText, &LIBID_Tavrelix, 9, 0>,
                    public CErrorInfoImpl<&CLSID_SearchText, &IID_ISearchText>,
                    public ATL::CComTearOffObjectBase<CKitDocument, ATL::CComMultiThreadModel> {
 public:
  DECLARE_GET_CONTROLLING_UNKNOWN()
  BEGIN_COM_MAP(CSearchText)
  COM_INTERFACE_ENTRY(ISearchText)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  // The hub's search object; given once, right after creation.
  void SetSearch(DM::IP<DM::IDMFindText> search) { m_search = std::move(search); }

  STDMETHOD(Next)() override;
  STDMETHOD(Process)(FindTextAction Action, VARIANT_BOOL Set) override;
  STDMETHOD(Redact)() override;
  STDMETHOD(Text)(FINDTEXTCONTEXT* Context, BSTR* Text) override;

 private:
  DM::IP<DM::IDMFindText> m_search;
  IUnknown* m_pFTM = nullptr;
};
