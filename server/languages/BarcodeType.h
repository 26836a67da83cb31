// One barcode type of a collection: its engine name, and whether it is enabled in the
// collection's settings collection (read and written anew on every call).
#pragma once

#include "LanguageObject.h"
#include "../core/FuncTrace.h"
#include "LanguageOwner.h"
#include "QuenbaseLanguages.h"
#include "Tavrelix.h"
#include "atl/atl.h"

template <class Owner>
class CBarcodeTypes;

// Holds nothing but a session number and a type, so an item never caches a name or a flag: each
// read goes back to the engine. Its tear-off owner is the CBarcodeTypes<Owner> collection, which
// makes it and calls Init before a caller sees it.
template <class Owner>
class CBarcodeType : public CLanguageObject<IBarcodeType, &IID_IBarcodeType, &CLSID_BarcodeType, CBarcodeTypes<Owner>> {
 public:
  CBarcodeType() { TAV_RECORD(morlisk::kInformation, "CBarcodeType.CBarcodeType Return ", 0); }
  ~CBarcodeType() { TAV_RECORD(morlisk::kInformation, "CBarcodeType.~CBarcodeType Return ", 0); }

  // Must run before the other methods. Until then m_type is BAR_SIZE, one past the last valid
  // index of the flags arrays below.
  void Init(LONG session, BAR_TYPE type) {
    m_session = session;
    m_type = type;
  }

  STDMETHOD(get_ID)(BAR_TYPE* ID) override {
    TAV_TRACE("BarcodeType.get_ID", "ID = 0x%x", ID);
    if (!ID) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    *ID = m_type;
    TAV_NOTE(": <BAR_TYPE = ", *ID, ">");
    TAV_RETURN(S_OK);
  }
  STDMETHOD(get_Name)(BSTR* Name) override {
    TAV_TRACE("BarcodeType.get_Name", "Name = 0x%x", Name);
    if (!Name) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    *Name = nullptr;
    const char* text = nullptr;
    const HRESULT hr = kRecGetBarTypeName(m_type, &text);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecGetBarTypeName failed! HRESULT = ", hr);
      TAV_RETURN(hr);
    }
    *Name = tav::languages::AnsiToBstr(text);
    // AnsiToBstr gives null for a null text as well as for a failed allocation, so both end here
    // as E_OUTOFMEMORY.
    if (!*Name) TAV_RETURN(E_OUTOFMEMORY);
    TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
    TAV_RETURN(S_OK);
  }
  STDMETHOD(get_Enabled)(VARIANT_BOOL* Enabled) override {
    TAV_TRACE("BarcodeType.get_Enabled", "VARIANT_BOOL = 0x%x", Enabled);
    if (!Enabled) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    // The engine fills in the flags of all types at once, so the array needs BAR_SIZE entries
    // although only one is read.
    int flags[BAR_SIZE];
    const HRESULT hr = kRecGetBarTypes(m_session, flags);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecGetBarTypes failed! HRESULT = ", hr);
      TAV_RETURN(hr);
    }
    *Enabled = flags[m_type] == 1 ? VARIANT_TRUE : VARIANT_FALSE;
    TAV_RETURN(hr);
  }
  STDMETHOD(put_Enabled)(VARIANT_BOOL Enabled) override {
    TAV_TRACE("BarcodeType.put_Enabled", "VARIANT_BOOL = %i", Enabled);
    // m_pOwner is the collection, so its items share this lock. Without it, two items enabling
    // types 3 and 5 together could both read the old flags, and the later write would undo the
    // earlier one.
    ATL::CComObjectLockT<ATL::CComMultiThreadModel> lock(this->m_pOwner);  // read and write as one
    int flags[BAR_SIZE];
    HRESULT hr = kRecGetBarTypes(m_session, flags);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecGetBarTypes failed! HRESULT = ", hr);
      TAV_RETURN(hr);
    }
    // Only VARIANT_TRUE (-1) enables; every other value, 1 included, writes 0. The other types go
    // back as they were read.
    flags[m_type] = Enabled == VARIANT_TRUE ? 1 : 0;
    hr = kRecSetBarTypes(m_session, flags);
    if (FAILED(hr)) TAV_ERROR(": function kRecSetBarTypes failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("BarcodeType.get_Engine", "LPIENGINE = 0x%x", Engine);
    TAV_RETURN(tav::languages::OwnerEngine(this->GetUnknown(), Engine));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("BarcodeType.get_Document", "LPIDOCUMENT = 0x%x", Document);
    TAV_RETURN(tav::languages::OwnerDocument(this->GetUnknown(), Document));
  }

 private:
  LONG m_session = 0;
  // BAR_SIZE marks an item that Init has not yet set up.
  BAR_TYPE m_type = BAR_SIZE;
};
