// CKitPage's zone collections and recognised characters: the three cached zone collections
// (made on the first request for their interface, kept until the page goes), a new
// characters collection for every request, and the letters as an array of records.
#include "Page.h"
#include "core/FuncTrace.h"
#include "core/RecordInfo.h"
#include "core/TearOffObject.h"
#include "zones/Character.h"
#include "zones/Characters.h"

// Shared body of the zone getters. iid must be the identifier of I, because the result passes
// through a void pointer that the compiler cannot check. The trace parameter carries the caller's
// trace object, so failures are logged under the getter that was called.
template <class I>
HRESULT CKitPage::ZoneCollection(const CFuncTrace& _tavTrace, REFIID iid, I** collection) {
  if (!collection) {
    TAV_INVALID_PARAMETER();
    return E_POINTER;
  }
  *collection = nullptr;
  const HRESULT hr = Self()->QueryInterface(iid, reinterpret_cast<void**>(collection));
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

// Gives up the three cached collections. User zones and the real-time manager share one slot, so
// three releases cover the four getters. Each slot is emptied before its Release, which makes a
// repeated call harmless.
void CKitPage::ReleaseZoneCollections() {
  for (IUnknown** collection : {&m_pOCRZones, &m_pUserZones, &m_pBackgroundZones}) {
    IUnknown* held = *collection;
    *collection = nullptr;
    if (held) held->Release();
  }
}

STDMETHODIMP CKitPage::get_OCRZones(IOCRZones** OCRZones) {
  TAV_TRACE("KitPage.get_OCRZones", "OCRZones=0x%x", OCRZones);
  TAV_RETURN(ZoneCollection(_tavTrace, IID_IOCRZones, OCRZones));
}

STDMETHODIMP CKitPage::get_UserZones(IUserZones** UserZones) {
  TAV_TRACE("KitPage.get_UserZones", "UserZones=0x%x", UserZones);
  TAV_RETURN(ZoneCollection(_tavTrace, IID_IUserZones, UserZones));
}

// The second face of the user zones, from the same cached collection.
STDMETHODIMP CKitPage::get_RealTimeZoneManager(IRealTimeZoneManager** Manager) {
  TAV_TRACE("KitPage.get_RealTimeZoneManager", "Manager=0x%x", Manager);
  TAV_RETURN(ZoneCollection(_tavTrace, IID_IRealTimeZoneManager, Manager));
}

STDMETHODIMP CKitPage::get_BackgroundZones(IBackgroundZones** BackgroundZones) {
  TAV_TRACE("KitPage.get_BackgroundZones", "BackgroundZones=0x%x", BackgroundZones);
  TAV_RETURN(ZoneCollection(_tavTrace, IID_IBackgroundZones, BackgroundZones));
}

STDMETHODIMP CKitPage::Characters(VARIANT OCRZoneIndex, VARIANT CellNumber, ICharacters** Characters) {
  TAV_TRACE("KitPage.get_Characters", "OCRZoneIndex=%i, CellNumber=%i", OCRZoneIndex.vt, CellNumber.vt);
  if (!Characters) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Characters = nullptr;
  DM::DMLetterScope scope{};
  // The scope is worked out first, so arguments that ScopeOf rejects fail before a collection is
  // created.
  HRESULT hr = CCharacters::ScopeOf(OCRZoneIndex, CellNumber, &scope);
  ICharacters* collection = nullptr;
  if (SUCCEEDED(hr))
    hr = CTearOffObject<CCharacters>::CreateInstance(this, IID_ICharacters, reinterpret_cast<void**>(&collection));
  if (SUCCEEDED(hr)) {
    // The cast holds because the object was just created from CCharacters. The scope is set before
    // the client sees the pointer, so no collection is handed out without one.
    static_cast<CCharacters*>(collection)->SetScope(scope);
    *Characters = collection;
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

namespace {

constexpr GUID kCharacterRecord = tav::MakeGuid("5DB72206-F009-49A8-8907-13F544010E28");  // TAVRCHARACTER

// Fills the elements of a record array from letters; a failure leaves the filled elements
// for the array's destruction to free.
HRESULT FillRecords(DM::ICVVector* letters, LONG count, TAVRCHARACTER* records) {
  // Stops at the first letter that cannot be read or filled. The caller must have locked an array
  // of at least count records.
  for (LONG i = 0; i < count; ++i) {
    DM::IP<DM::IDMLetter> letter;
    HRESULT hr = CCharacters::LetterAt(letters, i, &letter);
    if (SUCCEEDED(hr)) hr = CCharacter::Fill(letter.get(), &records[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

STDMETHODIMP CKitPage::CharacterArray(VARIANT OCRZoneIndex, VARIANT CellNumber, SAFEARRAY** Characters) {
  TAV_TRACE("KitPage.get_CharacterArray", "OCRZoneIndex=%i, CellNumber=%i", OCRZoneIndex.vt, CellNumber.vt);
  if (!Characters) {
    TAV_ERROR(": Value parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  *Characters = nullptr;
  DM::DMLetterScope scope{};
  HRESULT hr = CCharacters::ScopeOf(OCRZoneIndex, CellNumber, &scope);
  DM::IP<DM::ICVVector> letters;
  if (SUCCEEDED(hr)) hr = CCharacters::LettersOf(m_Page.get(), scope, &letters);
  LONG count = 0;
  // A success without a letter vector means that there are no letters: count stays 0 and the
  // client gets an empty array instead of an error.
  if (SUCCEEDED(hr) && letters) hr = letters->Count(&count);
  IRecordInfo* record = nullptr;
  // Needed even for an empty array, since an array of VT_RECORD is created from its record
  // description.
  if (SUCCEEDED(hr)) hr = GetRecordInfo(static_cast<IDispatch*>(this), kCharacterRecord, &record);
  SAFEARRAY* array = nullptr;
  if (SUCCEEDED(hr)) {
    // A negative count is treated as no letters: -1 gives a bound of 0, and the fill step below is
    // skipped.
    SAFEARRAYBOUND bound{static_cast<ULONG>(count < 0 ? 0 : count), 0};
    array = SafeArrayCreateEx(VT_RECORD, 1, &bound, record);
    if (!array) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr) && count > 0) {
    TAVRCHARACTER* records = nullptr;
    hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&records));
    if (SUCCEEDED(hr)) {
      hr = FillRecords(letters.get(), count, records);
      // Unlocked after a failed fill as well, because SafeArrayDestroy below refuses a locked
      // array and would leave it allocated.
      SafeArrayUnaccessData(array);
    }
  }
  if (SUCCEEDED(hr)) {
    *Characters = array;
  } else {
    // Destroying the array also clears the records filled so far, so a partial result needs no
    // cleanup of its own.
    if (array) SafeArrayDestroy(array);
    TAV_FAILED(hr);
  }
  // SafeArrayCreateEx gave the array its own reference to the record info, so the local one is
  // released on success and on failure.
  if (record) record->Release();
  TAV_RETURN(hr);
}
