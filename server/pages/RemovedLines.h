// CRemovedLines<Owner> and CRemovedLine<Owner>: the lines a line removal erased, read from
// the engine on every call. A page (CKitPage) keeps one collection, a cached child that reads
// the page's engine page; an image file makes a new one for each removal and hands it the
// engine image that carries the records, which the collection then owns. A line object is
// a snapshot of one record and keeps its collection alive.
#pragma once

#include "DMPages.h"
#include "Quenbase.h"
#include "Tavrelix.h"
#include "atl/atl.h"
#include "core/Enum.h"
#include "core/ErrorInfoImpl.h"
#include "core/FuncTrace.h"
#include "core/HubPtr.h"
#include "core/TearOffObject.h"
#include "pages/HubPageOfChain.h"

template <class Owner>
class CRemovedLines;

template <class Owner>
class CRemovedLine : public ATL::IDispatchImpl<IRemovedLine, &IID_IRemovedLine, &LIBID_Tavrelix, 9, 0>,
                     public CErrorInfoImpl<&CLSID_RemovedLine, &IID_IRemovedLine>,
                     public ATL::CComTearOffObjectBase<CRemovedLines<Owner>, ATL::CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CRemovedLine)
  COM_INTERFACE_ENTRY(IRemovedLine)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }
  // Runs a second time from the destructor. The pointer is moved out of the member before Release,
  // so the second run finds null and does nothing.
  void FinalRelease() {
    IUnknown* marshaler = m_pFTM;
    m_pFTM = nullptr;
    if (marshaler) marshaler->Release();
  }
  ~CRemovedLine() { FinalRelease(); }

  // MakeLine calls this right after creating the object. Until then the getters would answer
  // zeros, because m_Line starts value-initialised.
  void SetRecord(const REC_LINE& line) { m_Line = line; }

  STDMETHOD(get_StartX)(LONG* Value) override { return Get("CRemovedLine.get_StartX", "StartX", m_Line.startX, Value); }
  STDMETHOD(get_StartY)(LONG* Value) override { return Get("CRemovedLine.get_StartY", "StartY", m_Line.startY, Value); }
  STDMETHOD(get_EndX)(LONG* Value) override { return Get("CRemovedLine.get_EndX", "EndX", m_Line.endX, Value); }
  STDMETHOD(get_EndY)(LONG* Value) override { return Get("CRemovedLine.get_EndY", "EndY", m_Line.endY, Value); }
  STDMETHOD(get_Width)(LONG* Value) override { return Get("CRemovedLine.get_Width", "Width", m_Line.width, Value); }
  // The low two bits of the flags are compared together as one value, so higher flag bits do not
  // change the answer.
  STDMETHOD(get_Vertical)(VARIANT_BOOL* Vertical) override {
    TAV_TRACE("CRemovedLine.get_Vertical", "Vertical=0x%x", Vertical);
    if (!Vertical) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    *Vertical = (m_Line.flags & 3) == quenbase::kLineVertical ? VARIANT_TRUE : VARIANT_FALSE;
    TAV_RETURN(S_OK);
  }

 private:
  // The LONG getters differ just in the field and the names they pass. The field comes from the
  // snapshot, so once the output pointer is there nothing else can fail.
  HRESULT Get(const char* method, const char* name, LONG field, LONG* value) {
    const CFuncTrace _tavTrace(method, TAV_TRACE_FILE, __LINE__);
    _tavTrace.Enter("Value=0x%x", value);
    if (!value) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    *value = field;
    TAV_VALUE(name, *value);
    TAV_RETURN(S_OK);
  }

  REC_LINE m_Line{};
  IUnknown* m_pFTM = nullptr;
};

// Count, Item and the enumerator share one path: Source picks the engine image and MakeLine turns
// one record of it into a line object. No count or handle is kept between calls, so an index holds
// only for the state of the page at that moment.
template <class Owner>
class CRemovedLines : public ATL::IDispatchImpl<IRemovedLines, &IID_IRemovedLines, &LIBID_Tavrelix, 9, 0>,
                      public CErrorInfoImpl<&CLSID_RemovedLines, &IID_IRemovedLines>,
                      public ATL::CComTearOffObjectBase<Owner, ATL::CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CRemovedLines)
  COM_INTERFACE_ENTRY(IRemovedLines)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // The class's own (an image file's collection), or the page's for the page's cached
  // collection, whose contained object overrides it.
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct() {
    TAV_TRACE("CRemovedLines.FinalConstruct", "");
    HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
    // Looks up the chain of owners for a hub page. A success that brings no page leaves m_Page
    // empty and creation still goes on; such a collection can be read only after SetImage, as
    // Source answers E_UNEXPECTED before that.
    if (SUCCEEDED(hr)) hr = HubPageOfChain(Self(), m_Page);
    TAV_INFO(" Return ", hr);
    TAV_EXIT(hr);
  }
  // The handed-over image is freed here and its handle cleared, because the destructor calls this
  // again and the same handle must not be freed twice.
  void FinalRelease() {
    m_Page.clear();
    if (m_Image) kRecFreeImg(m_Image);
    m_Image = nullptr;
    IUnknown* marshaler = m_pFTM;
    m_pFTM = nullptr;
    if (marshaler) marshaler->Release();
  }
  ~CRemovedLines() { FinalRelease(); }

  // For an image file: the engine image with the records, owned from now on.
  void SetImage(HIMG image) { m_Image = image; }

  STDMETHOD(get_Count)(LONG* Count) override {
    TAV_TRACE("CRemovedLines.get_Count", "Count=0x%x", Count);
    if (!Count) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    HIMG source = nullptr;
    HRESULT hr = Source(source);
    int count = 0;
    if (SUCCEEDED(hr)) hr = kRecGetLineCount(source, &count);
    // Written only after a success; a failure leaves the caller's variable as it was.
    if (SUCCEEDED(hr)) *Count = count;
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get_Item)(LONG Index, IRemovedLine** Item) override {
    TAV_TRACE("RemovedLines.get_Item", "Index=%i, Item=0x%x", Index, Item);
    if (!Item) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    *Item = nullptr;
    HIMG source = nullptr;
    int count = 0;
    // A source that cannot be read counts as having no lines, so the caller sees DISP_E_BADINDEX
    // and not the engine's error. Indexes start at 0: with three lines, 0 to 2 pass while -1 and 3
    // are refused.
    if (FAILED(Source(source)) || FAILED(kRecGetLineCount(source, &count))) count = 0;
    if (Index < 0 || Index >= count) {
      TAV_ERROR(": Index is too large!");
      TAV_RETURN(DISP_E_BADINDEX);
    }
    const HRESULT hr = MakeLine(source, Index, Item);
    if (FAILED(hr)) TAV_FAILED(hr);
    TAV_RETURN(hr);
  }

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override {
    TAV_TRACE("RemovedLines.get__NewEnum", "NewEnum=0x%x", NewEnum);
    // An output that already holds a pointer is refused as well, so callers must set it to null
    // first.
    if (!NewEnum || *NewEnum) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    // The lines are collected up front, so the enumerator does not follow later changes of the
    // page. A record that cannot be turned into a line is left out, and the list can then be
    // shorter than Count.
    HRESULT hr = CEnum::NewEnum(NewEnum, [&](CEnum::Items& items) {
      HIMG source = nullptr;
      int count = 0;
      if (FAILED(Source(source)) || FAILED(kRecGetLineCount(source, &count))) count = 0;
      for (int i = 0; i < count; ++i) {
        IRemovedLine* line = nullptr;
        if (FAILED(MakeLine(source, i, &line))) continue;
        VARIANT v;
        v.vt = VT_DISPATCH;
        v.pdispVal = line;
        // Attach takes over the reference MakeLine returned, so there is no AddRef or Release
        // here.
        items.emplace_back().Attach(&v);
      }
      return S_OK;
    });
    if (FAILED(hr)) TAV_ERROR(": CreateInstance(CEnum) failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }

 private:
  // The class inherits IUnknown through more than one base, so the cast has to name one interface.
  IUnknown* Self() { return static_cast<IRemovedLines*>(this); }

  // The engine image whose records are read: the one handed over, else the page's engine
  // page, fetched anew.
  HRESULT Source(HIMG& source) {
    source = m_Image;
    if (source) return S_OK;
    if (!m_Page) return E_UNEXPECTED;
    DM::IP<DM::IDMKernelPage> kernel;
    // This handle belongs to the page and is not freed here, unlike m_Image. A success that yields
    // no object or no handle is turned into E_FAIL, so callers can rely on a non-null source after
    // a success.
    DM::HENGINEPAGE handle = nullptr;
    HRESULT hr = m_Page->GetKernelPage(&kernel);
    if (SUCCEEDED(hr) && !kernel) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = kernel->GetHPage(&handle);
    if (SUCCEEDED(hr) && !handle) hr = E_FAIL;
    source = handle;
    return hr;
  }

  HRESULT MakeLine(HIMG source, LONG index, IRemovedLine** out) {
    REC_LINE record{};
    // The record is read before the object is made, so a failing index creates nothing.
    HRESULT hr = kRecGetLineInfo(source, quenbase::II_BW, &record, index);
    if (FAILED(hr)) return hr;
    hr = CTearOffObject<CRemovedLine<Owner>>::CreateInstance(this, IID_IRemovedLine, reinterpret_cast<void**>(out));
    if (FAILED(hr)) {
      TAV_RECORD(morlisk::kError,
                 "RemovedLines.get_Item: aquiring interface pointer of RemovedLine object has been failed! HRESULT=", hr);
      return hr;
    }
    // The cast holds because CreateInstance has just made a CRemovedLine of the same Owner.
    static_cast<CRemovedLine<Owner>*>(*out)->SetRecord(record);
    return S_OK;
  }

  DM::IP<DM::IDMPage> m_Page;
  HIMG m_Image = nullptr;
  IUnknown* m_pFTM = nullptr;
};
