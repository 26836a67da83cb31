// One open document, behind IDocument. It is a child of the engine with a count of its own
// and holds the engine for its whole life. At construction it makes its own settings
// collection (a copy of the engine's), its own hub environment and a hub document bound to
// that collection, and registers its hub event handler; its file name, title, modified and
// active flags live in the hub document and are read live on every call. It fires the
// document and word-check events the hub raises, relays the hub's user-interface and
// activation notices to the Documents collection, and lets companion components subscribe
// to hub events of its environment (DuskAdvise).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "DMEventHandler.h"
#include "Tavrelix.h"
#include "TavrelixProxies.h"
#include "atl/atl.h"
#include "core/CachedTearOffObject.h"
#include "core/ErrorInfoImpl.h"
#include "core/HubEventHandler.h"
#include "DMDocument.h"
#include "core/HubPtr.h"
#include "languages/BarcodeTypes.h"
#include "languages/RecognitionLanguages.h"
#include "languages/VerticalDictionaries.h"
#include "pages/Pages.h"
#include "pages/Statistics.h"
#include "settings/SettingManager.h"
#include "workflow/WFHandler.h"

class CEngine;

class CKitDocument : public ATL::IDispatchImpl<IDocument, &IID_IDocument, &LIBID_Tavrelix, 9, 0>,
                     public ATL::IConnectionPointContainerImpl<CKitDocument>,
                     public CProxyIDocumentEvents<CKitDocument>,
                     public CProxyDDocumentEvents<CKitDocument>,
                     public CProxyIDocumentCheckEvents<CKitDocument>,
                     public CProxyDDocumentCheckEvents<CKitDocument>,
                     public CErrorInfoImpl<&CLSID_Document, &IID_IDocument>,
                     public ATL::CComTearOffObjectBase<CEngine, ATL::CComMultiThreadModel>,
                     public _IPrivateDocument {
 public:
  CKitDocument();
  virtual ~CKitDocument();

  // The children's rows join this map as their subsystems supply them.
  BEGIN_COM_MAP(CKitDocument)
  COM_INTERFACE_ENTRY(IDocument)
  COM_INTERFACE_ENTRY(_IPrivateDocument)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_ISettingManager, CCachedTearOffObject<CSettingManager<CKitDocument>>,
                                    m_pSettingManager)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID__IPrivateSettingManager, CCachedTearOffObject<CSettingManager<CKitDocument>>,
                                    m_pSettingManager)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IRecognitionLanguages,
                                    CCachedTearOffObject<CRecognitionLanguages<CKitDocument>>, m_pRecognitionLanguages)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID__IPrivateRecognitionLanguages,
                                    CCachedTearOffObject<CRecognitionLanguages<CKitDocument>>, m_pRecognitionLanguages)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IBarcodeTypes, CCachedTearOffObject<CBarcodeTypes<CKitDocument>>,
                                    m_pBarcodeTypes)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IVerticalDictionaries,
                                    CCachedTearOffObject<CVerticalDictionaries<CKitDocument>>, m_pVerticalDictionaries)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IPages, CCachedTearOffObject<CPages>, m_pPages)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IWFHandler, CCachedTearOffObject<CWFHandler<CKitDocument>>, m_pWFHandler)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IStatistics, CCachedTearOffObject<CStatistics<CKitDocument>>, m_pStatistics)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CKitDocument)
  CONNECTION_POINT_ENTRY(IID_IDocumentEvents)
  CONNECTION_POINT_ENTRY(DIID_DDocumentEvents)
  CONNECTION_POINT_ENTRY(IID_IDocumentCheckEvents)
  CONNECTION_POINT_ENTRY(DIID_DDocumentCheckEvents)
  END_CONNECTION_POINT_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  // The map lookup of the tear-off, under the document's lock.
  HRESULT LockedInternalQueryInterface(REFIID riid, void** ppv);

  HRESULT FinalConstruct();
  void FinalRelease();

  // For the Documents collection: the document's own face, its identifier, and a reference
  // taken only while the count is above zero (a document whose last reference is going,
  // or that is being destroyed, gives none).
  IDocument* Face() { return static_cast<IDocument*>(this); }
  static CKitDocument* FromFace(IDocument* face) { return static_cast<CKitDocument*>(face); }
  LONG UniqueId() const { return m_UniqueID; }
  bool TryAddRef();

  // IDocument
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_FileName)(BSTR* FileName) override;
  STDMETHOD(get_Modified)(VARIANT_BOOL* Modified) override;
  STDMETHOD(get_Pages)(IPages** ppPages) override;
  STDMETHOD(get_ActivePage)(IPage** ppPage) override;
  STDMETHOD(get_RecognitionLanguages)(IRecognitionLanguages** ppRecognitionLanguages) override;
  STDMETHOD(get_BarcodeTypes)(IBarcodeTypes** ppBarcodeTypes) override;
  STDMETHOD(get_VerticalDictionaries)(IVerticalDictionaries** ppVerticalDictionaries) override;
  STDMETHOD(get_WFHandler)(IDispatch** ppWFHandler) override;
  STDMETHOD(put_WindowHandle)(LONG_PTR Property) override;
  STDMETHOD(get_WindowHandle)(LONG_PTR* Property) override;
  STDMETHOD(Close)() override;
  STDMETHOD(get_WorkingFileName)(BSTR* Value) override;
  STDMETHOD(get_Title)(BSTR* Value) override;
  STDMETHOD(put_Title)(BSTR Value) override;
  STDMETHOD(EnableUIMode)(VARIANT_BOOL Enable) override;
  STDMETHOD(get_Active)(VARIANT_BOOL* Active) override;
  STDMETHOD(put_Active)(VARIANT_BOOL Active) override;
  STDMETHOD(get_SettingManager)(ISettingManager** SettingManager) override;
  STDMETHOD(get_UniqueID)(LONG* ID) override;
  STDMETHOD(put_UILang)(LONG Lang) override;
  STDMETHOD(get_UILang)(LONG* Lang) override;
  STDMETHOD(get_Statistics)(IDispatch** Statistics) override;

  // Operations that run as instant workflows, and their neighbours (DocumentOperations.cpp).
  STDMETHOD(Open)(BSTR DocName) override;
  STDMETHOD(Save)(VARIANT DocName) override;
  STDMETHOD(ClearModified)() override;
  STDMETHOD(LoadImage)(BSTR FileName, LONG InsertPos, LONG IMAGEINDEX, IPage** FirstPage) override;
  STDMETHOD(ScanImage)(IScanner* UsedScanner, LONG InsertPos, IPage** FirstPage) override;
  STDMETHOD(LoadBitmap)(IMemoryBitmap* Bitmap, LONG InsertPos, IPage** Page) override;
  STDMETHOD(Recognize)(VARIANT Pages) override;
  STDMETHOD(ConvertResults)(BSTR FileName, IConverter* Converter, VARIANT Pages) override;
  STDMETHOD(ExecuteWorkflow)(BSTR FileName) override;
  STDMETHOD(SetThumbnailImgInfo)(IImageInfo* Info, OLE_COLOR Color) override;
  STDMETHOD(ProcessPages)(VARIANT Images, BSTR OutputFileName, IConverter* Converter) override;
  STDMETHOD(CleanBuffers)() override;
  // Page-walking operations (DocumentPageWalk.cpp) and templates, training data and the
  // user dictionary (DocumentTemplates.cpp).
  STDMETHOD(SaveImages)(BSTR FileName, LONG Format, VARIANT MultiPage, VARIANT Range, VARIANT NumberingBase,
                        VARIANT NumberingDigits, VARIANT IMAGEINDEX) override;
  STDMETHOD(ImagePreprocess)(VARIANT Pages) override;
  STDMETHOD(LocateZones)(VARIANT Pages) override;
  STDMETHOD(ApplyFormTemplate)(BSTR Name, VARIANT_BOOL Embedded, VARIANT Pages) override;
  STDMETHOD(SetPreprocessTemplate)(BSTR Name, VARIANT_BOOL Embedded) override;
  STDMETHOD(GetPreprocessTemplate)(BSTR* Name, VARIANT_BOOL* Embedded) override;
  STDMETHOD(ApplyPreprocessTemplate)(BSTR Name, VARIANT_BOOL Embedded, VARIANT Pages) override;
  STDMETHOD(ApplyZoneTemplate)(BSTR Name, VARIANT_BOOL Embedded, VARIANT Pages) override;
  STDMETHOD(SetTrainingData)(BSTR Name, VARIANT_BOOL Embedded) override;
  STDMETHOD(GetTrainingData)(BSTR* Name, VARIANT_BOOL* Embedded) override;
  STDMETHOD(GetUserDictionary)(BSTR* Name, VARIANT_BOOL* Embedded, VARIANT* SectionName) override;
  STDMETHOD(SetUserDictionary)(BSTR Name, VARIANT_BOOL Embedded, VARIANT SectionName) override;
  STDMETHOD(SetZoneTemplate)(BSTR Name, VARIANT_BOOL Embedded) override;
  STDMETHOD(GetZoneTemplate)(BSTR* Name, VARIANT_BOOL* Embedded) override;

  // _IPrivateDocument
  STDMETHOD(get_DMPtr)(IUnknown** Unknown) override;
  STDMETHOD(get_DOCPtr)(IUnknown** Unknown) override;
  STDMETHOD(get_SessionID)(LONG* SessionID) override;
  STDMETHOD(DuskAdvise)(VARIANT Events, IDuskAdvise* Advise, LONG* Cookie) override;
  STDMETHOD(DuskUnadvise)(LONG Cookie) override;
  STDMETHOD(SendDocChangeEvent)(LONG Type) override;

  // Names the hub document as the environment's current document ("wfdoc").
  HRESULT SetCurrentDocument();

  // Hub event rows of "EHN_CKitDocument".
  long OnEndDocLoad(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnBeginDocSave(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnEndDocSave(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnEndDocClose(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnThumbImgChanged(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnStatisticsChanged(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnZoneCheckCallback(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnPageProcFinished(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnEnterUIModeWaiting(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnEnterUIModeProcBegin(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnEnterUIModeProcEnd(DM::IP<DM::_IDMEvent> event, const char* name);
  long OnActiveDocChanged(DM::IP<DM::_IDMEvent> event, const char* name);

 private:
  static const CHubEventRow<CKitDocument> kHubEvents[];

  // Construction's three stages.
  HRESULT GetDLMManager(DM::IP<DM::IDMDocManager>& manager);
  HRESULT CreateNewDocument(const DM::IP<DM::IDMDocManager>& manager);
  HRESULT SetEnvironment(const DM::IP<DM::IDMDocManager>& manager);
  void KeepSessionId();
  void RegisterEvents();
  void UnRegisterEvents();

  // A copy of the hub document pointer, taken under the lock (a load swaps it).
  DM::IP<DM::IDMDocument> HubDocument();
  HRESULT EnvironmentParams(DM::IP<DM::IParams>& params);
  // The collection's private interface, or null.
  _IPrivateDocuments* Collection();
  // TitleChanged to the sinks, then DocumentTitleChanged to the collection.
  void FireTitleChanged(BSTR title);
  // A child whose subsystem is not built: its record and E_NOTIMPL.
  HRESULT NotBuilt(const CFuncTrace& trace, void** out);

  // The workflow operations' steps and parameter helpers, and LoadBitmap's work
  // (DocumentOperations.cpp).
  class RecognitionMark;
  HRESULT Handler(ATL::CComPtr<IWFHandler>& handler);
  HRESULT NewWorkflow(ATL::CComPtr<IWFHandler>& handler, LONG type, bool clear);
  HRESULT RunWorkflow(IWFHandler* handler, ATL::CComPtr<IWFProcInfo>& info);
  HRESULT RunLoad(IWFHandler* handler, IPage** first);
  HRESULT SetCrPageInsertion(LONG insertPos);
  HRESULT SetCrRecParams(const VARIANT& pages);
  HRESULT SetCrExportParams(const VARIANT& pages, BSTR fileName, IConverter* converter);
  HRESULT SetCrPreprocTemp();
  HRESULT GetSettingString(const char* key, ATL::CComBSTR& setting);
  HRESULT GetFormatterFlags(VARIANT_BOOL& headerFooter, VARIANT_BOOL& hyperlinks);
  HRESULT LoadBitmapPage(IMemoryBitmap* bitmap, LONG position, IPage** page);

  // Page walking and templates (DocumentPageWalk.cpp, DocumentTemplates.cpp).
  using PageAction = std::function<HRESULT(IPage*)>;
  HRESULT WalkPages(const VARIANT* selection, const PageAction& action);
  HRESULT MarkModified();
  HRESULT CommonApplyTemplate(BSTR name, VARIANT_BOOL embedded, LONG type, const VARIANT* pages, LONG pageIndex);
  HRESULT TemplatePath(BSTR name, VARIANT_BOOL embedded, LONG kind, ATL::CComBSTR& path);
  HRESULT SetSettingText(const char* key, const OLECHAR* value);
  HRESULT FullPath2Name(const OLECHAR* fullPath, LONG kind, BSTR* name, VARIANT_BOOL* embedded);
  HRESULT GetTemplate(const CFuncTrace& trace, const char* key, LONG kind, BSTR* Name, VARIANT_BOOL* Embedded);
  // The custom data these rely on (kind: CD_TYPE): the full path of a stored item, the user
  // name of a name map key (empty when the map has none), and a stored item written to a
  // file or read from one (DocumentCustomDataAccess.cpp).
  static const char16_t* CustomDataKey(LONG kind);
  HRESULT Name2FullPath(LONG kind, BSTR name, ATL::CComBSTR& path);
  HRESULT MappedKey2Name(LONG kind, LONG key, ATL::CComBSTR& name);
  IUnknown* m_pStatistics = nullptr;

 public:
  HRESULT ExportCustomData(LONG kind, BSTR name, const OLECHAR* file);
  HRESULT ImportCustomData(LONG kind, BSTR name, const OLECHAR* file);

 private:

  std::map<LONG, std::unique_ptr<CDMEventHandler>> m_AdviseSinks;
  LONG m_nLastCookie = 0;
  ATL::CComBSTR m_bstrTitle;  // the title last set by the client
  int m_SessionID = 0;
  const LONG m_UniqueID;
  // Cached children, made by the map on first request, released by FinalRelease.
  IUnknown* m_pSettingManager = nullptr;
  IUnknown* m_pRecognitionLanguages = nullptr;
  IUnknown* m_pBarcodeTypes = nullptr;
  IUnknown* m_pVerticalDictionaries = nullptr;
  IUnknown* m_pPages = nullptr;
  // Set while Recognize, LoadImage or ScanImage runs; only the call that set it clears it.
  std::atomic<bool> m_bRecognizing{false};
  IUnknown* m_pWFHandler = nullptr;
  IUnknown* m_pFTM = nullptr;
  std::atomic<LONG_PTR> m_hWnd{0};
  DM::IP<DM::IDuskmere> m_Environment;
  DM::IP<DM::IDMDLMManager> m_DLMManager;
  DM::IP<DM::IDMDocument> m_Document;  // swapped under the lock by OnEndDocLoad
};

// What the document's workflow handler asks of its document: the hub document and the
// document's own hub environment, and the document's window handle.
template <>
struct CWFOwnerTraits<CKitDocument> {
  static HRESULT HubOfDocument(IUnknown* self, DM::IP<DM::IDMDocument>& document, DM::IP<DM::IDuskmere>& environment) {
    ATL::CComPtr<_IPrivateDocument> owner;
    HRESULT hr = self->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&owner));
    if (FAILED(hr)) return hr;
    ATL::CComPtr<IUnknown> hubDocument, hubEnvironment;
    hr = owner->get_DOCPtr(&hubDocument);
    if (SUCCEEDED(hr)) hr = owner->get_DMPtr(&hubEnvironment);
    if (FAILED(hr)) return hr;
    document = hubDocument.p;
    environment = hubEnvironment.p;
    return document && environment ? S_OK : E_FAIL;
  }
  static HRESULT DocumentWindow(IUnknown* self, LONG_PTR* handle) {
    ATL::CComPtr<IDocument> owner;
    HRESULT hr = self->QueryInterface(IID_IDocument, reinterpret_cast<void**>(&owner));
    return FAILED(hr) ? hr : owner->get_WindowHandle(handle);
  }
};
