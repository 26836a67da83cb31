// The document's processing options as properties. Each is a value of the document's own
// settings collection, read from and written to the engine on every call, so the values
// travel with the collection (setting files, the document file) and the workflows read them
// there. A successful write marks the document modified.
#include "Document.h"

#include "Quenbase.h"
#include "QuenbaseTypedSettings.h"
#include "core/FuncTrace.h"

namespace {

using IntGetter = RECERR (*)(int, int*);
using IntSetter = RECERR (*)(int, int);

// The count is in UTF-16 units. ReadText passes the engine the size of the whole buffer in bytes,
// so these 1024 units are announced as 2048.
constexpr int kTextUnits = 1024;
// These numbers go to SendDocChangeEvent and tell the receivers which setting changed. They are
// sent after the engine has accepted the new value.
constexpr LONG kChangeSpellLanguage = 4, kChangeRejectionSymbol = 5, kChangeMissingSymbol = 6;
// Split by the masks below, this layout is 0x04 in the column byte, 0x0400 in the table byte and
// 0x040000 in the graphics byte, with the form bit clear.
constexpr LONG kLegalPleadingLayout = 0x40404;
// The four parts must not overlap, because PutFlagBits replaces one part and relies on the mask to
// keep the others.
constexpr LONG kColumnBits = 0xFF, kTableBits = 0xFF00, kGraphicsBits = 0xFF0000, kFormBit = 0x1000000;
constexpr int kHeaderFooterBit = 4;
constexpr const OLECHAR* kHeaderFooterSetting = u"formatter.df.mode";
constexpr const OLECHAR* kHyperlinkSetting = u"Formatter.pf.crossrefFind";
constexpr const char* kKeepOcrImageSetting = "Kernel.OcrMgr.Images.KeepOcrImage";
// These enumerators are indexes into the arrays that GetHnr and PutHnr build, so their order must
// match the order of the array entries in both methods.
enum HnrField { kBoxHeight, kBoxWidth, kBoxSpace, kSpaceIncluded };
// These index the array of three values in GetOmr and PutOmr. A further enumerator would need a
// larger array there and another engine argument.
enum OmrField { kFill, kFrame, kSensitivity };

// Any value but 0 becomes VARIANT_TRUE, which is -1 and not 1. A masked bit such as 4 can
// therefore be passed in as it is.
VARIANT_BOOL Bool(int value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
// Only VARIANT_TRUE (-1) switches an option on. Any other value, 1 included, is written to the
// engine as 0.
int EngineBool(VARIANT_BOOL value) { return value == VARIANT_TRUE ? 1 : 0; }

// Form "value": the engine's answer, or the output untouched on failure.
template <class T>
HRESULT ReadValue(IntGetter get, int sid, T* out) {
  if (!out) return E_POINTER;
  int value = 0;
  // The engine's RECERR is used directly as an HRESULT, here and in the other readers, so
  // SUCCEEDED and FAILED decide whether the call worked.
  const HRESULT hr = get(sid, &value);
  if (SUCCEEDED(hr)) *out = static_cast<T>(value);
  return hr;
}

// Form "number": the output is set also when the engine failed (then 0).
HRESULT ReadNumber(IntGetter get, int sid, LONG* out) {
  // The null check comes first because the assignment below runs whatever the engine answers.
  if (!out) return E_POINTER;
  int value = 0;
  const HRESULT hr = get(sid, &value);
  *out = value;
  return hr;
}

// Form "boolean": VARIANT_TRUE for any engine value but 0, also when the engine failed.
HRESULT ReadBool(IntGetter get, int sid, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  int value = 0;
  const HRESULT hr = get(sid, &value);
  *out = Bool(value);
  return hr;
}

// Form "text": a buffer of 1024 units, its size in bytes.
HRESULT ReadText(RECERR (*get)(int, LPWSTR, int), int sid, BSTR* out) {
  if (!out) return E_POINTER;
  // The buffer starts zeroed, so text shorter than the buffer is terminated even if the engine
  // copies only its characters.
  OLECHAR buffer[kTextUnits] = {};
  const HRESULT hr = get(sid, buffer, static_cast<int>(sizeof buffer));
  if (FAILED(hr)) return hr;
  *out = SysAllocString(buffer);
  // SysAllocString returns null when memory runs out. Otherwise the engine's own success code is
  // passed on, and the caller owns the string and must free it.
  return *out ? hr : E_OUTOFMEMORY;
}

// Form "symbol": one UTF-16 unit.
HRESULT ReadSymbol(RECERR (*get)(int, WCHAR*), int sid, BSTR* out) {
  if (!out) return E_POINTER;
  // The engine is handed room for one character. The second unit stays 0 and ends the string that
  // SysAllocString copies.
  OLECHAR symbol[2] = {u' ', 0};
  const HRESULT hr = get(sid, symbol);
  if (FAILED(hr)) return hr;
  *out = SysAllocString(symbol);
  return *out ? hr : E_OUTOFMEMORY;
}

}  // namespace

// The last step of the property setters: it takes the result of the write and passes a failure on
// without touching the hub document. After a successful write the result of SetModified replaces
// it, so a setter can return a failure, E_FAIL without a hub document for instance, although the
// engine already holds the new value.
HRESULT CKitDocument::MarkModified(HRESULT hr) {
  if (SUCCEEDED(hr)) {
    DM::IP<DM::IDMDocument> document = HubDocument();
    hr = document ? document->SetModified(1) : E_FAIL;
  }
  return Error(hr);
}

// The lock covers only the reading of the identifier and is released before the engine is called.
// Methods that make several engine calls keep one copy in a local, so that their read and their
// write address the same collection.
int CKitDocument::SessionId() {
  ObjectLock lock(this);
  return m_SessionID;
}

// The properties of the forms value, number and boolean: one engine pair each.
#define TAV_VALUE_PROPERTY(Property, Type, Engine)                                         \
  STDMETHODIMP CKitDocument::get_##Property(Type* Value) {                                 \
    return Error(ReadValue(kRecGet##Engine, SessionId(), Value));                          \
  }                                                                                        \
  STDMETHODIMP CKitDocument::put_##Property(Type Value) {                                  \
    return MarkModified(kRecSet##Engine(SessionId(), static_cast<int>(Value)));            \
  }
// Unlike the value form, the getter writes its output on failure too, so a caller must look at the
// result before using the number. The setter passes the LONG on without a range check and leaves
// refusal to the engine.
#define TAV_NUMBER_PROPERTY(Property, Engine)                                              \
  STDMETHODIMP CKitDocument::get_##Property(LONG* Value) {                                 \
    return Error(ReadNumber(kRecGet##Engine, SessionId(), Value));                         \
  }                                                                                        \
  STDMETHODIMP CKitDocument::put_##Property(LONG Value) {                                  \
    return MarkModified(kRecSet##Engine(SessionId(), Value));                              \
  }
// The getter accepts any engine value but 0 as true, while the setter sends exactly 1 or 0 through
// EngineBool.
#define TAV_BOOL_PROPERTY(Property, Engine)                                                \
  STDMETHODIMP CKitDocument::get_##Property(VARIANT_BOOL* Value) {                         \
    return Error(ReadBool(kRecGet##Engine, SessionId(), Value));                           \
  }                                                                                        \
  STDMETHODIMP CKitDocument::put_##Property(VARIANT_BOOL Value) {                          \
    return MarkModified(kRecSet##Engine(SessionId(), EngineBool(Value)));                  \
  }

// The last argument is the engine's name for the option and is pasted after kRecGet and kRecSet.
// It often differs from the property's name: Conversion uses kRecGetImgConvMode and
// kRecSetImgConvMode, and Check uses the Spell pair.
TAV_VALUE_PROPERTY(Conversion, IMG_CONVERSION, ImgConvMode)
TAV_VALUE_PROPERTY(Binarization, IMG_CONVERSION, ImgBinarizationMode)
TAV_VALUE_PROPERTY(Inversion, IMG_INVERT, ImgInvert)
TAV_VALUE_PROPERTY(ResEnhancement, IMG_RESENH, ImgResolEnhancement)
TAV_VALUE_PROPERTY(Rotation, IMG_ROTATE, ImgRotation)
TAV_VALUE_PROPERTY(Deskew, IMG_DESKEW, ImgDeskew)
TAV_VALUE_PROPERTY(DecompMethod, IMG_DECOMP, DecompMethod)
TAV_VALUE_PROPERTY(DefaultFillingMethod, FILLINGMETHOD, DefaultFillingMethod)
TAV_VALUE_PROPERTY(Filter, CHR_FILTER, DefaultFilter)
TAV_VALUE_PROPERTY(HNRStyle, HNR_STYLE, HnrStyle)
TAV_VALUE_PROPERTY(TradeOff, RMTRADEOFF, RMTradeoff)
TAV_VALUE_PROPERTY(DefaultRecognitionModule, RECOGNITIONMODULE, DefaultRecognitionModule)
TAV_VALUE_PROPERTY(RetainColors, RETAINCOLOR, RetainColor)
TAV_NUMBER_PROPERTY(Brightness, ImgBrightness)
TAV_NUMBER_PROPERTY(BrightnessThreshold, ImgThreshold)
TAV_NUMBER_PROPERTY(Slope, ImgSlope)
TAV_BOOL_PROPERTY(FaxCorrection, FaxCorrection)
TAV_BOOL_PROPERTY(DownSample, ImgDownsample)
TAV_BOOL_PROPERTY(DespeckleMode, ImgDespeckleMode)
TAV_BOOL_PROPERTY(NongriddedTableDetect, NongriddedTableDetect)
TAV_BOOL_PROPERTY(MORFax, MorFaxed)
TAV_BOOL_PROPERTY(Check, Spell)
TAV_BOOL_PROPERTY(Correction, SpellCorrection)
TAV_BOOL_PROPERTY(KeepOriginalImage, PreserveOriginalImg)
TAV_BOOL_PROPERTY(SingleLanguageDetection, SingleLanguageDetection)

#undef TAV_VALUE_PROPERTY
#undef TAV_NUMBER_PROPERTY
#undef TAV_BOOL_PROPERTY

// The spelling language announces a document change of its own.
STDMETHODIMP CKitDocument::get_SpellLanguage(LANGUAGES* Value) {
  return Error(ReadValue(kRecGetSpellLanguage, SessionId(), Value));
}

// The event goes out after the engine has taken the language and before the document is marked
// modified. A refused language sends no event and comes back through MarkModified as the error.
STDMETHODIMP CKitDocument::put_SpellLanguage(LANGUAGES Value) {
  const HRESULT hr = kRecSetSpellLanguage(SessionId(), static_cast<int>(Value));
  if (SUCCEEDED(hr)) SendDocChangeEvent(kChangeSpellLanguage);
  return MarkModified(hr);
}

// ---------------------------------------------------------------------------
// Texts and symbols.

#define TAV_TEXT_PROPERTY(Property, Engine)                                               \
  STDMETHODIMP CKitDocument::get_##Property(BSTR* Value) {                                \
    return Error(ReadText(kRecGet##Engine, SessionId(), Value));                          \
  }                                                                                       \
  STDMETHODIMP CKitDocument::put_##Property(BSTR Value) {                                 \
    if (!Value) return Error(E_INVALIDARG);                                               \
    return MarkModified(kRecSet##Engine(SessionId(), Value));                             \
  }

// The setters refuse a null string with E_INVALIDARG before the engine is reached. A string that
// is allocated but has length 0 is passed on, so the engine decides what an empty text means.
TAV_TEXT_PROPERTY(LanguagePlus, LanguagesPlus)
TAV_TEXT_PROPERTY(FilterPlus, FilterPlus)

#undef TAV_TEXT_PROPERTY

// A symbol is one character: anything else is refused directly, without error information.
#define TAV_SYMBOL_PROPERTY(Property, Engine, change)                                     \
  STDMETHODIMP CKitDocument::get_##Property(BSTR* Value) {                                \
    return Error(ReadSymbol(kRecGet##Engine, SessionId(), Value));                        \
  }                                                                                       \
  STDMETHODIMP CKitDocument::put_##Property(BSTR Value) {                                 \
    if (SysStringLen(Value) != 1) return E_INVALIDARG;                                    \
    const HRESULT hr = kRecSet##Engine(SessionId(), Value[0]);                            \
    if (SUCCEEDED(hr)) SendDocChangeEvent(change);                                        \
    return MarkModified(hr);                                                              \
  }

TAV_SYMBOL_PROPERTY(MissingSymbol, MissingSymbol, kChangeMissingSymbol)
TAV_SYMBOL_PROPERTY(RejectionSymbol, RejectionSymbol, kChangeRejectionSymbol)

#undef TAV_SYMBOL_PROPERTY

// ---------------------------------------------------------------------------
// Hand-printed numerals and optical marks: one field of a record read and written whole.

HRESULT CKitDocument::GetHnr(const CFuncTrace& _tavTrace, int field, LONG* value) {
  // The engine hands out three box measures in a record and the space flag separately. GetHnr
  // gathers all four in one array so that a single index selects among them.
  HNR_PARAMS params = {};
  int flag = 0;
  const HRESULT hr = kRecGetHnrParams(SessionId(), &params, &flag);
  if (FAILED(hr)) return Error(hr);
  // The entries stand in the order of HnrField: kBoxSpace is 2 and selects params.BoxSpace,
  // kSpaceIncluded is 3 and selects the flag.
  const LONG fields[] = {params.BoxHeight, params.BoxWidth, params.BoxSpace, flag};
  *value = fields[field];
  TAV_NOTE(": <Property = ", *value, ">");
  return S_OK;
}

// The engine has no call for a single field, so the current record is read, one entry is replaced
// and the whole is written back. Without the read, the other three fields would be overwritten
// with zeros.
HRESULT CKitDocument::PutHnr(const CFuncTrace& _tavTrace, int field, LONG value) {
  const int sid = SessionId();
  HNR_PARAMS params = {};
  int flag = 0;
  HRESULT hr = kRecGetHnrParams(sid, &params, &flag);
  // A failed read ends the method before anything is written, because the zeroed record would
  // otherwise replace the stored values.
  if (FAILED(hr)) return Error(hr);
  // The array holds pointers to the locals, so the assignment through it changes params or flag
  // itself. It must come before the write, which takes the flag by value.
  int32_t* fields[] = {&params.BoxHeight, &params.BoxWidth, &params.BoxSpace, &flag};
  *fields[field] = value;
  hr = kRecSetHnrParams(sid, &params, flag);
  // The failure is only traced here. MarkModified then returns it and leaves the document's
  // modified mark alone.
  if (FAILED(hr)) TAV_FAILED(hr);
  return MarkModified(hr);
}

// The helpers take the property's own trace object under the name _tavTrace, so their notes and
// failures are logged for the property that was called. The output is checked here because GetHnr
// writes to it without a check of its own.
#define TAV_HNR_PROPERTY(Property, field)                                                 \
  STDMETHODIMP CKitDocument::get_##Property(LONG* Value) {                                \
    TAV_TRACE("KitDocument.get_" #Property, "Property=0x%x", Value);                     \
    if (!Value) {                                                                         \
      TAV_INVALID_PARAMETER();                                                            \
      TAV_RETURN(E_POINTER);                                                              \
    }                                                                                     \
    TAV_RETURN(GetHnr(_tavTrace, field, Value));                                          \
  }                                                                                       \
  STDMETHODIMP CKitDocument::put_##Property(LONG Value) {                                 \
    TAV_TRACE("KitDocument.put_" #Property, "Property=%l", Value);                       \
    TAV_EXIT(PutHnr(_tavTrace, field, Value));                                            \
  }

TAV_HNR_PROPERTY(HNRBoxHeight, kBoxHeight)
TAV_HNR_PROPERTY(HNRBoxWidth, kBoxWidth)
TAV_HNR_PROPERTY(HNRBoxSpace, kBoxSpace)

#undef TAV_HNR_PROPERTY

STDMETHODIMP CKitDocument::get_HNRSpaceIncluded(VARIANT_BOOL* Value) {
  TAV_TRACE("KitDocument.get_HNRSpaceIncluded", "Property=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // GetHnr writes a LONG, which is wider than the caller's VARIANT_BOOL, so the flag is read into
  // a local and converted. On failure the caller's variable keeps its value.
  LONG flag = 0;
  const HRESULT hr = GetHnr(_tavTrace, kSpaceIncluded, &flag);
  if (SUCCEEDED(hr)) *Value = Bool(flag);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::put_HNRSpaceIncluded(VARIANT_BOOL Value) {
  TAV_TRACE("KitDocument.put_HNRSpaceIncluded", "Property=%i", Value);
  // EngineBool is needed because VARIANT_TRUE is -1, and PutHnr would store that number unchanged.
  TAV_EXIT(PutHnr(_tavTrace, kSpaceIncluded, EngineBool(Value)));
}

HRESULT CKitDocument::GetOmr(const CFuncTrace& _tavTrace, int field, LONG* value) {
  // OmrField names the slots both in the engine call and in the selection below, so the two cannot
  // drift apart.
  int values[3] = {};
  const HRESULT hr = kRecGetOmrParams(SessionId(), &values[kFill], &values[kFrame], &values[kSensitivity]);
  if (FAILED(hr)) return Error(hr);
  *value = values[field];
  TAV_NOTE(": <Property = ", *value, ">");
  return S_OK;
}

// Works like PutHnr: all three values are read, one is replaced and all three are written.
// Changing the sensitivity therefore keeps the fill and frame settings.
HRESULT CKitDocument::PutOmr(const CFuncTrace& _tavTrace, int field, LONG value) {
  const int sid = SessionId();
  int values[3] = {};
  HRESULT hr = kRecGetOmrParams(sid, &values[kFill], &values[kFrame], &values[kSensitivity]);
  if (FAILED(hr)) return Error(hr);
  values[field] = value;
  hr = kRecSetOmrParams(sid, values[kFill], values[kFrame], values[kSensitivity]);
  if (FAILED(hr)) TAV_FAILED(hr);
  return MarkModified(hr);
}

STDMETHODIMP CKitDocument::get_OMRFill(VARIANT_BOOL* Value) {
  TAV_TRACE("KitDocument.get_OMRFill", "Property=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // The local matches the LONG that GetOmr writes, and *Value is assigned only after a successful
  // read.
  LONG fill = 0;
  const HRESULT hr = GetOmr(_tavTrace, kFill, &fill);
  if (SUCCEEDED(hr)) *Value = Bool(fill);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::put_OMRFill(VARIANT_BOOL Value) {
  TAV_TRACE("KitDocument.put_OMRFill", "Property=%i", Value);
  TAV_EXIT(PutOmr(_tavTrace, kFill, EngineBool(Value)));
}

// For the options whose type is an enumeration. The number passes through a LONG and is cast
// without a check, so a value outside the enumeration reaches the caller, or the engine, as it is.
#define TAV_OMR_PROPERTY(Property, Type, field)                                           \
  STDMETHODIMP CKitDocument::get_##Property(Type* Value) {                                \
    TAV_TRACE("KitDocument.get_" #Property, "peProperty=0x%x", Value);                   \
    if (!Value) {                                                                         \
      TAV_INVALID_PARAMETER();                                                            \
      TAV_RETURN(E_POINTER);                                                              \
    }                                                                                     \
    LONG read = 0;                                                                        \
    const HRESULT hr = GetOmr(_tavTrace, field, &read);                                   \
    if (SUCCEEDED(hr)) *Value = static_cast<Type>(read);                                  \
    TAV_RETURN(hr);                                                                       \
  }                                                                                       \
  STDMETHODIMP CKitDocument::put_##Property(Type Value) {                                 \
    TAV_TRACE("KitDocument.put_" #Property, "eProperty=%i", Value);                      \
    TAV_EXIT(PutOmr(_tavTrace, field, static_cast<LONG>(Value)));                         \
  }

TAV_OMR_PROPERTY(OMRFrame, OMR_FRAME, kFrame)
TAV_OMR_PROPERTY(OMRSensitivity, OMR_SENSE, kSensitivity)

#undef TAV_OMR_PROPERTY

// ---------------------------------------------------------------------------
// Zoning: the page description's flags, with its column, table, graphics and form parts.

STDMETHODIMP CKitDocument::get_ZoningFlags(LONG* Flags) {
  TAV_TRACE("KitDocument.get_ZoningFlags", "plFlags=0x%x", Flags);
  if (!Flags) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // ReadNumber sets *Flags even when the engine fails. GetFlagBits, PutFlagBits and
  // put_LegalPleading read the flags through this method and test the result before they use them.
  const HRESULT hr = ReadNumber(kRecGetPageDescription, SessionId(), Flags);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Writes unless the flags are unchanged and legal pleading is off; a write tells the sinks.
STDMETHODIMP CKitDocument::put_ZoningFlags(LONG Flags) {
  TAV_TRACE("KitDocument.put_ZoningFlags", "lFlags=%i", Flags);
  const int sid = SessionId();
  // sts_LegalPleading takes no session argument, so this document's session must be selected
  // before it is read below. The object stays alive until the method returns.
  CSIDSwitch session(sid);
  int current = 0;
  HRESULT hr = kRecGetPageDescription(sid, &current);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // This early return fires no event and does not mark the document modified. With current and
  // Flags both 0x40404 it is taken while legal pleading is off; while it is on, the same flags are
  // written again.
  if (current == Flags && !sts_LegalPleading) TAV_RETURN(S_OK);
  hr = kRecSetPageDescription(sid, Flags);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // There are two event interfaces with separate sinks, so both proxies have to fire. This happens
  // only after the engine has accepted the flags, so a sink that reads them back gets the new
  // ones.
  CProxyIDocumentEvents<CKitDocument>::Fire_ZoningSettingsChanged(Face(), m_UniqueID);
  CProxyDDocumentEvents<CKitDocument>::Fire_ZoningSettingsChanged(Face(), m_UniqueID);
  _tavTrace.Exit(S_OK, __LINE__);
  return MarkModified(S_OK);
}

// The selected bits are returned in place and are not shifted down: with flags 0x40404 the table
// mask 0xFF00 gives 0x400, not 4. PutFlagBits expects its value in the same position.
HRESULT CKitDocument::GetFlagBits(const CFuncTrace& _tavTrace, LONG mask, LONG* value) {
  HRESULT hr = get_ZoningFlags(value);
  // A null output is refused inside get_ZoningFlags with E_POINTER, so this return must stay ahead
  // of the masking, which dereferences the pointer.
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    return hr;
  }
  *value &= mask;
  return hr;
}

// Replaces one part of the flags and keeps the rest. With flags 0x40404, mask 0xFF00 and value
// 0x200 the result is 0x40204; bits of value outside the mask are dropped.
HRESULT CKitDocument::PutFlagBits(const CFuncTrace& _tavTrace, LONG mask, LONG value) {
  LONG flags = 0;
  HRESULT hr = get_ZoningFlags(&flags);
  // Writing through put_ZoningFlags brings its check for unchanged flags, its events and the
  // modified mark along. A setter built on this method must not repeat them.
  if (SUCCEEDED(hr)) hr = put_ZoningFlags((flags & ~mask) | (value & mask));
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

// No null check is needed in the getter because GetFlagBits passes the pointer to get_ZoningFlags,
// which refuses null.
#define TAV_ZONING_PROPERTY(Property, mask)                                               \
  STDMETHODIMP CKitDocument::get_##Property(LONG* Value) {                                \
    TAV_TRACE("KitDocument.get_" #Property, "plFlags=0x%x", Value);                      \
    TAV_RETURN(GetFlagBits(_tavTrace, mask, Value));                                      \
  }                                                                                       \
  STDMETHODIMP CKitDocument::put_##Property(LONG Value) {                                 \
    TAV_TRACE("KitDocument.put_" #Property, "lFlags=%i", Value);                         \
    TAV_RETURN(PutFlagBits(_tavTrace, mask, Value));                                      \
  }

// Callers exchange these parts at their place in the flags: a graphics value lies between 0x10000
// and 0xFF0000, and a small number such as 4 passed to the graphics setter is masked away to 0.
TAV_ZONING_PROPERTY(AutoZoning_Column, kColumnBits)
TAV_ZONING_PROPERTY(AutoZoning_Table, kTableBits)
TAV_ZONING_PROPERTY(AutoZoning_Graphics, kGraphicsBits)

#undef TAV_ZONING_PROPERTY

STDMETHODIMP CKitDocument::get_AutoZoning_Form(VARIANT_BOOL* Value) {
  TAV_TRACE("KitDocument.get_AutoZoning_Form", "Property=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // The form part is a single bit, so flags is either 0x1000000 or 0 after masking. A failed read
  // reports VARIANT_FALSE together with the error.
  LONG flags = 0;
  const HRESULT hr = GetFlagBits(_tavTrace, kFormBit, &flags);
  *Value = Bool(SUCCEEDED(hr) && flags);
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::put_AutoZoning_Form(VARIANT_BOOL Value) {
  TAV_TRACE("KitDocument.put_AutoZoning_Form", "Property=%i", Value);
  // The bit itself is passed, not 1, because PutFlagBits masks the value without shifting it and 1
  // & 0x1000000 is 0.
  TAV_RETURN(PutFlagBits(_tavTrace, kFormBit, Value == VARIANT_TRUE ? kFormBit : 0));
}

STDMETHODIMP CKitDocument::get_LegalPleading(VARIANT_BOOL* Value) {
  TAV_TRACE("KitDocument.get_LegalPleading", "Property=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // The session has to be selected first, since sts_LegalPleading is read without naming a
  // document.
  CSIDSwitch session(SessionId());
  *Value = Bool(sts_LegalPleading);
  TAV_EXIT(S_OK);
}

// On: the legal-pleading layout as well; off: the zoning flags stay as they are.
STDMETHODIMP CKitDocument::put_LegalPleading(VARIANT_BOOL Value) {
  TAV_TRACE("KitDocument.put_LegalPleading", "Property=%i", Value);
  const int sid = SessionId();
  CSIDSwitch session(sid);
  // The old state is copied before the assignment below, because the test for an unchanged setting
  // needs it.
  const bool current = sts_LegalPleading;
  LONG flags = 0;
  HRESULT hr = get_ZoningFlags(&flags);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // Switching on counts as done only if the option is on and the flags are exactly 0x40404. If a
  // zoning part was changed since, the layout is written again. Switching off needs only the
  // option to be off already.
  if ((Value == VARIANT_TRUE && flags == kLegalPleadingLayout && current) || (Value == 0 && !current))
    TAV_RETURN(S_OK);
  sts_LegalPleading = Value == VARIANT_TRUE;
  // The engine is called directly instead of through put_ZoningFlags, so the events below fire
  // once and also cover switching off, where no flags are written. In that case hr still holds the
  // success of the earlier read.
  if (Value == VARIANT_TRUE) hr = kRecSetPageDescription(sid, kLegalPleadingLayout);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  CProxyIDocumentEvents<CKitDocument>::Fire_ZoningSettingsChanged(Face(), m_UniqueID);
  CProxyDDocumentEvents<CKitDocument>::Fire_ZoningSettingsChanged(Face(), m_UniqueID);
  _tavTrace.Exit(S_OK, __LINE__);
  return MarkModified(S_OK);
}

// ---------------------------------------------------------------------------
// Formatter options, through the document's setting manager.

HRESULT CKitDocument::FormatterValue(const CFuncTrace& _tavTrace, const OLECHAR* name, ATL::CComVariant& value) {
  ATL::CComPtr<ISettingManager> manager;
  HRESULT hr = get_SettingManager(&manager);
  ATL::CComBSTR setting(name);
  if (SUCCEEDED(hr)) hr = manager->GetSettingValue(setting, -1, &value);
  // An empty or error variant counts as a failure. An empty one would otherwise convert to 0 and
  // make a setting without a value look switched off.
  if (SUCCEEDED(hr) && (value.vt == VT_EMPTY || value.vt == VT_ERROR)) hr = E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  return hr;
}

// The value goes to the manager with the type it carries, so the caller has to choose the type. A
// missing manager or a refused value skips the write or the modified mark and is returned.
HRESULT CKitDocument::PutFormatterValue(const CFuncTrace& _tavTrace, const OLECHAR* name, const VARIANT& value) {
  ATL::CComPtr<ISettingManager> manager;
  HRESULT hr = get_SettingManager(&manager);
  ATL::CComBSTR setting(name);
  if (SUCCEEDED(hr)) hr = manager->SetSettingValue(setting, -1, value);
  if (FAILED(hr)) TAV_FAILED(hr);
  return MarkModified(hr);
}

STDMETHODIMP CKitDocument::get_LookForHeaderFooter(VARIANT_BOOL* Value) {
  TAV_TRACE("KitDocument.get_LookForHeaderFooter", "Property=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  ATL::CComVariant mode;
  HRESULT hr = FormatterValue(_tavTrace, kHeaderFooterSetting, mode);
  // The value is brought to a 32-bit integer before the bit test, because lVal is only meaningful
  // for VT_I4. A mode of 6 contains bit 4 and gives VARIANT_TRUE, a mode of 3 gives VARIANT_FALSE.
  if (SUCCEEDED(hr)) hr = mode.ChangeType(VT_I4);
  if (FAILED(hr)) TAV_RETURN(hr);
  *Value = Bool(mode.lVal & kHeaderFooterBit);
  TAV_NOTE(": <Property = ", *Value == VARIANT_TRUE ? 1 : 0, ">");
  TAV_RETURN(hr);
}

// Sets or clears the header and footer bit and keeps every other bit of the mode.
STDMETHODIMP CKitDocument::put_LookForHeaderFooter(VARIANT_BOOL Value) {
  TAV_TRACE("KitDocument.put_LookForHeaderFooter", "Property=%i", Value);
  ATL::CComVariant mode;
  const HRESULT hr = FormatterValue(_tavTrace, kHeaderFooterSetting, mode);
  if (FAILED(hr)) TAV_RETURN(hr);
  // The type is remembered because the conversion below changes it, and the setting is to be
  // written back with the type it was read with.
  const VARTYPE type = mode.vt;
  if (FAILED(mode.ChangeType(VT_I4))) TAV_RETURN(E_FAIL);
  // Starting from mode 3, switching on gives 3 | 4 = 7, and switching off again gives 7 & ~4 = 3.
  mode.lVal = Value == VARIANT_TRUE ? (mode.lVal | kHeaderFooterBit) : (mode.lVal & ~kHeaderFooterBit);
  mode.ChangeType(type);
  TAV_EXIT(PutFormatterValue(_tavTrace, kHeaderFooterSetting, mode));
}

STDMETHODIMP CKitDocument::get_LookForHyperlinks(VARIANT_BOOL* Value) {
  TAV_TRACE("KitDocument.get_LookForHyperlinks", "Property=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  ATL::CComVariant find;
  HRESULT hr = FormatterValue(_tavTrace, kHyperlinkSetting, find);
  // The conversion turns any number but 0 into VARIANT_TRUE, so boolVal can be handed out without
  // going through Bool.
  if (SUCCEEDED(hr)) hr = find.ChangeType(VT_BOOL);
  if (FAILED(hr)) TAV_RETURN(hr);
  *Value = find.boolVal;
  TAV_NOTE(": <Property = ", *Value == VARIANT_TRUE ? 1 : 0, ">");
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::put_LookForHyperlinks(VARIANT_BOOL Value) {
  TAV_TRACE("KitDocument.put_LookForHyperlinks", "Property=%i", Value);
  // The comparison yields a C++ bool, from which CComVariant makes a VT_BOOL. Passing Value itself
  // would make a VT_I2, since VARIANT_BOOL is a short.
  const ATL::CComVariant find(Value == VARIANT_TRUE);
  TAV_EXIT(PutFormatterValue(_tavTrace, kHyperlinkSetting, find));
}

// ---------------------------------------------------------------------------
// Named and typed settings.

STDMETHODIMP CKitDocument::get_KeepOCRImage(VARIANT_BOOL* Value) {
  TAV_TRACE("KitDocument.get_KeepOCRImage", "Property=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  HSETTING setting = 0;
  // Both engine calls must succeed to fill this. It starts at 0, so a failed lookup reports
  // VARIANT_FALSE along with the error.
  int keep = 0;
  // The handle is looked up by name on each call and identifies the setting, while the session
  // identifier in the next call selects the document whose value is read.
  HRESULT hr = kRecSettingGetHandle(0, kKeepOcrImageSetting, &setting, nullptr);
  if (SUCCEEDED(hr)) hr = kRecSettingGetInt(SessionId(), setting, &keep);
  *Value = Bool(keep);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_NOTE(": <Property=", keep, ">");
  TAV_RETURN(hr);
}

STDMETHODIMP CKitDocument::put_KeepOCRImage(VARIANT_BOOL Value) {
  TAV_TRACE("KitDocument.put_KeepOCRImage", "Property=0x%x", Value);
  HSETTING setting = 0;
  HRESULT hr = kRecSettingGetHandle(0, kKeepOcrImageSetting, &setting, nullptr);
  // The write runs only with a handle that was found. A failed lookup goes through MarkModified as
  // an error, and the document is not marked.
  if (SUCCEEDED(hr)) hr = kRecSettingSetInt(SessionId(), setting, EngineBool(Value));
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_EXIT(MarkModified(hr));
}

// The thread count is a value of the current collection of the calling thread, shared by
// the engine and every document.
STDMETHODIMP CKitDocument::get_OCRThreadCount(LONG* Value) {
  TAV_TRACE("KitDocument.get_OCRThreadCount", "Property=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Value = sts_RPPEx_RecThreadCount;
  TAV_NOTE(": <Property = ", *Value, ">");
  TAV_EXIT(S_OK);
}

// No session is selected here, in contrast to the legal-pleading property, so the value goes to
// whichever collection is current on the calling thread.
STDMETHODIMP CKitDocument::put_OCRThreadCount(LONG Value) {
  TAV_TRACE("KitDocument.put_OCRThreadCount", "lProperty=%l", Value);
  sts_RPPEx_RecThreadCount = static_cast<int>(Value);
  // The assignment yields no result code, so what the caller gets back depends on the modified
  // mark alone.
  TAV_EXIT(MarkModified(S_OK));
}
