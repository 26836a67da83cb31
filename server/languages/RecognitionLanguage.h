// One recognition language of a collection: the engine's fixed description of it, and
// whether it is enabled in the collection's settings collection (read and written anew on
// every call).
#pragma once

#include "LanguageObject.h"
#include "../core/FuncTrace.h"
#include "LanguageOwner.h"
#include "LanguageInfo.h"
#include "QuenbaseLanguages.h"
#include "Tavrelix.h"
#include "atl/atl.h"

template <class Owner>
class CRecognitionLanguages;

// Holds a session number and a language. The descriptive getters go through Text or Number to the
// engine's description and do not use the session; the Enabled pair works on the session's flags.
// The owner is the CRecognitionLanguages collection, whose lock guards writes and whose events
// announce them.
template <class Owner>
class CRecognitionLanguage
    : public CLanguageObject<IRecognitionLanguage, &IID_IRecognitionLanguage, &CLSID_RecognitionLanguage,
                             CRecognitionLanguages<Owner>> {
 public:
  CRecognitionLanguage() {
    TAV_TRACE("CRecognitionLanguage.CRecognitionLanguage", "");
    TAV_INFO(" Return ", 0);
  }
  ~CRecognitionLanguage() {
    TAV_TRACE("CRecognitionLanguage.~CRecognitionLanguage", "");
    TAV_INFO(" Return ", 0);
  }

  // Written by the collection before the item is handed out.
  void Init(LONG session, LANGUAGES language) {
    // Both values must be set before Enabled is used, because m_language is the index into the
    // flags arrays.
    m_session = session;
    m_language = language;
  }

  STDMETHOD(get_ID)(LANGUAGES* ID) override {
    TAV_TRACE("RecognitionLanguage.get_ID", "LANGUAGES=0x%x", ID);
    // Answered from the member alone, without asking the engine.
    TAV_RETURN(tav::languages::AnswerValue(_tavTrace, ID, m_language, "ID"));
  }
  STDMETHOD(get_Name)(BSTR* Name) override {
    TAV_TRACE("RecognitionLanguage.get_Name", "Name=0x%x", Name);
    TAV_RETURN(Text(_tavTrace, Name, tav::languages::LanguageText::kName));
  }
  STDMETHOD(get_Name_639_1)(BSTR* Name) override {
    TAV_TRACE("RecognitionLanguage.get_Name_639_1", "Name=0x%x", Name);
    TAV_RETURN(Text(_tavTrace, Name, tav::languages::LanguageText::kIso639_1));
  }
  STDMETHOD(get_Name_639_2B)(BSTR* Name) override {
    TAV_TRACE("RecognitionLanguage.get_Name_639_2B", "Name=0x%x", Name);
    TAV_RETURN(Text(_tavTrace, Name, tav::languages::LanguageText::kIso639_2B));
  }
  STDMETHOD(get_Name_639_3)(BSTR* Name) override {
    TAV_TRACE("RecognitionLanguage.get_Name_639_3", "Name=0x%x", Name);
    TAV_RETURN(Text(_tavTrace, Name, tav::languages::LanguageText::kIso639_3));
  }
  STDMETHOD(get_Name_Win)(BSTR* Name) override {
    TAV_TRACE("RecognitionLanguage.get_Name_Win", "Name=0x%x", Name);
    TAV_RETURN(Text(_tavTrace, Name, tav::languages::LanguageText::kWindows));
  }
  STDMETHOD(get_UsableModule)(RM_FLAGS* Module) override {
    TAV_TRACE("RecognitionLanguage.get_UsableModule", "RM_FLAGS=0x%x", Module);
    // Number casts the engine's LONG to the property's own type, here RM_FLAGS, which lets one
    // template serve all the numeric properties.
    TAV_RETURN(Number(_tavTrace, Module, "Module", tav::languages::LanguageNumber::kModules));
  }
  STDMETHOD(get_LanguageGroup)(BASIC_LANGUAGE_CHARSET* Group) override {
    TAV_TRACE("RecognitionLanguage.get_LanguageGroup", "BASIC_LANGUAGE_CHARSET=0x%x", Group);
    TAV_RETURN(Number(_tavTrace, Group, "Group", tav::languages::LanguageNumber::kGroup));
  }
  STDMETHOD(get_Continent)(CONTINENT* Continent) override {
    TAV_TRACE("RecognitionLanguage.get_Continent", "CONTINENT=0x%x", Continent);
    TAV_RETURN(Number(_tavTrace, Continent, "Continent", tav::languages::LanguageNumber::kContinent));
  }
  STDMETHOD(get_WinLangID)(LONG* WinLangID) override {
    TAV_TRACE("RecognitionLanguage.get_WinLangID", "WinLangID=0x%x", WinLangID);
    TAV_RETURN(Number(_tavTrace, WinLangID, "WinLangID", tav::languages::LanguageNumber::kWindowsId));
  }

  // Writes the flag first, then tells the document, then has the collection fire its event. Both
  // notices come after Write has released the collection's lock, so a sink does not run while this
  // call holds it. CRecognitionLanguages::SetAll uses the other order, with events before the
  // document notice.
  STDMETHOD(put_Enabled)(VARIANT_BOOL Enabled) override {
    TAV_TRACE("RecognitionLanguage.put_Enabled", "Enable=%i", Enabled);
    bool changed = false;
    const HRESULT hr = Write(_tavTrace, Enabled, changed);
    // Enabling a language that is already enabled ends here with success and no notice, so sinks
    // hear of real changes only.
    if (FAILED(hr) || !changed) TAV_RETURN(hr);
    tav::languages::NotifyOwnerChange(this->GetUnknown(), tav::languages::kRecognitionLanguagesChanged);
    _IPrivateRecognitionLanguages* collection = nullptr;
    // The item's own interface map has no _IPrivateRecognitionLanguages; the collection that owns
    // it answers the request. If it fails, the event is skipped, but the flag stays written and
    // the call still succeeds.
    if (SUCCEEDED(this->GetUnknown()->QueryInterface(IID__IPrivateRecognitionLanguages,
                                                     reinterpret_cast<void**>(&collection)))) {
      // Its result is not used: the change is already made. Enabled is exactly VARIANT_TRUE or
      // VARIANT_FALSE here, since Write reports a change for no other value.
      collection->LanguageChanged(m_language, Enabled);
      collection->Release();
    }
    TAV_RETURN(hr);
  }
  STDMETHOD(get_Enabled)(VARIANT_BOOL* Enabled) override {
    TAV_TRACE("RecognitionLanguage.get_Enabled", "Enable=0x%x", Enabled);
    if (!Enabled) {
      TAV_INVALID_PARAMETER();
      TAV_RETURN(E_POINTER);
    }
    // The engine fills in the flags of all languages, so the array must hold LANG_SIZE entries
    // even to read one.
    unsigned int flags[LANG_SIZE];
    const HRESULT hr = kRecGetLanguages(m_session, flags);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecGetLanguages failed! HRESULT = ", hr);
      TAV_RETURN(hr);
    }
    *Enabled = flags[m_language] == 1 ? VARIANT_TRUE : VARIANT_FALSE;
    TAV_RETURN(hr);
  }
  STDMETHOD(get_Engine)(IEngine** Engine) override {
    TAV_TRACE("RecognitionLanguage.get_Engine", "LPIENGINE=0x%x", Engine);
    TAV_RETURN(tav::languages::OwnerEngine(this->GetUnknown(), Engine));
  }
  STDMETHOD(get_Document)(IDocument** Document) override {
    TAV_TRACE("RecognitionLanguage.get_Document", "LPIDOCUMENT=0x%x", Document);
    TAV_RETURN(tav::languages::OwnerDocument(this->GetUnknown(), Document));
  }

 private:
  // Reads, changes and writes the session's flags under the collection's lock, so that
  // changes made at once through several items are not lost. Only VARIANT_TRUE on a
  // disabled language and VARIANT_FALSE on an enabled one change anything.
  HRESULT Write(const CFuncTrace& _tavTrace, VARIANT_BOOL enabled, bool& changed) {
    // The same lock that CRecognitionLanguages::SetAll takes, so a single change cannot fall
    // between the read and the write of EnableAll or DisableAll.
    ATL::CComObjectLockT<ATL::CComMultiThreadModel> lock(this->m_pOwner);
    unsigned int flags[LANG_SIZE];
    HRESULT hr = kRecGetLanguages(m_session, flags);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecGetLanguages failed! HRESULT = ", hr);
      return hr;
    }
    // A reference into the array, so the assignment below changes the very flags that are written
    // back.
    unsigned int& flag = flags[m_language];
    // A value such as 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), passes neither
    // test: the flags stay as they are and the read's success is the answer.
    if (!((enabled == VARIANT_TRUE && flag == 0) || (enabled == VARIANT_FALSE && flag != 0))) return hr;
    flag = enabled == VARIANT_TRUE ? 1 : 0;
    // Sends back the whole array; the other languages keep the values just read under the lock.
    hr = kRecSetLanguages(m_session, flags);
    if (FAILED(hr)) TAV_ERROR(": function kRecSetLanguages failed! HRESULT = ", hr);
    // Set only once the engine has accepted the flags, so put_Enabled sends no notice for a write
    // that failed.
    changed = SUCCEEDED(hr);
    return hr;
  }

  // A text field of the language's description as a new BSTR.
  HRESULT Text(const CFuncTrace& _tavTrace, BSTR* out, tav::languages::LanguageText field) {
    if (!out) {
      TAV_INVALID_PARAMETER();
      return E_POINTER;
    }
    *out = nullptr;
    // GetLanguageText writes *out only on success, so after a failure the caller finds the null
    // set above.
    const HRESULT hr = tav::languages::GetLanguageText(m_language, field, out);
    if (SUCCEEDED(hr)) TAV_VALUE("Name", static_cast<const OLECHAR*>(*out));
    return hr;
  }
  // A number of the language's description; the engine's own result on success.
  template <class T>
  HRESULT Number(const CFuncTrace& _tavTrace, T* out, const char* name, tav::languages::LanguageNumber field) {
    if (!out) {
      TAV_INVALID_PARAMETER();
      return E_POINTER;
    }
    // Read into a LONG first because T may be an enumeration; *out is written only after the
    // engine has succeeded.
    LONG value = 0;
    const HRESULT hr = tav::languages::GetLanguageNumber(m_language, field, &value);
    if (FAILED(hr)) return hr;
    *out = static_cast<T>(value);
    TAV_VALUE(name, value);
    return hr;
  }

  LONG m_session = 0;
  // LANG_SIZE, one past the last valid index, until Init runs.
  LANGUAGES m_language = LANG_SIZE;
};
