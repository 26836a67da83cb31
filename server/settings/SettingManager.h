// CSettingManager<Owner>: a client's entry into the engine's setting tree for one settings
// collection; it stands for the root. Three forms: the engine's manager (a cached child of
// the engine, collection 0), a document's manager (a cached child of the document, the
// document's collection), and a clone (a tear-off made by Clone, owning a copy of the
// cloned manager's collection, deleted with it). Its nodes are tear-offs that keep it
// alive. Free-threaded; no member takes the lock, every call goes to the engine.
//
// A clone's owner is the cloned manager's owner (the engine or the document), so that
// interface requests it cannot answer reach the same objects; it also holds a counted
// reference on the cloned manager, which so lives at least as long as the clone.
#pragma once

#include "SettingNode.h"

template <class Owner>
class CSettingManager : public ATL::IDispatchImpl<ISettingManager, &IID_ISettingManager, &LIBID_Tavrelix, 9, 0>,
                        public CErrorInfoImpl<&CLSID_SettingManager, &IID_ISettingManager>,
                        public _IPrivateSettingManager,
                        public CSettingManager_Utils<Owner>,
                        public ATL::CComTearOffObjectBase<Owner, ATL::CComMultiThreadModel> {
  using Utils = CSettingManager_Utils<Owner>;

 public:
  CSettingManager() { TAV_RECORD(morlisk::kInformation, "CSettingManager.CSettingManager Return "); }
  ~CSettingManager() {
    if (m_pFTM) m_pFTM->Release();
    TAV_RECORD(morlisk::kInformation, "CSettingManager.~CSettingManager Return ");
  }

  BEGIN_COM_MAP(CSettingManager)
  COM_INTERFACE_ENTRY(ISettingManager)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(_IPrivateSettingManager)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  using CErrorInfoImpl<&CLSID_SettingManager, &IID_ISettingManager>::Error;

  // The marshaler, then the session of the owner's collection (a document's, else the
  // engine's) and the engine's time-out set on it. Any failure makes the manager
  // impossible to create: before Engine.Init the time-out read fails.
  HRESULT FinalConstruct() {
    HRESULT hr = CoCreateFreeThreadedMarshaler(this->GetControllingUnknown(), &m_pFTM);
    ATL::CComPtr<IEngine> engine;
    ATL::CComPtr<_IPrivateDocument> privateDocument;
    ATL::CComPtr<_IPrivateEngine> privateEngine;
    LONG sid = 0, timeOut = 0;
    // A document's manager takes the document's session, the engine's collection 0.
    if (SUCCEEDED(hr)) hr = Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(&engine));
    if (SUCCEEDED(hr) &&
        SUCCEEDED(Self()->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&privateDocument))))
      hr = privateDocument->get_SessionID(&sid);
    else if (SUCCEEDED(hr) &&
             SUCCEEDED(hr = Self()->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&privateEngine))))
      hr = privateEngine->get_SessionID(&sid);
    if (SUCCEEDED(hr)) hr = engine->get_TimeOut(&timeOut);
    if (SUCCEEDED(hr)) {
      this->m_iSid = sid;
      hr = put_TimeOut(timeOut);
    }
    return hr;
  }

  // The clone's collection goes with it; then the marshaler and the cloned manager.
  void FinalRelease() {
    if (m_bOwnCollection) kRecDeleteSettingsCollection(this->m_iSid);
    m_bOwnCollection = FALSE;
    if (m_pFTM) m_pFTM->Release();
    m_pFTM = nullptr;
    if (m_pCloned) m_pCloned->Release();
    m_pCloned = nullptr;
  }

  // ISettingManager
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override {
    TAV_TRACE("SettingManager.get__NewEnum", "ppUnk=0x%x", ppUnk);
    TAV_RETURN(this->GetEnum("SettingManager::get__NewEnum", this, ppUnk));
  }

  STDMETHOD(get_Count)(LONG* Count) override {
    TAV_TRACE("SettingManager.get_Count", "Count=0x%x", Count);
    TAV_RETURN(this->ChildCount("SettingManager.get_Count", Count));
  }

  STDMETHOD(get_Item)(VARIANT Item, ISettingNode** SettingNode) override {
    TAV_TRACE("SettingManager.get_Item", "Item=%i, SettingNode=0x%x", Item.vt, SettingNode);
    TAV_RETURN(this->ChildItem("SettingManager.get_Item", this, &Item, SettingNode));
  }

  STDMETHOD(SetSettingValue)(BSTR FullName, LONG Index, VARIANT SettingValue) override {
    TAV_TRACE("SettingManager.put_SettingValue", "FullName=%ws, Index=%i, SettingValue=%i", FullName, Index,
              SettingValue.vt);
    TAV_RETURN(this->SetValue("SettingManager.put_SettingValue", tav::settings::NarrowName(FullName), Index,
                              &SettingValue));
  }

  STDMETHOD(GetSettingValue)(BSTR FullName, LONG Index, VARIANT* SettingValue) override {
    TAV_TRACE("SettingManager.get_SettingValue", "FullName=%ws, Index=%i, SettingValue=0x%x", FullName, Index,
              SettingValue);
    TAV_RETURN(this->GetValue("SettingManager.get_SettingValue", tav::settings::NarrowName(FullName), Index, false,
                              SettingValue));
  }

  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("SettingManager.get_Engine", "Engine=0x%x", Engine);
    TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
  }

  STDMETHOD(Save)(BSTR FileName, VARIANT_BOOL Full, VARIANT_BOOL Append) override {
    TAV_TRACE("SettingManager.Save", "FileName=%ws", FileName);
    TAV_RETURN(Utils::Save("SettingManager.Save", "", FileName, Full, Append));
  }

  STDMETHOD(Load)(BSTR FileName) override {
    TAV_TRACE("SettingManager.Load", "FileName=%ws", FileName);
    const HRESULT hr = kRecSettingLoadW(this->m_iSid, FileName);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecSettingLoad failed! RECERR=", hr);
      RecordFileLine(_tavTrace, hr);
    }
    TAV_RETURN(hr);
  }

  STDMETHOD(SetDefaults)() override {
    TAV_TRACE("SettingManager.SetDefaults", "");
    HSETTING root = 0;
    HRESULT hr = this->GetHandle("SettingManager.SetDefaults", 0, "", &root);
    if (SUCCEEDED(hr) && FAILED(hr = kRecSettingSetToDefault(this->m_iSid, root, 1)))
      TAV_ERROR(": function kRecSettingSetToDefault failed! RECERR=", hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(AddBasicSetting)(BSTR FullName, VARIANT DefaultValue, STSAPICONSTANTS Flags,
                             ISettingNode** SettingNode) override {
    TAV_TRACE("SettingManager.AddBasicSetting", "FullName=%ws, DefaultValue=%i, lFlags=%x, SettingNode=0x%x",
              FullName, DefaultValue.vt, Flags, SettingNode);
    TAV_RETURN(Utils::AddBasicSetting("SettingManager.AddBasicSetting", tav::settings::NarrowName(FullName), Flags,
                                      &DefaultValue, this, SettingNode));
  }

  STDMETHOD(AddArraySetting)(BSTR FullName, VARIANT DefaultValues, STSAPICONSTANTS Flags,
                             ISettingNode** SettingNode) override {
    TAV_TRACE("SettingManager.AddArraySetting", "FullName=%ws, DefaultValues=%i, lFlags=%x, SettingNode=0x%x",
              FullName, DefaultValues.vt, Flags, SettingNode);
    TAV_RETURN(Utils::AddArraySetting("SettingManager.AddArraySetting", tav::settings::NarrowName(FullName), Flags,
                                      &DefaultValues, this, SettingNode));
  }

  STDMETHOD(AddEnumSetting)(BSTR FullName, LONG DefaultValue, VARIANT EnumValues, VARIANT EnumNames,
                            STSAPICONSTANTS Flags, ISettingNode** SettingNode) override {
    TAV_TRACE("SettingManager.AddEnumSetting",
              "FullName=%ws, DefaultValue=%i, EnumValues=%i, EnumNames=%i, lFlags=%x, SettingNode=0x%x", FullName,
              DefaultValue, EnumValues.vt, EnumNames.vt, Flags, SettingNode);
    TAV_RETURN(Utils::AddEnumSetting("SettingManager.AddEnumSetting", tav::settings::NarrowName(FullName), Flags,
                                     DefaultValue, &EnumValues, &EnumNames, this, SettingNode));
  }

  STDMETHOD(DeleteSetting)(BSTR FullName, VARIANT_BOOL Recursive) override {
    TAV_TRACE("SettingManager.DeleteSetting", "FullName=%ws, Recursive=%i", FullName, Recursive);
    TAV_RETURN(this->Delete("SettingManager.DeleteSetting", tav::settings::NarrowName(FullName),
                            Recursive == VARIANT_TRUE));
  }

  STDMETHOD(Clone)(ISettingManager** ppSettingManager) override {
    TAV_TRACE("SettingManager.Clone", "ppSettingManager=%x", ppSettingManager);
    using CloneObject = CTearOffObject<CSettingManager>;
    HRESULT hr = CloneObject::CreateInstance(this->m_pOwner, IID_ISettingManager, reinterpret_cast<void**>(ppSettingManager));
    if (FAILED(hr)) {
      TAV_ERROR(": function CreateInstance failed! hr=", hr);
      TAV_RETURN(hr);
    }
    auto* clone = static_cast<CSettingManager*>(*ppSettingManager);
    clone->m_pCloned = Self();
    Self()->AddRef();
    hr = clone->SetNewSid(this->m_iSid);
    if (FAILED(hr)) {
      (*ppSettingManager)->Release();
      *ppSettingManager = nullptr;
    }
    TAV_RETURN(hr);
  }

  STDMETHOD(DefaultSettingValue)(BSTR FullName, LONG Index, VARIANT* DefSettingValue) override {
    TAV_TRACE("SettingManager.get_DefaultSettingValue", "FullName=%ws, Index=%i, DefSettingValue=0x%x", FullName,
              Index, DefSettingValue);
    TAV_RETURN(this->GetValue("SettingManager.get_DefaultSettingValue", tav::settings::NarrowName(FullName), Index,
                              true, DefSettingValue));
  }

  STDMETHOD(CopySetting)(BSTR FullName, ISettingManager* CopyTo, VARIANT_BOOL Recursive) override {
    TAV_TRACE("SettingManager.CopySetting", "strFullName=%i, pCopyTo=0x%x, Recursive=%i", FullName, CopyTo,
              Recursive);
    if (!CopyTo) TAV_RETURN(E_POINTER);
    ATL::CComPtr<_IPrivateSettingManager> target;
    HRESULT hr = CopyTo->QueryInterface(IID__IPrivateSettingManager, reinterpret_cast<void**>(&target));
    LONG targetSid = 0;
    if (SUCCEEDED(hr)) hr = target->get_SessionID(&targetSid);
    HSETTING node = 0;
    if (SUCCEEDED(hr)) hr = this->GetHandle("", 0, tav::settings::NarrowName(FullName), &node);
    if (SUCCEEDED(hr) &&
        FAILED(hr = kRecSettingCopyValues(node, this->m_iSid, targetSid, Recursive == VARIANT_TRUE ? 1 : 0)))
      TAV_ERROR(": function kRecSettingCopyValues failed! RECERR=", hr);
    TAV_RETURN(hr);
  }

  // The document of a document's manager and its clones; the engine's manager has none.
  // A document's manager and its clones pass the request on to the document; the engine
  // refuses it.
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("SettingManager.get_Document", "Document=0x%x", Document);
    if (!Document) TAV_RETURN(E_POINTER);
    *Document = nullptr;
    TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
  }

  // _IPrivateSettingManager
  STDMETHOD(get_SessionID)(LONG* SessionID) override {
    TAV_TRACE("SettingManager.get_SessionID", "SessionID=0x%x", SessionID);
    if (!SessionID) TAV_RETURN(E_POINTER);
    *SessionID = this->m_iSid;
    TAV_RETURN(S_OK);
  }

  STDMETHOD(put_TimeOut)(LONG lTime) override {
    TAV_TRACE("SettingManager.put_TimeOut", "lTime=%i", lTime);
    const HRESULT hr = kRecSetTimeOut(this->m_iSid, lTime);
    if (FAILED(hr))
      TAV_RECORD(morlisk::kError, "SettingManager.SetTimeOut: function kRecSetTimeOut has been returned with an error! RECERR=",
                 hr);
    TAV_RETURN(hr);
  }

 private:
  // The object as its clients see it: requests go through the shell's QueryInterface.
  ISettingManager* Self() { return static_cast<ISettingManager*>(this); }

  // A new collection, a copy of sid, owned by this manager.
  HRESULT SetNewSid(LONG lSid) {
    TAV_TRACE("SettingManager.SetNewSid", "lSid=%i", lSid);
    const int sid = kRecCreateSettingsCollection(lSid);
    if (sid == -1) {
      TAV_RECORD(morlisk::kError, "SettingManager.CopySession: function kRecCreateSession failed!");
      TAV_RETURN(E_OUTOFMEMORY);
    }
    this->m_iSid = sid;
    m_bOwnCollection = TRUE;
    TAV_RETURN(S_OK);
  }

  // The line a malformed setting file failed at.
  static void RecordFileLine(const CFuncTrace& _tavTrace, HRESULT hr) {
    int line = 0;
    if (hr == quenbase::STS_FILEFORMAT_ERR && kRecSettingGetFileErrorLine(&line) == quenbase::REC_OK && line > 0)
      TAV_ERROR(": the setting file is not valid at line ", line);
  }

  BOOL m_bOwnCollection = FALSE;
  IUnknown* m_pFTM = nullptr;
  ISettingManager* m_pCloned = nullptr;  // a clone's counted reference on the cloned manager
};
