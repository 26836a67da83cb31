// The engine's collection of open documents, behind IEngine.Documents. It owns the hub's
// document manager, creates documents and lists the live ones in creation order, relays the
// notifications each document receives from the hub as its own events, and spreads the
// engine's time-out and interface language to every document.
//
// The list holds no references: a document takes itself out (under the collection's lock)
// when it is closed or its last reference goes, and the collection hands out a listed
// document only after taking a reference while its count is still above zero.
#pragma once

#include <vector>

#include "Tavrelix.h"
#include "TavrelixProxies.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"
#include "DMDocument.h"
#include "core/HubPtr.h"

class CEngine;
class CKitDocument;

class CDocuments : public ATL::IDispatchImpl<IDocuments, &IID_IDocuments, &LIBID_Tavrelix, 9, 0>,
                   public CErrorInfoImpl<&CLSID_Documents, &IID_IDocuments>,
                   public ATL::IConnectionPointContainerImpl<CDocuments>,
                   public CProxyIDocumentsEvents<CDocuments>,
                   public CProxyDDocumentsEvents<CDocuments>,
                   public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel>,
                   public _IPrivateDocuments {
 public:
  CDocuments();
  ~CDocuments();

  BEGIN_COM_MAP(CDocuments)
  COM_INTERFACE_ENTRY(IDocuments)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(_IPrivateDocuments)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CDocuments)
  CONNECTION_POINT_ENTRY(IID_IDocumentsEvents)
  CONNECTION_POINT_ENTRY(DIID_DDocumentsEvents)
  END_CONNECTION_POINT_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // IDocuments
  STDMETHOD(get__NewEnum)(IUnknown** ppEnum) override;
  STDMETHOD(get_Item)(LONG Index, IDocument** Document) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(Add)(IDocument** Document) override;
  STDMETHOD(Remove)(VARIANT Item) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_ActiveDocumentMode)(ACTIVEDOCMODE* Mode) override;
  STDMETHOD(put_ActiveDocumentMode)(ACTIVEDOCMODE Mode) override;
  STDMETHOD(ItemByUniqueID)(LONG UniqueID, IDocument** Document) override;

  // _IPrivateDocuments
  STDMETHOD(put_TimeOut)(LONG Milliseconds) override;
  STDMETHOD(put_UILang)(LONG Lang) override;
  STDMETHOD(WaitForUIMode)(IDocument* Document, LONG UniqueID) override;
  STDMETHOD(EnterUIMode)(IDocument* Document, LONG UniqueID, VARIANT_BOOL* Stop) override;
  STDMETHOD(LeaveUIMode)(IDocument* Document, LONG UniqueID) override;
  STDMETHOD(DocumentActivated)(IDocument* Document, LONG UniqueID) override;
  STDMETHOD(DocumentTitleChanged)(IDocument* Document, LONG UniqueID, BSTR Title) override;
  STDMETHOD(DocumentChanged)(IDocument* Document, LONG UniqueID, BSTR OldWorkingFile, BSTR NewWorkingFile) override;
  STDMETHOD(DocumentClosed)(IDocument* Document, LONG UniqueID) override;
  STDMETHOD(get_DOCMGRPtr)(IUnknown** ppUnk) override;

 private:
  // The listed documents that are still alive, each with one reference taken under the
  // lock, in list order. The caller releases them.
  std::vector<IDocument*> LiveDocuments();
  // Takes the document with that face out of the list; false when it is not listed.
  bool Unlink(const IDocument* document);
  HRESULT CreateDocManager();

  std::vector<CKitDocument*> m_Documents;  // not counted; in creation order
  DM::IP<DM::IDMDocManager> m_DocManager;
  IUnknown* m_pFTM = nullptr;
};
