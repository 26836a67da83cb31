// The Pages collection of one document, behind IPages. It keeps no list: every member reads
// or changes the hub document's page list at the moment of the call, fetching the hub
// document afresh through the document's private interface. It is a cached child of the
// document (its counts are the document's) and the document's source of page events: it
// registers a hub event handler under "EHN_CKitPages" and relays the hub's page events to
// its dual sinks, then to its dispatch sinks.
#pragma once

#include "DMPages.h"
#include "Tavrelix.h"
#include "TavrelixProxies.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"
#include "core/HubEventHandler.h"
#include "core/HubPtr.h"

class CKitDocument;

class CPages : public ATL::IDispatchImpl<IPages, &IID_IPages, &LIBID_Tavrelix, 9, 0>,
               public CErrorInfoImpl<&CLSID_Pages, &IID_IPages>,
               public ATL::IConnectionPointContainerImpl<CPages>,
               public CProxyIPagesEvents<CPages>,
               public CProxyDPagesEvents<CPages>,
               public ATL::CComTearOffObjectBase<CKitDocument, ATL::CComMultiThreadModel> {
 public:
  CPages();
  ~CPages();

  BEGIN_COM_MAP(CPages)
  COM_INTERFACE_ENTRY(IPages)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CPages)
  CONNECTION_POINT_ENTRY(IID_IPagesEvents)
  CONNECTION_POINT_ENTRY(DIID_DPagesEvents)
  END_CONNECTION_POINT_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct();
  void FinalRelease();

  // The hub document and page list of the document that object belongs to (a document, its
  // pages collection or one of its pages), fetched afresh.
  static HRESULT GetDocument(IUnknown* object, DM::IP<DM::IDMDocument>& hubDocument);
  static HRESULT GetPages(IUnknown* object, DM::IP<DM::IDMPages>& pages);
  // E_ACCESSDENIED while a workflow of object's document runs; E_INVALIDARG for no object.
  static HRESULT GetWorkflowAccess(IUnknown* object);
  // A new page object over hubPage, owned by this collection.
  HRESULT CreatePage(const DM::IP<DM::IDMPage>& hubPage, IPage** page);

  // IPages
  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override;
  STDMETHOD(get_Item)(LONG Index, IPage** Page) override;
  STDMETHOD(get_Count)(LONG* Count) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_Document)(IDocument** Document) override;
  STDMETHOD(put_ActivePageIndex)(LONG Index) override;
  STDMETHOD(get_ActivePageIndex)(LONG* Index) override;
  STDMETHOD(Remove)(VARIANT Item) override;
  STDMETHOD(MoveAt)(VARIANT OldPosition, VARIANT NewPosition) override;
  STDMETHOD(SelectAll)() override;
  STDMETHOD(DeselectAll)() override;
  STDMETHOD(CopyPages)(PAGESTATE PageFlags, PAGESTATE Mask, IDocument* Document, VARIANT PageIndex) override;
  STDMETHOD(MovePages)(PAGESTATE PageFlags, PAGESTATE Mask, IDocument* Document, VARIANT PageIndex) override;
  STDMETHOD(RemovePages)(PAGESTATE PageFlags, PAGESTATE Mask) override;
  STDMETHOD(RemoveAllPages)() override;
  STDMETHOD(CopyAllPages)(IDocument* Document, VARIANT PageIndex) override;
  STDMETHOD(MoveAllPages)(IDocument* Document, VARIANT PageIndex) override;
  STDMETHOD(ItemByUniqueID)(LONG ID, IPage** Page) override;
  STDMETHOD(CountByState)(PAGESTATE PageFlags, PAGESTATE Mask, LONG* Count) override;
  STDMETHOD(Indices)(PAGESTATE PageFlags, PAGESTATE Mask, SAFEARRAY** Indices) override;
  STDMETHOD(UniqueIDs)(PAGESTATE PageFlags, PAGESTATE Mask, SAFEARRAY** IDs) override;
  STDMETHOD(SelectPages)(PAGESTATE PageFlags, PAGESTATE Mask) override;
  STDMETHOD(RemoveSelectedPages)() override;
  STDMETHOD(CopySelectedPages)(IDocument* Document, VARIANT PageIndex) override;
  STDMETHOD(MoveSelectedPages)(IDocument* Document, VARIANT PageIndex) override;
  STDMETHOD(put_ActivePageID)(LONG UniqueID) override;
  STDMETHOD(get_ActivePageID)(LONG* UniqueID) override;
  STDMETHOD(get_CanUndo)(VARIANT_BOOL* Can) override;
  STDMETHOD(get_CanRedo)(VARIANT_BOOL* Can) override;
  STDMETHOD(Undo)() override;
  STDMETHOD(Redo)() override;

  // Hub event rows of "EHN_CKitPages" (PagesEvents.cpp).
  long OnPSChanged(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnActPChanged(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnPStatisticsChanged(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnNewPage(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnRemovePage(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnRemovePages(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnMovePages(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnPImageChanged(DM::IP<DM::_IDMEvent> event, const char* name);

 private:
  static const CHubEventRow<CPages> kHubEvents[];

  IPages* Self() { return static_cast<IPages*>(this); }
  // op(pages) on the document's hub page list, or the failure to reach it.
  template <class Op>
  HRESULT OnHubPages(Op op) {
    DM::IP<DM::IDMPages> pages;
    const HRESULT hr = GetPages(Self(), pages);
    return SUCCEEDED(hr) ? op(pages) : hr;
  }
  // Whether the hub list has a step to undo (redo false) or redo.
  HRESULT HasStep(bool redo, VARIANT_BOOL* can);
  // Which list edit a copy or move is.
  enum class Transfer { kCopyByState, kMoveByState, kCopyAll, kMoveAll };
  HRESULT TransferPages(Transfer kind, PAGESTATE flags, PAGESTATE mask, IDocument* document, const VARIANT& index);
  // The position a Remove or MoveAt argument names: an integer, or a page of this document.
  HRESULT PositionOf(const VARIANT& item, LONG& position);
  // Indices or UniqueIDs into a new array.
  HRESULT StateArray(bool ids, PAGESTATE flags, PAGESTATE mask, SAFEARRAY** out);

  IUnknown* m_pFTM = nullptr;
  DM::IP<DM::IDuskmere> m_Environment;  // only to register and release the event handler
  bool m_bRegistered = false;
};
