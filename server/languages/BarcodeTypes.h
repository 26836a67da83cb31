// The barcode types of an owner (the engine or a document): the 41 types of the engine,
// enabled or disabled in the owner's settings collection.
#pragma once

#include "LanguageObject.h"
#include "BarcodeType.h"
#include "ChildItems.h"

// Keeps the owner's session number and passes it to each item it makes. The flags stay in the
// engine, so a change made here shows in items handed out earlier, and the reverse.
template <class Owner>
class CBarcodeTypes : public CLanguageObject<IBarcodeTypes, &IID_IBarcodeTypes, &CLSID_BarcodeTypes, Owner> {
  using Item = CBarcodeType<Owner>;

 public:
  CBarcodeTypes() { TAV_RECORD(morlisk::kInformation, "CBarcodeTypes.CBarcodeTypes Return ", 0); }
  ~CBarcodeTypes() { TAV_RECORD(morlisk::kInformation, "CBarcodeTypes.~CBarcodeTypes Return ", 0); }

  // Hides the base's FinalConstruct but still runs it through ConstructInOwnerSession, so the
  // marshaler exists before the owner is asked for its session.
  HRESULT FinalConstruct() { return this->ConstructInOwnerSession(m_session); }

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override {
    TAV_TRACE("BarcodeTypes.get__NewEnum", "ppUnk = 0x%x", NewEnum);
    // The caller must pass a pointer already set to null. A filled one is refused too, so an
    // interface it may still hold is not overwritten.
    if (!NewEnum || *NewEnum) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    const HRESULT hr = CEnum::NewEnum(NewEnum, [&](CEnum::Items& items) {
      for (int type = 0; type < BAR_SIZE; ++type) {
        IBarcodeType* item = nullptr;
        // An item that cannot be made is left out and the enumeration still succeeds, so it can
        // hold fewer entries than get_Count answers.
        if (SUCCEEDED(MakeItem(type, &item))) tav::languages::AppendChild(items, item);
      }
      return S_OK;
    });
    if (FAILED(hr)) TAV_RECORD(morlisk::kError, "BarcodesTypes.get__NewEnum: CreateInstance(CEnum) failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  STDMETHOD(get_Item)(LONG Index, IBarcodeType** BarcodeType) override {
    TAV_TRACE("BarcodeTypes.get_Item", "Index = %i, LPIBARCODETYPE = 0x%x", Index, BarcodeType);
    if (!BarcodeType || *BarcodeType) {
      TAV_ERROR(": BarcodeType parameter is invalid!");
      TAV_RETURN(E_POINTER);
    }
    // The index starts at 0. The unsigned comparison catches negative values in the same test: -1
    // becomes 4294967295, far above BAR_SIZE.
    if (static_cast<uint32_t>(Index) >= static_cast<uint32_t>(BAR_SIZE)) {
      TAV_ERROR(": Index parameter is invalid!");
      TAV_RETURN(DISP_E_BADINDEX);
    }
    TAV_RETURN(MakeItem(Index, BarcodeType));
  }
  STDMETHOD(get_Count)(LONG* Count) override {
    TAV_TRACE("BarcodeTypes.get_Count", "Count = 0x%x", Count);
    TAV_RETURN(tav::languages::AnswerValue(_tavTrace, Count, BAR_SIZE, "Count"));
  }
  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("BarcodeTypes.get_Engine", "LPIENGINE = ");
    TAV_RETURN(tav::languages::OwnerEngine(this->GetUnknown(), Engine));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("BarcodeTypes.get_Document", "LPIDOCUMENT = ");
    TAV_RETURN(tav::languages::OwnerDocument(this->GetUnknown(), Document));
  }
  STDMETHOD(EnableAll)() override {
    TAV_TRACE("BarcodeTypes.EnableAll", "");
    const HRESULT hr = SetAll(1);
    if (FAILED(hr)) TAV_ERROR(": function kRecSetBarTypes failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  STDMETHOD(DisableAll)() override {
    TAV_TRACE("BarcodeTypes.DisableAll", "");
    const HRESULT hr = SetAll(0);
    if (FAILED(hr)) TAV_RECORD(morlisk::kError, "BarcodesTypes.DisableAll: function kRecSetBarTypes failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }

 private:
  HRESULT MakeItem(LONG type, IBarcodeType** out) {
    // The new item has this collection as its owner, and Init runs before MakeChild returns, so no
    // caller can hold an item without its session and type.
    return tav::languages::MakeChild<Item>(this, out, [&](Item& item) { item.Init(m_session, static_cast<BAR_TYPE>(type)); });
  }
  // Writes the same flag for every type without reading the old ones, since none of them is kept.
  // The callers record a failure.
  HRESULT SetAll(int flag) {
    int flags[BAR_SIZE];
    std::fill(std::begin(flags), std::end(flags), flag);
    return kRecSetBarTypes(m_session, flags);
  }

  LONG m_session = 0;
};
