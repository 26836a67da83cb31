// The recognition languages of an owner (the engine or a document): the 125 languages of
// the engine, enabled or disabled in the owner's settings collection, with the characters
// the engine supports and those the enabled languages allow. Changes made through the
// collection fire LanguageChanged to its sinks (dual sinks first, then dispatch sinks).
#pragma once

#include "LanguageObject.h"
#include "ChildItems.h"
#include "../core/ExtendedConnectionPoint.h"
#include "../core/MarshalledConnectionPoint.h"
#include "RecognitionLanguage.h"
#include "TavrelixProxies.h"

// Combines the language list, its character queries and two event proxies over one session of the
// owner. Changes arrive by two routes: SetAll writes and fires by itself, while an item writes its
// own flag and then calls LanguageChanged here. Both end in Fire.
template <class Owner>
class CRecognitionLanguages
    : public CLanguageObject<IRecognitionLanguages, &IID_IRecognitionLanguages, &CLSID_RecognitionLanguages, Owner>,
      public ATL::IConnectionPointContainerImpl<CRecognitionLanguages<Owner>>,
      public CProxyIRecognitionLanguagesEvents<CRecognitionLanguages<Owner>>,
      public CProxyDRecognitionLanguagesEvents<CRecognitionLanguages<Owner>>,
      public _IPrivateRecognitionLanguages {
  using Item = CRecognitionLanguage<Owner>;

 public:
  CRecognitionLanguages() {
    TAV_TRACE("CRecognitionLanguages.CRecognitionLanguages", "");
    TAV_INFO(" Return ", 0);
  }
  ~CRecognitionLanguages() {
    TAV_TRACE("CRecognitionLanguages.~CRecognitionLanguages", "");
    TAV_INFO(" Return ", 0);
  }

  // Replaces the base's map because more interfaces are offered. The _IPrivateRecognitionLanguages
  // entry is the one an item requests to report its change; without it the flag would still be
  // written, but no event would fire.
  BEGIN_COM_MAP(CRecognitionLanguages)
  COM_INTERFACE_ENTRY(IRecognitionLanguages)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pFTM)
  COM_INTERFACE_ENTRY(_IPrivateRecognitionLanguages)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CRecognitionLanguages)
  CONNECTION_POINT_ENTRY(IID_IRecognitionLanguagesEvents)
  CONNECTION_POINT_ENTRY(DIID_DRecognitionLanguagesEvents)
  END_CONNECTION_POINT_MAP()

  // The marshaler, then the owner's settings collection (the engine refuses before Init,
  // and the collection is then not made).
  HRESULT FinalConstruct() { return this->ConstructInOwnerSession(m_session); }

  STDMETHOD(get__NewEnum)(IUnknown** NewEnum) override {
    TAV_TRACE("RecognitionLanguages.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
    const HRESULT hr = tav::languages::NewChildEnum(_tavTrace, NewEnum, [&](CEnum::Items& items) {
      for (int language = 0; language < LANG_SIZE; ++language) {
        IRecognitionLanguage* item = nullptr;
        // A language whose item cannot be made is left out without failing the enumeration.
        if (SUCCEEDED(MakeItem(language, &item))) tav::languages::AppendChild(items, item);
      }
      return S_OK;
    });
    TAV_RETURN(hr);
  }
  STDMETHOD(get_Item)(LONG Index, IRecognitionLanguage** Language) override {
    TAV_TRACE("RecognitionLanguages.get_Item", "Index=%i, LPIRECOGNITIONLANGUAGE=0x%x", Index, Language);
    // As unsigned, a negative index becomes a huge number, so one comparison checks both ends;
    // LANG_SIZE - 1 is the last index accepted.
    if (static_cast<uint32_t>(Index) >= static_cast<uint32_t>(LANG_SIZE)) {
      TAV_ERROR(": Index parameter is invalid!");
      TAV_RETURN(DISP_E_BADINDEX);
    }
    TAV_RETURN(MakeItem(Index, Language));
  }
  STDMETHOD(get_Count)(LONG* Count) override {
    TAV_TRACE("RecognitionLanguages.get_Count", "Count=0x%x", Count);
    TAV_RETURN(tav::languages::AnswerValue(_tavTrace, Count, LANG_SIZE, "Count"));
  }
  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("RecognitionLanguages.get_Engine", "Engine=0x%x", Engine);
    TAV_RETURN(tav::languages::OwnerEngine(this->GetUnknown(), Engine));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("RecognitionLanguages.get_Document", "LPIDOCUMENT=0x%x", Document);
    TAV_RETURN(tav::languages::OwnerDocument(this->GetUnknown(), Document));
  }
  STDMETHOD(DisableAll)() override {
    TAV_TRACE("RecognitionLanguages.DisableAll", "");
    TAV_RETURN(SetAll(false));
  }
  STDMETHOD(EnableAll)() override {
    TAV_TRACE("RecognitionLanguages.EnableAll", "");
    TAV_RETURN(SetAll(true));
  }

  // Answers, element by element, whether the engine can convert a character to its internal code,
  // whatever languages are enabled. The caller owns the new array.
  STDMETHOD(SupportedCharacters)(SAFEARRAY* Characters, SAFEARRAY** Supported) override {
    TAV_TRACE("RecognitionLanguages.SupportedCharacters", "");
    if (!Supported) TAV_RETURN(E_POINTER);
    // The dimension count is tested before rgsabound[0] is read as the only bound. An empty array
    // is an invalid argument and does not give an empty answer.
    if (!Characters || SafeArrayGetDim(Characters) != 1 || Characters->rgsabound[0].cElements == 0 ||
        !Characters->pvData)
      TAV_RETURN(E_INVALIDARG);
    VARTYPE type = VT_EMPTY;
    HRESULT hr = SafeArrayGetVartype(Characters, &type);
    if (FAILED(hr)) TAV_RETURN(hr);
    // Both accepted types are 16 bits wide, which lets the data be read as WCHAR below. Each
    // element is judged alone, so the halves of a surrogate pair get separate answers.
    if (type != VT_I2 && type != VT_UI2) TAV_RETURN(E_INVALIDARG);
    SAFEARRAYBOUND bound = Characters->rgsabound[0];
    // The bound is copied with its lower limit, so answers line up with the input: characters
    // indexed 1 to 3 give answers indexed 1 to 3.
    SAFEARRAY* result = SafeArrayCreate(VT_BOOL, 1, &bound);
    if (!result) TAV_RETURN(E_OUTOFMEMORY);
    const auto* in = static_cast<const WCHAR*>(Characters->pvData);
    auto* out = static_cast<VARIANT_BOOL*>(result->pvData);
    for (ULONG i = 0; i < bound.cElements; ++i) {
      WCHAR code = 0;
      // Only the sign of the result matters here; the converted code is dropped.
      out[i] = ChrConvUnicode2Internal(in[i], &code) >= 0 ? VARIANT_TRUE : VARIANT_FALSE;
    }
    *Supported = result;
    TAV_RETURN(S_OK);
  }
  STDMETHOD(EnabledCharacters)(SAFEARRAY* Characters, SAFEARRAY** Enabled) override {
    TAV_TRACE("RecognitionLanguages.EnabledCharacters", "");
    // Checks the input and makes the answer array, which the loop below then narrows in place.
    // After success Characters is known to be a filled one-dimensional array of 16-bit values, so
    // it is not tested again.
    const HRESULT hr = SupportedCharacters(Characters, Enabled);
    if (FAILED(hr)) TAV_RETURN(hr);
    const auto* in = static_cast<const WCHAR*>(Characters->pvData);
    auto* out = static_cast<VARIANT_BOOL*>((*Enabled)->pvData);
    // The character calls below take no session argument; m_session is given only to this object,
    // so it has to live until the loop ends.
    CSIDSwitch current(m_session);
    for (ULONG i = 0; i < Characters->rgsabound[0].cElements; ++i) {
      // A character the engine cannot convert has no internal code to test, so its answer stays
      // VARIANT_FALSE.
      if (out[i] == VARIANT_FALSE) continue;
      WCHAR code = 0;
      // Converted a second time because ChrIsEnabled needs the internal code, which
      // SupportedCharacters did not keep. A character that converts but is not allowed changes
      // from VARIANT_TRUE to VARIANT_FALSE.
      out[i] = ChrConvUnicode2Internal(in[i], &code) >= 0 && ChrIsEnabled(code) ? VARIANT_TRUE : VARIANT_FALSE;
    }
    TAV_RETURN(S_OK);
  }

  // _IPrivateRecognitionLanguages: fires the event, whatever the sinks answer.
  STDMETHOD(LanguageChanged)(LANGUAGES Language, VARIANT_BOOL Enabled) override {
    TAV_TRACE("RecognitionLanguages.LanguageChanged", "");
    Fire(Language, Enabled);
    TAV_EXIT(S_OK);
  }

 private:
  HRESULT MakeItem(LONG language, IRecognitionLanguage** out) {
    // Does not check the index; get_Item and the enumeration keep it below LANG_SIZE.
    return tav::languages::MakeChild<Item>(this, out,
                                           [&](Item& item) { item.Init(m_session, static_cast<LANGUAGES>(language)); });
  }

  // Both proxy bases have a Fire_LanguageChanged, so each call must name its base.
  void Fire(LANGUAGES language, VARIANT_BOOL enabled) {
    CProxyIRecognitionLanguagesEvents<CRecognitionLanguages>::Fire_LanguageChanged(language, enabled);
    // Dispatch sinks get exactly VARIANT_TRUE or VARIANT_FALSE, with any other value turned into
    // VARIANT_FALSE; the dual sinks above get the value as it came.
    CProxyDRecognitionLanguagesEvents<CRecognitionLanguages>::Fire_LanguageChanged(
        language, enabled == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE);
  }

  // Writes every flag; then one event per language that changed, in language order, and
  // the document notice last.
  HRESULT SetAll(bool enable) {
    // Filled in under the lock and read after it is released. There is room for every language, so
    // count cannot run past the end.
    LANGUAGES changed[LANG_SIZE];
    int count = 0;
    HRESULT hr = S_OK;
    {
      // The inner block ends this lock before any event fires, so sinks are not called while
      // SetAll holds it. CRecognitionLanguage::Write locks the same object.
      typename CRecognitionLanguages::ObjectLock lock(this);  // the flags are read and written as one
      unsigned int flags[LANG_SIZE];
      hr = kRecGetLanguages(m_session, flags);
      if (FAILED(hr)) return hr;
      for (int language = 0; language < LANG_SIZE; ++language) {
        // Notes a language only if its flag really flips. Enabling over flags 0, 1, 0 records
        // languages 0 and 2, so two events follow, though all three flags are written as 1.
        if (enable ? flags[language] == 0 : flags[language] != 0) changed[count++] = static_cast<LANGUAGES>(language);
        flags[language] = enable ? 1 : 0;
      }
      hr = kRecSetLanguages(m_session, flags);
      // Leaves before the events, so a refused write is announced to nobody.
      if (FAILED(hr)) return hr;
    }
    for (int i = 0; i < count; ++i) Fire(changed[i], enable ? VARIANT_TRUE : VARIANT_FALSE);
    // Sent even when count is 0, unlike an item's put_Enabled, which stays silent if nothing
    // changed.
    tav::languages::NotifyOwnerChange(this->GetUnknown(), tav::languages::kRecognitionLanguagesChanged);
    return hr;
  }

  // Read from the owner once in FinalConstruct and copied into each item by MakeItem.
  LONG m_session = 0;
};
