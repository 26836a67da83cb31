// One page of a document, behind IPage: a thin object over a hub page that holds no page
// state of its own. Every property reads or writes the hub page at the moment of the call,
// so two page objects of one hub page always agree. The Pages collection makes a new one for
// every request; it holds its collection (and so the document) until its last release.
#pragma once

#include "DMPages.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/CachedTearOffObject.h"
#include "core/ErrorInfoImpl.h"
#include "core/HubPtr.h"
#include "pages/KitImage.h"
#include "core/TempFile.h"
#include "pages/RemovedLines.h"
#include "pages/Statistics.h"
#include "zones/BackgroundZones.h"
#include "zones/OCRZones.h"
#include "zones/UserZones.h"

class CPages;
class CFuncTrace;

class CKitPage : public ATL::IDispatchImpl<IPage, &IID_IPage, &LIBID_Tavrelix, 9, 0>,
                 public CErrorInfoImpl<&CLSID_Page, &IID_IPage>,
                 public _IPrivatePage,
                 public ATL::CComTearOffObjectBase<CPages, ATL::CComMultiThreadModel> {
 public:
  CKitPage();
  ~CKitPage();

  BEGIN_COM_MAP(CKitPage)
  COM_INTERFACE_ENTRY(IPage)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(_IPrivatePage)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IOCRZones, CCachedTearOffObject<COCRZones>, m_pOCRZones)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IUserZones, CCachedTearOffObject<CUserZones>, m_pUserZones)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IRealTimeZoneManager, CCachedTearOffObject<CUserZones>, m_pUserZones)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IBackgroundZones, CCachedTearOffObject<CBackgroundZones>, m_pBackgroundZones)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IImage, CCachedTearOffObject<CKitImage>, m_pImage)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IStatistics, CCachedTearOffObject<CStatistics<CKitPage>>, m_pStatistics)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IID_IRemovedLines, CCachedTearOffObject<CRemovedLines<CKitPage>>, m_pRemovedLines)
  END_COM_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  // The map lookup, under the page's lock.
  HRESULT LockedInternalQueryInterface(REFIID riid, void** ppv);

  HRESULT FinalConstruct();
  void FinalRelease();

  // Set once by the collection right after construction.
  void SetHubPage(const DM::IP<DM::IDMPage>& page) { m_Page = page; }

  // IPage: the page's own state.
  STDMETHOD(get_PageNumber)(LONG* PageNumber) override;
  STDMETHOD(get_Active)(VARIANT_BOOL* Active) override;
  STDMETHOD(get_Preprocessed)(VARIANT_BOOL* Preprocessed) override;
  STDMETHOD(get_Recognized)(VARIANT_BOOL* Recognized) override;
  STDMETHOD(get_Engine)(IEngine** Engine) override;
  STDMETHOD(get_Document)(IDocument** Document) override;
  STDMETHOD(put_Selected)(VARIANT_BOOL Selected) override;
  STDMETHOD(get_Selected)(VARIANT_BOOL* Selected) override;
  STDMETHOD(put_Note)(BSTR Note) override;
  STDMETHOD(get_Note)(BSTR* Note) override;
  STDMETHOD(put_FindAdditionalZones)(VARIANT_BOOL Find) override;
  STDMETHOD(get_FindAdditionalZones)(VARIANT_BOOL* Find) override;
  STDMETHOD(get_KeepZoneOrder)(VARIANT_BOOL* Keep) override;
  STDMETHOD(put_KeepZoneOrder)(VARIANT_BOOL Keep) override;
  STDMETHOD(get_Bookmarked)(VARIANT_BOOL* Bookmarked) override;
  STDMETHOD(put_Bookmarked)(VARIANT_BOOL Bookmarked) override;
  STDMETHOD(get_State)(LONG* State) override;
  STDMETHOD(get_UniqueID)(LONG* ID) override;

  // IPage: children, operations, custom data and recognition results.
  STDMETHOD(get_Image)(IImage** Image) override;
  STDMETHOD(get_UserZones)(IUserZones** UserZones) override;
  STDMETHOD(get_OCRZones)(IOCRZones** OCRZones) override;
  STDMETHOD(get_Statistics)(IStatistics** Statistics) override;
  STDMETHOD(get_FrameCount)(LONG* Count) override;
  STDMETHOD(Characters)(VARIANT OCRZoneIndex, VARIANT CellNumber, ICharacters** Characters) override;
  STDMETHOD(CharacterArray)(VARIANT OCRZoneIndex, VARIANT CellNumber, SAFEARRAY** Characters) override;
  STDMETHOD(SaveImage)(BSTR FileName, LONG Format, LONG IMAGEINDEX, VARIANT_BOOL Append) override;
  STDMETHOD(SaveImageArea)(BSTR FileName, LONG Format, TAVRRECT* Rect, LONG IMAGEINDEX, VARIANT_BOOL Append) override;
  STDMETHOD(RemoveLines)(IDispatch** RemovedLines) override;
  STDMETHOD(ImagePreprocess)() override;
  STDMETHOD(ApplyPreprocessTemplate)(BSTR Name, VARIANT_BOOL Embedded) override;
  STDMETHOD(ApplyZoneTemplate)(BSTR Name, VARIANT_BOOL Embedded) override;
  STDMETHOD(ApplyFormTemplate)(BSTR Name, VARIANT_BOOL Embedded) override;
  STDMETHOD(SaveFormTemplate)(BSTR Name, VARIANT_BOOL Embedded) override;
  STDMETHOD(RecommendUserZone)(LONG x, LONG y, TAVRRECT* Rect, LONG* ZoneType) override;
  STDMETHOD(LocateZones)() override;
  STDMETHOD(CreateFormTemplate)() override;
  STDMETHOD(Recognize)() override;
  STDMETHOD(ConvertResults)(BSTR FileName, IConverter* Converter) override;
  STDMETHOD(CDRemove)(LONG Type, BSTR Name) override;
  STDMETHOD(CDCount)(LONG Type, LONG* Count) override;
  STDMETHOD(CDName)(LONG Type, LONG Index, BSTR* Name) override;
  STDMETHOD(CDSetData)(LONG Type, BSTR Name, VARIANT Data) override;
  STDMETHOD(CDGetData)(LONG Type, BSTR Name, VARIANT* Data) override;
  STDMETHOD(CopyPage)(IDocument* Document, VARIANT PageIndex) override;
  STDMETHOD(MovePage)(IDocument* Document, VARIANT PageIndex) override;
  STDMETHOD(DetectFillingMethod)() override;
  STDMETHOD(DetectDropoutColorWeights)(LONG* WRed, LONG* WGreen, LONG* WBlue, TAVRRECT* Rect,
                                       LONG CSImgIndex) override;
  STDMETHOD(GetFrameInfo)(LONG Index, LONG Image, VARIANT* Frame) override;
  STDMETHOD(ConvertToDirectTXT)(BSTR FileName, LONG Format) override;
  STDMETHOD(get_BackgroundZones)(IBackgroundZones** BackgroundZones) override;
  STDMETHOD(get_RealTimeZoneManager)(IRealTimeZoneManager** Manager) override;
  STDMETHOD(get_PreprocessInfo)(VARIANT* Info) override;
  STDMETHOD(get_Language)(SAFEARRAY** Languages) override;

  // Removes the rule lines of the engine page in area (everywhere when null) and answers
  // the page's removed-lines collection; the page and its image share it.
  HRESULT RemoveEngineLines(const RECT* area, IDispatch** RemovedLines);

  // _IPrivatePage
  STDMETHOD(get_PAGEPtr)(IUnknown** Unknown) override;
  STDMETHOD(get_SessionID)(LONG* SessionID) override;

 private:
  IPage* Self() { return static_cast<IPage*>(this); }
  // The document that holds the hub page now: the one the page object was made in, or the
  // engine's document it was moved to since; the session of its settings.
  HRESULT CurrentDocument(ATL::CComPtr<IDocument>& document);
  LONG CurrentSession();
  // True when the document's page list holds the hub page.
  bool Holds(IDocument* document);
  // A state-bit property: VARIANT_TRUE when bit is set in the page's state word.
  HRESULT GetStateBit(const CFuncTrace& trace, LONG bit, VARIANT_BOOL* value);
  // Sets bit for exactly VARIANT_TRUE, clears it for any other value.
  HRESULT PutStateBit(const CFuncTrace& trace, LONG bit, VARIANT_BOOL value);
  // The zone collections and characters (PageZones.cpp): the page's cached collection of a
  // kind, and the cached collections released.
  template <class I>
  HRESULT ZoneCollection(const CFuncTrace& trace, REFIID iid, I** collection);
  void ReleaseZoneCollections();
  // The page's custom-data map stored as item name (empty when none is), and back
  // (PageCustomData.cpp).
  HRESULT LoadClientData(const OLECHAR* name, DM::IP<DM::ICVC_Map>& map);
  HRESULT SaveClientData(const OLECHAR* name, DM::IP<DM::ICVC_Map> map);
  // Page operations and engine-page data (PageOperations.cpp, PageResults.cpp): the engine
  // page handle, fetched anew; the document's workflow handler with a new instant workflow
  // of this page alone, and its synchronous run; a template file exported from the
  // document's custom data; the cached statistics and removed lines released.
  HRESULT EngineHandle(HPAGE& handle);
  HRESULT PageWorkflow(ATL::CComPtr<IWFHandler>& handler, LONG type, bool clear);
  HRESULT RunPageWorkflow(IWFHandler* handler);
  HRESULT ListEdit(const CFuncTrace& trace, IDocument* Document, VARIANT PageIndex, bool move);
  HRESULT TemplateFile(BSTR name, VARIANT_BOOL embedded, LONG kind, TempFile& temporary, ATL::CComBSTR& file);
  void ReleaseResultChildren();

  LONG m_SessionID = 0;
  DM::IP<DM::IDMDLMManager> m_DLMManager;
  DM::IP<DM::IDMPage> m_Page;
  IUnknown* m_pFTM = nullptr;
  IUnknown* m_pOCRZones = nullptr;
  IUnknown* m_pUserZones = nullptr;
  IUnknown* m_pBackgroundZones = nullptr;
  // The page image (PageImage.cpp): the cached object, released with the page.
  void ReleaseImage();
  IUnknown* m_pImage = nullptr;
  IUnknown* m_pStatistics = nullptr;
  IUnknown* m_pRemovedLines = nullptr;
};
