// One open document, behind IDocument. It is a child of the engine with a count of its own
// and holds the engine for its whole life. At construction it makes its own settings
// collection (a copy of the engine's), its own hub environment and a hub document bound to
// that collection, and registers its hub event handler; its file name, title, modified and
// active flags live in the hub document and are read live on every call. It fires the
// document and word-check events the hub raises, relays the hub's user-interface and
// activation notices to the Documents collection, and lets companion components subscribe
// to hub events of its environment (DuskAdvise).
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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
  STDMETHOD(get_WFHandler)(IWFHandler** ppWFHandler) override;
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
  STDMETHOD(put_UILang)(LANGUAGES Lang) override;
  STDMETHOD(get_UILang)(LANGUAGES* Lang) override;
  STDMETHOD(get_Statistics)(IStatistics** Statistics) override;
  // Text search (DocumentFindText.cpp).
  STDMETHOD(GetFindText)(LONG Page, LONG Position, VARIANT WordList, FINDTEXTFLAG Flags, LONG WordEnvLen,
                         ISearchText** SearchText) override;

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

  // Processing settings as properties (DocumentSettings.cpp).
  STDMETHOD(get_Conversion)(IMG_CONVERSION* Property) override;
  STDMETHOD(put_Conversion)(IMG_CONVERSION Property) override;
  STDMETHOD(get_Brightness)(LONG* Property) override;
  STDMETHOD(put_Brightness)(LONG Property) override;
  STDMETHOD(get_BrightnessThreshold)(LONG* Property) override;
  STDMETHOD(put_BrightnessThreshold)(LONG Property) override;
  STDMETHOD(get_Binarization)(IMG_CONVERSION* Property) override;
  STDMETHOD(put_Binarization)(IMG_CONVERSION Property) override;
  STDMETHOD(get_Inversion)(IMG_INVERT* Property) override;
  STDMETHOD(put_Inversion)(IMG_INVERT Property) override;
  STDMETHOD(get_ResEnhancement)(IMG_RESENH* Property) override;
  STDMETHOD(put_ResEnhancement)(IMG_RESENH Property) override;
  STDMETHOD(get_FaxCorrection)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_FaxCorrection)(VARIANT_BOOL Property) override;
  STDMETHOD(get_DownSample)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_DownSample)(VARIANT_BOOL Property) override;
  STDMETHOD(get_Rotation)(IMG_ROTATE* Property) override;
  STDMETHOD(put_Rotation)(IMG_ROTATE Property) override;
  STDMETHOD(get_DespeckleMode)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_DespeckleMode)(VARIANT_BOOL Property) override;
  STDMETHOD(get_Deskew)(IMG_DESKEW* Property) override;
  STDMETHOD(put_Deskew)(IMG_DESKEW Property) override;
  STDMETHOD(get_Slope)(LONG* Property) override;
  STDMETHOD(put_Slope)(LONG Property) override;
  STDMETHOD(get_DecompMethod)(IMG_DECOMP* Property) override;
  STDMETHOD(put_DecompMethod)(IMG_DECOMP Property) override;
  STDMETHOD(get_NongriddedTableDetect)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_NongriddedTableDetect)(VARIANT_BOOL Property) override;
  STDMETHOD(get_AutoZoning_Column)(LONG* Property) override;
  STDMETHOD(put_AutoZoning_Column)(LONG Property) override;
  STDMETHOD(get_AutoZoning_Table)(LONG* Property) override;
  STDMETHOD(put_AutoZoning_Table)(LONG Property) override;
  STDMETHOD(get_AutoZoning_Graphics)(LONG* Property) override;
  STDMETHOD(put_AutoZoning_Graphics)(LONG Property) override;
  STDMETHOD(get_AutoZoning_Form)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_AutoZoning_Form)(VARIANT_BOOL Property) override;
  STDMETHOD(get_MORFax)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_MORFax)(VARIANT_BOOL Property) override;
  STDMETHOD(get_DefaultFillingMethod)(FILLINGMETHOD* Property) override;
  STDMETHOD(put_DefaultFillingMethod)(FILLINGMETHOD Property) override;
  STDMETHOD(get_LanguagePlus)(BSTR* Property) override;
  STDMETHOD(put_LanguagePlus)(BSTR Property) override;
  STDMETHOD(get_Filter)(CHR_FILTER* Property) override;
  STDMETHOD(put_Filter)(CHR_FILTER Property) override;
  STDMETHOD(get_FilterPlus)(BSTR* Property) override;
  STDMETHOD(put_FilterPlus)(BSTR Property) override;
  STDMETHOD(get_HNRStyle)(HNR_STYLE* Property) override;
  STDMETHOD(put_HNRStyle)(HNR_STYLE Property) override;
  STDMETHOD(get_HNRBoxHeight)(LONG* Property) override;
  STDMETHOD(put_HNRBoxHeight)(LONG Property) override;
  STDMETHOD(get_HNRBoxWidth)(LONG* Property) override;
  STDMETHOD(put_HNRBoxWidth)(LONG Property) override;
  STDMETHOD(get_HNRBoxSpace)(LONG* Property) override;
  STDMETHOD(put_HNRBoxSpace)(LONG Property) override;
  STDMETHOD(get_HNRSpaceIncluded)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_HNRSpaceIncluded)(VARIANT_BOOL Property) override;
  STDMETHOD(get_TradeOff)(RMTRADEOFF* Property) override;
  STDMETHOD(put_TradeOff)(RMTRADEOFF Property) override;
  STDMETHOD(get_OMRFill)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_OMRFill)(VARIANT_BOOL Property) override;
  STDMETHOD(get_OMRFrame)(OMR_FRAME* Property) override;
  STDMETHOD(put_OMRFrame)(OMR_FRAME Property) override;
  STDMETHOD(get_OMRSensitivity)(OMR_SENSE* Property) override;
  STDMETHOD(put_OMRSensitivity)(OMR_SENSE Property) override;
  STDMETHOD(get_Check)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_Check)(VARIANT_BOOL Property) override;
  STDMETHOD(get_Correction)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_Correction)(VARIANT_BOOL Property) override;
  STDMETHOD(get_SpellLanguage)(LANGUAGES* Property) override;
  STDMETHOD(put_SpellLanguage)(LANGUAGES Property) override;
  STDMETHOD(get_DefaultRecognitionModule)(RECOGNITIONMODULE* Property) override;
  STDMETHOD(put_DefaultRecognitionModule)(RECOGNITIONMODULE Property) override;
  STDMETHOD(get_MissingSymbol)(BSTR* Property) override;
  STDMETHOD(put_MissingSymbol)(BSTR Property) override;
  STDMETHOD(get_RejectionSymbol)(BSTR* Property) override;
  STDMETHOD(put_RejectionSymbol)(BSTR Property) override;
  STDMETHOD(get_LookForHeaderFooter)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_LookForHeaderFooter)(VARIANT_BOOL Property) override;
  STDMETHOD(get_LookForHyperlinks)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_LookForHyperlinks)(VARIANT_BOOL Property) override;
  STDMETHOD(get_KeepOriginalImage)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_KeepOriginalImage)(VARIANT_BOOL Property) override;
  STDMETHOD(get_OCRThreadCount)(LONG* Property) override;
  STDMETHOD(put_OCRThreadCount)(LONG Property) override;
  STDMETHOD(get_RetainColors)(RETAINCOLOR* Property) override;
  STDMETHOD(put_RetainColors)(RETAINCOLOR Property) override;
  STDMETHOD(get_KeepOCRImage)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_KeepOCRImage)(VARIANT_BOOL Property) override;
  STDMETHOD(get_ZoningFlags)(LONG* Flags) override;
  STDMETHOD(put_ZoningFlags)(LONG Flags) override;
  STDMETHOD(get_LegalPleading)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_LegalPleading)(VARIANT_BOOL Property) override;
  STDMETHOD(get_SingleLanguageDetection)(VARIANT_BOOL* Property) override;
  STDMETHOD(put_SingleLanguageDetection)(VARIANT_BOOL Property) override;

  // Settings operations (DocumentSettingsOperations.cpp).
  STDMETHOD(SetDefaults)() override;
  STDMETHOD(LoadSettings)(BSTR SettingFile) override;
  STDMETHOD(SaveSettings)(BSTR SettingFile) override;
  STDMETHOD(SetDropoutColorWeights)(LONG Red, LONG Green, LONG Blue) override;
  STDMETHOD(GetDropoutColorWeights)(LONG* Red, LONG* Green, LONG* Blue) override;
  STDMETHOD(GetThumbnailImgInfo)(IImageInfo** Info, OLE_COLOR* Color) override;
  STDMETHOD(GetDocumentProperty)(DOCUMENT_PROPERTY Type, BSTR* Value) override;
  STDMETHOD(SetDocumentProperty)(DOCUMENT_PROPERTY Type, BSTR Value) override;

  // Custom data (DocumentCustomData.cpp).
  STDMETHOD(CDImport)(CD_TYPE Type, BSTR Name, BSTR FileName) override;
  STDMETHOD(CDExport)(CD_TYPE Type, BSTR Name, BSTR FileName) override;
  STDMETHOD(CDRemove)(CD_TYPE Type, BSTR Name) override;
  STDMETHOD(CDCount)(CD_TYPE Type, LONG* Count) override;
  STDMETHOD(CDName)(CD_TYPE Type, LONG Index, BSTR* Name) override;
  STDMETHOD(CDSetData)(CD_TYPE Type, BSTR Name, VARIANT Data) override;
  STDMETHOD(CDGetData)(CD_TYPE Type, BSTR Name, VARIANT* Data) override;
  STDMETHOD(CDNameEx)(CD_TYPE Type, LONG Index, BSTR* Name, BSTR* FullPath) override;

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

  // The workflow operations' steps and parameter helpers, and LoadBitmap's work
  // (DocumentOperations.cpp).
  class RecognitionMark;
  class Operation;
  HRESULT Handler(ATL::CComPtr<IWFHandler>& handler);
  HRESULT NewWorkflow(ATL::CComPtr<IWFHandler>& handler, LONG type, bool clear);
  HRESULT RunWorkflow(IWFHandler* handler, ATL::CComPtr<IWFProcInfo>& info);
  HRESULT RunLoad(IWFHandler* handler, IPage** first);
  HRESULT SetCrPageInsertion(LONG insertPos);
  HRESULT SetCrRecParams(const VARIANT& pages);
  HRESULT SetCrExportParams(const VARIANT& pages, BSTR fileName, IConverter* converter);
  HRESULT SetCrPreprocTemp();
  HRESULT GetSettingString(const char* key, ATL::CComBSTR& setting);
  HRESULT LoadBitmapPage(IMemoryBitmap* bitmap, LONG position, IPage** page);

  // Settings and custom data (DocumentSettings.cpp, DocumentSettingsOperations.cpp,
  // DocumentCustomData.cpp).
 public:
  // A successful change marks the hub document modified; that call's result is the result.
  HRESULT MarkModified(HRESULT hr);
  // Writes a wide-text setting of the document's collection unless it holds that text
  // already, in any letter case (then S_FALSE).
  HRESULT SetSettingString(const char* key, const OLECHAR* setting);
  // The item name ("%06d") of a client's name of a kind; addName maps a new name.
  HRESULT MappedName2Key(LONG type, const OLECHAR* name, std::u16string& key, bool addName);
  // The client's name of a key of a kind, or null.
  BSTR MappedKey2Name(LONG type, LONG key);

 private:
  HRESULT CreateNameMaps();
  HRESULT LoadMappedSettings();
  HRESULT SaveMappedSettings();
  HRESULT LoadMiscSettings();
  HRESULT SaveMiscSettings();
  HRESULT LoadEngineSettings();
  HRESULT SaveEngineSettings();
  // The document's collection, read under the lock (SetDefaults replaces it).
  int SessionId();
  // The name map of a kind (0 to 4 and 7) or the data map of kind 5 or 6, or null; under
  // the lock.
  DM::IP<DM::ICVC_Map>* NameMap(LONG type);
  DM::IP<DM::ICVC_Map>* DataMap(LONG type);
  HRESULT PutFlagBits(const CFuncTrace& trace, LONG mask, LONG value);
  HRESULT GetFlagBits(const CFuncTrace& trace, LONG mask, LONG* value);
  HRESULT FormatterValue(const CFuncTrace& trace, const OLECHAR* name, ATL::CComVariant& value);
  HRESULT PutFormatterValue(const CFuncTrace& trace, const OLECHAR* name, const VARIANT& value);
  // One field of an engine record read and written whole (the HNR and OMR values).
  using RecordFields = std::array<int, 4>;
  using RecordReader = HRESULT (*)(int sid, RecordFields& fields);
  using RecordWriter = HRESULT (*)(int sid, const RecordFields& fields);
  HRESULT GetRecordField(const CFuncTrace& trace, RecordReader read, int field, LONG* value);
  HRESULT PutRecordField(const CFuncTrace& trace, RecordReader read, RecordWriter write, int field, LONG value);
  HRESULT CDDataName(LONG type, LONG index, BSTR* name);
  HRESULT CDItemName(LONG type, LONG index, std::u16string& item, BSTR* name);
  HRESULT WriteDataMap(LONG type);
  DM::IP<DM::ICVC_Map> m_UserDictionaryMap, m_TrainingDataMap, m_ZoneTemplateMap, m_FormTemplateMap,
      m_PreprocessTemplateMap, m_StringDataMap, m_BinaryDataMap, m_WorkflowMap;

  // Page walking and templates (DocumentPageWalk.cpp, DocumentTemplates.cpp).
  using PageAction = std::function<HRESULT(IPage*)>;
  HRESULT WalkPages(const VARIANT* selection, const PageAction& action);
  HRESULT CommonApplyTemplate(BSTR name, VARIANT_BOOL embedded, LONG type, const VARIANT* pages, LONG pageIndex);
  HRESULT TemplatePath(BSTR name, VARIANT_BOOL embedded, LONG kind, ATL::CComBSTR& path);
  HRESULT FullPath2Name(const OLECHAR* fullPath, LONG kind, BSTR* name, VARIANT_BOOL* embedded);
  HRESULT GetTemplate(const CFuncTrace& trace, const char* key, LONG kind, BSTR* Name, VARIANT_BOOL* Embedded);
  // The full path of a stored item of a kind (CD_TYPE) named by its user name.
  HRESULT Name2FullPath(LONG kind, BSTR name, ATL::CComBSTR& path);
  // The selection of a kind with one (user dictionary, training data, zone and preprocess
  // template) through the document's own getter and setter.
  HRESULT GetSelection(LONG kind, BSTR* name, VARIANT_BOOL* embedded, VARIANT* section);
  HRESULT SetSelection(LONG kind, BSTR name, VARIANT_BOOL embedded, const VARIANT& section);
  // Reads the selection and sets it again (after settings were loaded).
  HRESULT ReapplySelection(LONG kind);
  // Empties the selection when it names the removed stored item of that name.
  HRESULT ClearSelection(LONG kind, const OLECHAR* removed);
  IUnknown* m_pStatistics = nullptr;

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
  // Held by each operation for its length (Operation).
  std::recursive_mutex m_OperationLock;
  // The error of reading the engine settings stored in a loaded document file, for Open.
  std::atomic<HRESULT> m_UnreadSettings{S_OK};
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
