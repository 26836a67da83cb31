/*
 * Turns a hub letter into the values that COM callers see, one property at a time or as a whole
 * TAVRCHARACTER record. Static converters map the letter's font, data and space codes to interface
 * constants and copy its guesses and suggestions into new SAFEARRAYs, which the caller then owns.
 * The plain getters are generated by a macro and run through Read, while Fill collects the same
 * values in one pass. SetLetter has to come first, as a getter that needs the letter returns
 * E_FAIL without one.
 */
#include "Character.h"

#include <cstring>
#include <string_view>

#include "Characters.h"
#include "core/FuncTrace.h"

namespace {

// Letter font bits 0..11 and their Font constants (bit 2 is the serif choice).
constexpr struct {
  LONG bit;
  LONG font;
} kFontBits[] = {{0, R_ITALIC},         {1, R_BOLD},        {3, R_PROPORTIONAL},  {4, R_MONOSPACED},
                 {5, R_SMALLCAPS},      {6, R_UNDERLINE},   {7, R_STRIKETHROUGH}, {8, R_SUPERSCRIPT},
                 {9, R_SUBSCRIPT},      {10, R_DROPCAP},    {11, R_INVERTED}};
constexpr LONG kSerifBit = 2;
constexpr LONG kCertainWordBit = 6;

// Letter data bits and their Data constants (bit 6 is CertainWord).
constexpr struct {
  LONG bit;
  LONG data;
} kDataBits[] = {{0, R_ENDOFWORD}, {1, R_ENDOFLINE}, {2, R_ENDOFPARA}, {3, R_ENDOFCELL},
                 {4, R_ENDOFZONE}, {5, R_ENDOFPAGE}, {7, R_INTABLE},   {8, R_ENDOFROW}};

bool Has(LONG bits, LONG bit) { return (static_cast<uint32_t>(bits) >> bit) & 1u; }

// Turns a null letter, and a successful call that yields no info, into E_FAIL, so callers may
// dereference *info after a success.
HRESULT InfoOf(DM::IDMLetter* letter, const DM::DMLetterInfo** info) {
  if (!letter) return E_FAIL;
  HRESULT hr = letter->GetInfo(info);
  if (SUCCEEDED(hr) && !*info) hr = E_FAIL;
  return hr;
}

}  // namespace

CCharacter::CCharacter() {
  TAV_TRACE("CCharacter.CCharacter", "");
  TAV_INFO(" Return ", 0);
}

CCharacter::~CCharacter() {
  TAV_TRACE("CCharacter.~CCharacter", "");
  TAV_INFO(" Return ", 0);
}

HRESULT CCharacter::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

void CCharacter::FinalRelease() {
  IUnknown* marshaler = m_pFTM;
  // The member is cleared before the release, so nothing that runs during the release can find a
  // stale marshaler pointer.
  m_pFTM = nullptr;
  if (marshaler) marshaler->Release();
  m_Letter.clear();
}

// ---------------------------------------------------------------------------
// The letter's values.

LONG CCharacter::FontOf(LONG fontBits) {
  // A clear serif bit has a meaning of its own, which the table's set-bit test cannot express, so
  // bit 2 is handled here. Example: 0x42 has bits 1 and 6 and gives R_SANSSERIF | R_BOLD |
  // R_UNDERLINE, while 0x4 gives R_SERIF alone.
  LONG font = Has(fontBits, kSerifBit) ? R_SERIF : R_SANSSERIF;
  for (const auto& entry : kFontBits)
    if (Has(fontBits, entry.bit)) font |= entry.font;
  return font;
}

// Bits missing from the table are dropped, bit 6 among them: 0x41 has bits 0 and 6 and gives
// R_ENDOFWORD alone, while CertainWordOf reports the other bit.
LONG CCharacter::DataOf(LONG dataBits) {
  LONG data = 0;
  for (const auto& entry : kDataBits)
    if (Has(dataBits, entry.bit)) data |= entry.data;
  return data;
}

VARIANT_BOOL CCharacter::CertainWordOf(LONG dataBits) {
  return Has(dataBits, kCertainWordBit) ? VARIANT_TRUE : VARIANT_FALSE;
}

// The letter code matters only for kind 0: code 9, the tab character, gives SPC_TAB and code 32
// gives SPC_SPACE. An unlisted kind gives 0.
LONG CCharacter::SpaceTypeOf(int kind, LONG code) {
  switch (kind) {
    case 0:
      return code == 9 ? SPC_TAB : SPC_SPACE;
    case 1:
      return SPC_LEADERDOT;
    case 2:
      return SPC_LEADERHYPHEN;
    case 3:
      return SPC_LEADERLINE;
    default:
      return 0;
  }
}

// The guesses arrive as one string, and its length, not count, sizes the array: "ab" gives two
// elements, 97 and 98. A null or empty string gives an empty array and S_OK.
HRESULT CCharacter::GuessesOf(DM::IDMLetter* letter, SAFEARRAY** out) {
  DM::IP<DM::ICVVar> value;
  int count = 0;
  HRESULT hr = letter ? letter->GetGuesses(&value, &count) : E_FAIL;
  const OLECHAR* text = nullptr;
  if (SUCCEEDED(hr)) hr = value ? value->GetAsString(&text) : E_FAIL;
  if (FAILED(hr)) return hr;
  const std::u16string_view codes(text ? text : u"");
  SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(codes.size()));
  if (!array) return E_OUTOFMEMORY;
  if (!codes.empty()) {
    void* data = nullptr;
    hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
    // VT_I2 elements and char16_t are both two bytes wide, so the codes copy as one block; a code
    // above 0x7FFF reads back as a negative number.
    std::memcpy(data, codes.data(), codes.size() * sizeof(char16_t));
    SafeArrayUnaccessData(array);
  }
  *out = array;
  return S_OK;
}

HRESULT CCharacter::SuggestionsOf(DM::IDMLetter* letter, SAFEARRAY** out) {
  DM::IP<DM::ICVVar> value;
  int ignored = 0;
  HRESULT hr = letter ? letter->GetSuggestions(&value, &ignored) : E_FAIL;
  DM::IP<DM::ICVVector> vector;
  if (SUCCEEDED(hr)) hr = value ? value->GetAsVector(&vector) : E_FAIL;
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = vector ? vector->Count(&count) : E_FAIL;
  if (FAILED(hr)) return hr;
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(count < 0 ? 0 : count));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    DM::IP<DM::ICVVar> item;
    const OLECHAR* text = nullptr;
    hr = vector->Item(i, &item, 0);
    if (SUCCEEDED(hr)) hr = item ? item->GetAsString(&text) : E_FAIL;
    // A null text leaves its element as the null BSTR it was created with, which COM treats as an
    // empty string, so later suggestions keep their index. A failure ends the loop through its
    // condition.
    if (FAILED(hr) || !text) continue;
    BSTR copy = SysAllocString(text);
    if (!copy) {
      hr = E_OUTOFMEMORY;
      break;
    }
    hr = SafeArrayPutElement(array, &i, copy);  // stores a copy
    SysFreeString(copy);
  }
  if (FAILED(hr)) {
    // Destroying the array also frees the strings already stored in it.
    SafeArrayDestroy(array);
    return hr;
  }
  *out = array;
  return S_OK;
}

HRESULT CCharacter::Fill(DM::IDMLetter* letter, TAVRCHARACTER* record) {
  const DM::DMLetterInfo* info = nullptr;
  HRESULT hr = InfoOf(letter, &info);
  if (FAILED(hr)) return hr;
  record->left = info->left;
  record->top = info->top;
  record->Width = info->width;
  record->Height = info->height;
  record->Code = info->code;
  record->BaseLine = info->base;
  record->Confidence = info->confidence;
  record->FontSize = info->fontSize;
  record->Font = FontOf(info->fontBits);
  record->Data = DataOf(info->dataBits);
  record->Language = info->language;
  record->Language2 = info->language2;
  record->ForeColor = static_cast<OLE_COLOR>(info->foreColor);
  record->BackColor = static_cast<OLE_COLOR>(info->backColor);
  record->CertainWord = CertainWordOf(info->dataBits);
  record->padding = 0;
  LONG spaces = 0;
  int kind = 0;
  hr = letter->GetSpaceInfo(&spaces, &kind);
  if (FAILED(hr)) return hr;
  record->SpaceCount = spaces;
  record->SpaceType = SpaceTypeOf(kind, info->code);
  hr = GuessesOf(letter, &record->Guesses);
  if (SUCCEEDED(hr)) hr = SuggestionsOf(letter, &record->Suggestions);
  // GuessesOf writes nothing on failure and the field was null on entry, so a non-null array here
  // means that SuggestionsOf failed. The scalar fields written above keep their values.
  if (FAILED(hr) && record->Guesses) {
    SafeArrayDestroy(record->Guesses);
    record->Guesses = nullptr;
  }
  return hr;
}

// ---------------------------------------------------------------------------
// ICharacter

template <class Out, class Value>
HRESULT CCharacter::Read(const CFuncTrace& _tavTrace, Out* out, const char* name, Value&& value) {
  if (!out) {
    TAV_INVALID_PARAMETER();
    return E_POINTER;
  }
  // *out is written only once the info is at hand, so the caller's variable keeps its old value on
  // failure.
  const DM::DMLetterInfo* info = nullptr;
  const HRESULT hr = InfoOf(m_Letter.get(), &info);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    return hr;
  }
  *out = static_cast<Out>(value(*info));
  if (name) TAV_VALUE(name, *out);
  return S_OK;
}

// Defines one getter: it opens the trace and hands Read a lambda that picks the value out of the
// letter info. Member is the interface's spelling and Name the one used in the trace, as with left
// and Left. A null Record, as for CertainWord and the two colours, skips the value record.
#define TAV_CHARACTER_GETTER(Member, Type, Name, Format, Record, Expression)   \
  STDMETHODIMP CCharacter::get_##Member(Type* out) {                         \
    TAV_TRACE("Character.get_" #Name, Format, out);                          \
    TAV_RETURN(Read(_tavTrace, out, Record, [](const DM::DMLetterInfo& info) { \
      return Expression;                                                     \
    }));                                                                     \
  }

TAV_CHARACTER_GETTER(left, LONG, Left, "Left=0x%x", "Left", info.left)
TAV_CHARACTER_GETTER(top, LONG, Top, "Top=0x%x", "Top", info.top)
TAV_CHARACTER_GETTER(Width, LONG, Width, "Width=0x%x", "Width", info.width)
TAV_CHARACTER_GETTER(Height, LONG, Height, "Height=0x%x", "Height", info.height)
TAV_CHARACTER_GETTER(Base, LONG, Base, "Base=0x%x", "Base", info.base)
TAV_CHARACTER_GETTER(Code, LONG, Code, "Code=0x%x", "Code", info.code)
TAV_CHARACTER_GETTER(Confidence, LONG, Confidence, "Confidence=0x%x", "Confidence", info.confidence)
TAV_CHARACTER_GETTER(CertainWord, VARIANT_BOOL, CertainWord, "CertainWord=0x%x", nullptr,
                     CertainWordOf(info.dataBits))
TAV_CHARACTER_GETTER(FontSize, LONG, FontSize, "FontSize=0x%x", "FontSize", info.fontSize)
TAV_CHARACTER_GETTER(Font, LONG, Font, "Font=0x%x", "Font", FontOf(info.fontBits))
TAV_CHARACTER_GETTER(Data, LONG, Data, "Data=0x%x", "Data", DataOf(info.dataBits))
TAV_CHARACTER_GETTER(Language, LANGUAGES, Language, "LANGUAGES=0x%x", "Language", info.language)
TAV_CHARACTER_GETTER(Language2, LONG, Language2, "Language2=0x%x", "Language2", info.language2)
TAV_CHARACTER_GETTER(ForeColor, OLE_COLOR, ForeColor, "OLE_COLOR=0x%x", nullptr, info.foreColor)
TAV_CHARACTER_GETTER(BackColor, OLE_COLOR, BackColor, "OLE_COLOR=0x%x", nullptr, info.backColor)

#undef TAV_CHARACTER_GETTER

STDMETHODIMP CCharacter::get_Engine(IEngine** Engine) {
  // IEngine is not in this class's COM map, so the query has to be answered from outside that map.
  TAV_TRACE("Character.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(Self()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CCharacter::get_Document(IDocument** Document) {
  TAV_TRACE("Character.get_Document", "LPIDOCUMENT=0x%x", Document);
  TAV_RETURN(Self()->QueryInterface(IID_IDocument, reinterpret_cast<void**>(Document)));
}

STDMETHODIMP CCharacter::get_Guesses(SAFEARRAY** Guesses) {
  TAV_TRACE("Character.GetGuesses", "SAFEARRAY=0x%x", Guesses);
  if (!Guesses) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = GuessesOf(m_Letter.get(), Guesses);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CCharacter::get_Suggestions(SAFEARRAY** Suggestions) {
  TAV_TRACE("Character.GetSuggestions", "SAFEARRAY=0x%x", Suggestions);
  if (!Suggestions) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = SuggestionsOf(m_Letter.get(), Suggestions);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CCharacter::GetSpaceInfo(LONG* Count, LONG* Type) {
  TAV_TRACE("Character.GetSpaceInfo", "Count=0x%x, Type=0x%x", Count, Type);
  // Both pointers are required. The outputs are zeroed next because the trace record at the end
  // reads them on failure too.
  if (!Count || !Type) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Count = 0;
  *Type = 0;
  const DM::DMLetterInfo* info = nullptr;
  HRESULT hr = InfoOf(m_Letter.get(), &info);
  int kind = 0;
  // InfoOf has already refused a null letter, so m_Letter can be dereferenced here. Its info is
  // needed as well, since the letter code separates a tab from a space.
  if (SUCCEEDED(hr)) hr = m_Letter->GetSpaceInfo(Count, &kind);
  if (SUCCEEDED(hr)) *Type = SpaceTypeOf(kind, info->code);
  if (FAILED(hr)) TAV_FAILED(hr);
  _tavTrace.Record(__LINE__, morlisk::kValue, ": <Count = ", *Count, "> <Type = ", *Type, ">");
  TAV_RETURN(hr);
}
