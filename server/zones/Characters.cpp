/*
 * Serves the letters of a page, zone or cell as ICharacter objects, by index, by count or by
 * enumeration. FinalConstruct obtains the hub page through the owning page, and the scope set
 * afterwards goes with the requests for letters and counts. LettersOf and LetterAt fetch the hub
 * letters, and MakeCharacter wraps one in a new object. While the page's state lacks the
 * recognised bit, the count is zero, the enumeration is empty and an index is refused.
 */
#include "Characters.h"

#include "Character.h"
#include "core/Enum.h"
#include "core/FuncTrace.h"
#include "core/TearOffObject.h"
#include "pages/Page.h"

namespace {

constexpr LONG kRecognized = 2;  // PS_RECOGNIZED

// An optional argument that an Automation caller leaves out arrives as VT_ERROR, hence the second
// test.
bool Present(const VARIANT& v) { return v.vt != VT_EMPTY && v.vt != VT_ERROR; }

// A present argument as a 32-bit integer.
HRESULT LongOf(const VARIANT& v, LONG* value) {
  VARIANT converted;
  VariantInit(&converted);
  // VariantChangeType also converts numeric strings, so "12" becomes 12. On failure *value stays
  // untouched.
  const HRESULT hr = VariantChangeType(&converted, &v, 0, VT_I4);
  if (SUCCEEDED(hr)) *value = converted.lVal;
  VariantClear(&converted);
  return hr;
}

}  // namespace

CCharacters::CCharacters() {
  TAV_TRACE("CCharacters.CCharacters", "");
  TAV_INFO(" Return ", 0);
}

CCharacters::~CCharacters() {
  TAV_TRACE("CCharacters.~CCharacters", "");
  TAV_INFO(" Return ", 0);
}

HRESULT CCharacters::FinalConstruct() {
  TAV_TRACE("CCharacters.FinalConstruct", "");
  HRESULT hr = CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM);
  ATL::CComPtr<_IPrivatePage> page;
  if (SUCCEEDED(hr)) hr = Self()->QueryInterface(IID__IPrivatePage, reinterpret_cast<void**>(&page));
  ATL::CComPtr<IUnknown> hubPage;
  if (SUCCEEDED(hr)) page->get_PAGEPtr(&hubPage);
  if (SUCCEEDED(hr)) {
    m_Page = hubPage.p;
    hr = m_Page.resolve();
  }
  TAV_INFO(" Return ", hr);
  TAV_EXIT(hr);
}

void CCharacters::FinalRelease() {
  m_Page.clear();
  IUnknown* marshaler = m_pFTM;
  m_pFTM = nullptr;
  if (marshaler) marshaler->Release();
}

HRESULT CCharacters::ScopeOf(const VARIANT& zoneIndex, const VARIANT& cellNumber, DM::DMLetterScope* scope) {
  *scope = DM::DMLetterScope{0, -1, -1, -1};
  LONG value = -1;
  if (Present(zoneIndex)) {
    const HRESULT hr = LongOf(zoneIndex, &value);
    if (FAILED(hr)) return hr;
    if (value >= 0) {
      scope->kind = 1;
      scope->zone = value;
    }
  }
  if (Present(cellNumber)) {
    const HRESULT hr = LongOf(cellNumber, &value);
    if (FAILED(hr)) return hr;
    if (value >= 0) {
      // Kind 2 replaces kind 1, but a chosen zone stays recorded: zone 3 with cell 5 gives kind 2,
      // zone 3, cell 5. With cell -1 the scope keeps kind 1 and zone 3.
      scope->kind = 2;
      scope->cell = value;
    }
  }
  return S_OK;
}

HRESULT CCharacters::LettersOf(DM::IDMPage* page, const DM::DMLetterScope& scope, DM::IP<DM::ICVVector>* letters) {
  if (!page) return E_FAIL;
  LONG state = 0;
  HRESULT hr = page->GetState(&state);
  // An unrecognised page returns S_OK and leaves *letters as it was, so callers have to test the
  // pointer as well as the result.
  if (FAILED(hr) || !(state & kRecognized)) return hr;
  return page->GetLetters(&scope, letters);
}

HRESULT CCharacters::LetterAt(DM::ICVVector* letters, LONG index, DM::IP<DM::IDMLetter>* letter) {
  DM::IP<DM::ICVVar> value;
  HRESULT hr = letters->Item(index, &value, 0);
  IUnknown* object = nullptr;
  if (SUCCEEDED(hr)) hr = value ? value->GetAsObject(&object) : E_FAIL;
  if (SUCCEEDED(hr) && !object) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    *letter = object;
    // GetAsObject hands over a reference and the smart pointer holds its own, so this one is given
    // back. The test that follows catches an assignment that left no letter.
    object->Release();
    if (!*letter) hr = E_FAIL;
  }
  return hr;
}

HRESULT CCharacters::IsRecognized(bool* recognized) const {
  LONG state = 0;
  const HRESULT hr = m_Page ? m_Page->GetState(&state) : E_FAIL;
  *recognized = SUCCEEDED(hr) && (state & kRecognized);
  return hr;
}

HRESULT CCharacters::MakeCharacter(const DM::IP<DM::IDMLetter>& letter, ICharacter** out) {
  if (!out) return E_POINTER;
  ICharacter* character = nullptr;
  const HRESULT hr =
      CTearOffObject<CCharacter>::CreateInstance(this, IID_ICharacter, reinterpret_cast<void**>(&character));
  if (FAILED(hr)) return hr;
  // The cast holds because the object was just created as a CCharacter. The letter is set before
  // *out is written, so the caller does not receive a character without it.
  static_cast<CCharacter*>(character)->SetLetter(letter);
  *out = character;
  return S_OK;
}

STDMETHODIMP CCharacters::get__NewEnum(IUnknown** NewEnum) {
  TAV_TRACE("Characters.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
  // *NewEnum must be null on entry; a pointer that is already set is refused with E_POINTER.
  if (!NewEnum || *NewEnum) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = CEnum::NewEnum(NewEnum, [&](CEnum::Items& items) {
    DM::IP<DM::ICVVector> letters;
    LONG count = 0;
    if (SUCCEEDED(LettersOf(m_Page.get(), m_Scope, &letters)) && letters && FAILED(letters->Count(&count))) count = 0;
    for (LONG i = 0; i < count; ++i) {
      DM::IP<DM::IDMLetter> letter;
      ICharacter* character = nullptr;
      // A letter that cannot be fetched or wrapped is skipped, so the enumeration can hold fewer
      // elements than get_Count reports.
      if (FAILED(LetterAt(letters.get(), i, &letter)) || FAILED(MakeCharacter(letter, &character))) continue;
      VARIANT v;
      v.vt = VT_DISPATCH;
      v.pdispVal = character;
      // The item takes over the reference from MakeCharacter, so there is no Release here.
      items.emplace_back().Attach(&v);
    }
    return S_OK;
  });
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CEnum) failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CCharacters::get_Item(LONG Index, ICharacter** Character) {
  TAV_TRACE("Characters.get_Item", "Index=%i, LPICHARACTER=0x%x", Index, Character);
  bool recognized = false;
  HRESULT hr = IsRecognized(&recognized);
  // -1 in a scope field stands for nothing chosen, so a negative Index must not reach
  // scope.letter.
  if (SUCCEEDED(hr) && (!recognized || Index < 0)) hr = DISP_E_BADINDEX;
  DM::IP<DM::ICVVector> letters;
  if (SUCCEEDED(hr)) {
    DM::DMLetterScope scope = m_Scope;
    // The index goes into a copy, so m_Scope still covers the whole collection. The reply is read
    // from its start: Index 7 sets scope.letter to 7 and then takes element 0.
    scope.letter = Index;
    hr = m_Page->GetLetters(&scope, &letters);
    if (SUCCEEDED(hr) && !letters) hr = E_FAIL;
  }
  DM::IP<DM::IDMLetter> letter;
  if (SUCCEEDED(hr)) hr = LetterAt(letters.get(), 0, &letter);
  if (SUCCEEDED(hr)) hr = MakeCharacter(letter, Character);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CCharacters::get_Count(LONG* Count) {
  TAV_TRACE("Characters.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Count = 0;
  bool recognized = false;
  HRESULT hr = IsRecognized(&recognized);
  if (SUCCEEDED(hr) && recognized) hr = m_Page->GetLetterCount(&m_Scope, Count);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_VALUE("Count", *Count);
  TAV_RETURN(hr);
}

STDMETHODIMP CCharacters::get_Engine(IEngine** Engine) {
  TAV_TRACE("Characters.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CCharacters::get_Document(IDocument** Document) {
  TAV_TRACE("Characters.get_Document", "LPIDOCUMENT=0x%x", Document);
  TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
}

// Gives -1 when the scope names no zone.
STDMETHODIMP CCharacters::get_OCRZoneIndex(LONG* Index) {
  TAV_TRACE("Characters.get_OCRZoneIndex", "OCRZoneIndex=0x%x", Index);
  if (!Index) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Index = m_Scope.zone;
  TAV_VALUE("OCRZoneIndex", *Index);
  TAV_RETURN(S_OK);
}

STDMETHODIMP CCharacters::get_CellNumber(LONG* Number) {
  TAV_TRACE("Characters.get_CellNumber", "CellNumber=0x%x", Number);
  if (!Number) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Number = m_Scope.cell;
  TAV_VALUE("CellNumber", *Number);
  TAV_RETURN(S_OK);
}
