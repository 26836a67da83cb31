// CStatistics<Owner>: the recognition statistics of a page (CKitPage) or of a document
// (CKitDocument), a cached child of its owner. It keeps no numbers: every property fetches
// the hub's current statistics record and answers one field of it. A page's object holds
// its hub page's statistics object; a document's asks its hub document anew on every read.
#pragma once

#include "DMDocument.h"
#include "DMPages.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/ErrorInfoImpl.h"
#include "core/FuncTrace.h"
#include "core/HubPtr.h"
#include "pages/HubPageOfChain.h"

// The class is abstract: the object built around it must supply GetControllingUnknown, which
// FinalConstruct gives to the marshaler as its outer object.
template <class Owner>
class CStatistics : public ATL::IDispatchImpl<IStatistics, &IID_IStatistics, &LIBID_Tavrelix, 9, 0>,
                    public CErrorInfoImpl<&CLSID_Statistics, &IID_IStatistics>,
                    public ATL::CComTearOffObjectBase<Owner, ATL::CComMultiThreadModel> {
 public:
  CStatistics() {
    TAV_TRACE("CStatistics.CStatistics", "");
    TAV_INFO(" Return ", 0);
  }
  ~CStatistics() {
    TAV_TRACE("CStatistics.~CStatistics", "");
    // FinalRelease may have done this already; Clear leaves empty members behind, so a repeat has
    // no effect.
    Clear();
    TAV_INFO(" Return ", 0);
  }

  BEGIN_COM_MAP(CStatistics)
  COM_INTERFACE_ENTRY(IStatistics)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  virtual IUnknown* GetControllingUnknown() = 0;

  // Decides once which kind of owner this object has. With a hub page in the chain, m_Source is
  // filled and stays for the object's life. Without one, m_Source stays empty, and that emptiness
  // is what later tells GetSource to go through the document.
  HRESULT FinalConstruct() {
    TAV_TRACE("CStatistics.FinalConstruct", "");
    HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
    DM::IP<DM::IDMPage> page;
    if (SUCCEEDED(hr)) hr = HubPageOfChain(Self(), page);
    // S_OK has to be told apart from other success codes: those mean that the search worked but
    // found no page, and page must not be used then.
    if (hr == S_OK) {
      hr = page->GetStatistics(&m_Source);
    } else if (SUCCEEDED(hr)) {
      ATL::CComPtr<IDocument> document;
      // Just a check that the chain leads to a document. The pointer is released at the end of the
      // block, and a failure here makes the creation fail.
      hr = Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(&document));
    }
    TAV_INFO(" Return ", hr);
    TAV_EXIT(hr);
  }
  void FinalRelease() { Clear(); }

  // The getters differ only in the member pointer and the names they give to Field, so a new
  // number needs a field in the hub's record and one such line.
  STDMETHOD(get_CharNum)(LONG* Value) override { return Field(&DM::DMStatisticsData::characters, "Statistics.get_CharNum", "CharNum", Value); }
  STDMETHOD(get_WordNum)(LONG* Value) override { return Field(&DM::DMStatisticsData::words, "Statistics.get_WordNum", "WordNum", Value); }
  STDMETHOD(get_RejectedCharNum)(LONG* Value) override {
    return Field(&DM::DMStatisticsData::rejectedCharacters, "Statistics.get_RejectedCharNum", "RejectedCharNum", Value);
  }
  STDMETHOD(get_SuspectWordNum)(LONG* Value) override {
    return Field(&DM::DMStatisticsData::suspectWords, "Statistics.get_SuspectWordNum", "SuspectWordNum", Value);
  }
  STDMETHOD(get_ZoneNum)(LONG* Value) override { return Field(&DM::DMStatisticsData::zones, "Statistics.get_ZoneNum", "ZoneNum", Value); }
  STDMETHOD(get_TableNum)(LONG* Value) override { return Field(&DM::DMStatisticsData::tables, "Statistics.get_TableNum", "TableNum", Value); }
  STDMETHOD(get_GraphicsNum)(LONG* Value) override {
    return Field(&DM::DMStatisticsData::graphics, "Statistics.get_GraphicsNum", "GraphicsNum", Value);
  }
  STDMETHOD(get_RecognitionTime)(LONG* Value) override {
    return Field(&DM::DMStatisticsData::recognitionTime, "Statistics.get_RecognitionTime", "RecognitionTime", Value);
  }
  STDMETHOD(get_ImageLoadTime)(LONG* Value) override {
    return Field(&DM::DMStatisticsData::loadTime, "Statistics.get_ImageLoadTime", "ImageLoadTime", Value);
  }
  STDMETHOD(get_FullRecognitionTime)(LONG* Value) override {
    return Field(&DM::DMStatisticsData::fullRecognitionTime, "Statistics.get_FullRecognitionTime", "FullRecognitionTime",
                 Value);
  }
  STDMETHOD(get_PreprocTime)(LONG* Value) override {
    return Field(&DM::DMStatisticsData::preprocessTime, "Statistics.get_PreprocTime", "PreprocTime", Value);
  }
  STDMETHOD(get_DecompTime)(LONG* Value) override {
    return Field(&DM::DMStatisticsData::decompositionTime, "Statistics.get_DecompTime", "DecompTime", Value);
  }

  // This class's own interface map lists neither IEngine nor IDocument, so the query has to be
  // answered further up the chain of owners. The caller gets a reference of its own and must
  // release it.
  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("Statistics.get_Engine", "LPIENGINE=0x%x", Engine);
    TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("Statistics.get_Document", "LPIDOCUMENT=0x%x", Document);
    TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
  }

 private:
  IUnknown* Self() { return static_cast<IStatistics*>(this); }

  // The marshaler pointer is taken out of the member before Release, so the member is already null
  // while Release runs.
  void Clear() {
    m_Source.clear();
    IUnknown* marshaler = m_pFTM;
    m_pFTM = nullptr;
    if (marshaler) marshaler->Release();
  }

  // The page's statistics object, or the document's looked up anew.
  HRESULT GetSource(DM::IP<DM::IDMStatistics>& source) {
    // A page's object answers from here; the steps below run only for a document's.
    if (m_Source) {
      source = m_Source;
      return S_OK;
    }
    // The way to the numbers is owner document, its hub object as a plain IUnknown, the hub
    // document interface, and then its statistics object. Each step runs only if the one before
    // succeeded, and none of these pointers is kept.
    ATL::CComPtr<_IPrivateDocument> document;
    HRESULT hr = Self()->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&document));
    ATL::CComPtr<IUnknown> hubUnknown;
    if (SUCCEEDED(hr)) hr = document->get_DOCPtr(&hubUnknown);
    DM::IP<DM::IDMDocument> hubDocument;
    if (SUCCEEDED(hr)) {
      hubDocument = hubUnknown.p;
      // The assignment alone does not show whether the hub object offers the document interface;
      // the result of resolve decides whether GetStatistics may be called.
      hr = hubDocument.resolve();
    }
    if (SUCCEEDED(hr)) hr = hubDocument->GetStatistics(&source);
    return hr;
  }

  // One field of a fresh record; 0 in the output after a failure.
  HRESULT Field(LONG DM::DMStatisticsData::*field, const char* method, const char* name, LONG* value) {
    // Built at run time from the property's name: "CharNum" gives "CharNum=0x%x".
    const std::string format = std::string(name) + "=0x%x";
    const CFuncTrace _tavTrace(method, TAV_TRACE_FILE, __LINE__);
    _tavTrace.Enter(format.c_str(), value);
    if (!value) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    // Zeroed first, so when no source is found the output below is still written, with 0. The
    // caller must look at the result to tell that 0 from a real count of 0.
    DM::DMStatisticsData record{};
    DM::IP<DM::IDMStatistics> source;
    HRESULT hr = GetSource(source);
    // A success without an object becomes a failure, which keeps the next line from calling
    // through null.
    if (SUCCEEDED(hr) && !source) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = source->GetData(&record);
    *value = record.*field;
    TAV_VALUE(name, *value);
    TAV_RETURN(hr);
  }

  DM::IP<DM::IDMStatistics> m_Source;
  IUnknown* m_pFTM = nullptr;
};
