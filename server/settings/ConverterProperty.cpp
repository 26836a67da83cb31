/*
 * Exposes one node of a converter's property tree as a COM object: its value, names, type, state,
 * allowed values and child properties. The object holds the node and a session id, and reads from
 * the node on each call, so results follow the node's current state. Values pass between the
 * manager's typed values and VARIANT in get_Value and, by way of Assign, in put_Value. Children
 * and value lists become new objects bound to the same converter and session, with the converter
 * looked up through the Converter helper.
 */
#include "ConverterProperty.h"

#include <string>

#include "../core/Enum.h"
#include "../core/FuncTrace.h"
#include "../core/TearOffObject.h"
#include "Converter.h"
#include "ConverterEnumValues.h"

namespace {

// Value type codes of the converter manager's values.
constexpr LONG kLong = 0, kBool = 1, kNarrow = 2, kWide = 3, kDouble = 4;
// This is a kind of property as the node's GetType reports it, a numbering separate from the value
// type codes above. It matches the sixth entry of the table in get_Type, PROPERTY_ENUM.
constexpr LONG kEnumKind = 6;

// A new BSTR of narrow text in the ANSI code page.
BSTR NarrowToBstr(const char* text) { return SysAllocString(tav::ToUtf16(text ? text : "").c_str()); }

// The length is taken from the BSTR itself, and a null BSTR counts as empty text.
std::string NarrowOf(BSTR text) {
  return tav::ToUtf8(text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view());
}

// The full name without its first three components (when it has that many).
std::string WithoutPrefix(const std::string& name) {
  // Each round moves just past the next dot. For "a.b.c.d.e" the position goes 2, 4, 6 and the
  // result is "d.e"; "a.b.c" has only two dots, so the third search fails and the name comes back
  // whole.
  size_t at = 0;
  for (int dots = 0; dots < 3; ++dots) {
    at = name.find('.', at);
    if (at == std::string::npos) return name;
    ++at;
  }
  return name.substr(at);
}

}  // namespace

CConverterProperty::CConverterProperty() {
  TAV_TRACE("CConverterProperty.CConverterProperty", "");
  TAV_INFO(" Return ", 0);
}

CConverterProperty::~CConverterProperty() {
  TAV_TRACE("CConverterProperty.~CConverterProperty", "");
  FinalRelease();
  TAV_INFO(" Return ", 0);
}

// The marshaler shares this object's controlling unknown, and m_pFTM is what the class needs to
// answer IMarshal.
HRESULT CConverterProperty::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

// Runs from the destructor too, which is why both members are left empty for a repeated call.
void CConverterProperty::FinalRelease() {
  m_node.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

// Construction and binding are two steps: the node and session are filled in only after
// CreateInstance has succeeded, and until then the methods that read the node fail with E_FAIL. A
// success that yields no object is turned into E_FAIL before the cast.
HRESULT CConverterProperty::Create(CConverter* owner, const DM::IP<DM::IDMConverterProperty>& node, LONG sid,
                                   IConverterProperty** property) {
  HRESULT hr = CTearOffObject<CConverterProperty>::CreateInstance(owner, IID_IConverterProperty,
                                                                    reinterpret_cast<void**>(property));
  if (SUCCEEDED(hr) && !*property) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  auto* made = static_cast<CConverterProperty*>(*property);
  made->m_node = node;
  made->m_sessionID = sid;
  return S_OK;
}

// Finds the owning converter for creating further objects. The reference is in held, so converter
// stays usable only as long as the caller keeps held; it is null when the query fails.
HRESULT CConverterProperty::Converter(CConverter** converter, IConverter** held) {
  const HRESULT hr = GetUnknown()->QueryInterface(IID_IConverter, reinterpret_cast<void**>(held));
  *converter = SUCCEEDED(hr) ? static_cast<CConverter*>(*held) : nullptr;
  return hr;
}

// The value's own type code, not the property kind, chooses the VARIANT type, so an enumerated
// property comes out in whatever form its value is stored. Value is written without being cleared
// first, so the caller must pass a variant that owns nothing. A returned string belongs to the
// caller.
STDMETHODIMP CConverterProperty::get_Value(VARIANT* Value) {
  TAV_TRACE("ConverterProperty.get_Value", "Value=0x%x", Value);
  if (!Value) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::ICVVar> value;
  HRESULT hr = m_node ? m_node->GetValue(m_sessionID, &value) : E_FAIL;
  if (SUCCEEDED(hr) && !value) hr = E_FAIL;
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // 255 is none of the known codes: if GetType does not fill it in, the switch takes the default
  // branch and the result is VT_EMPTY with S_OK.
  LONG type = 255;
  value->GetType(&type);
  switch (type) {
    case kLong: {
      LONG number = 0;
      hr = value->GetAsLong(&number);
      if (SUCCEEDED(hr)) Value->vt = VT_I4, Value->lVal = number;
      break;
    }
    case kBool: {
      bool flag = false;
      hr = value->GetAsBool(&flag);
      if (SUCCEEDED(hr)) Value->vt = VT_BOOL, Value->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    case kDouble: {
      double number = 0;
      hr = value->GetAsDouble(&number);
      if (SUCCEEDED(hr)) Value->vt = VT_R8, Value->dblVal = number;
      break;
    }
    case kNarrow:
    case kWide: {
      BSTR text = nullptr;
      const char* narrow = nullptr;
      const OLECHAR* wide = nullptr;
      // Only the pointer matching the type is requested and the other stays null, so the test
      // below finds a missing text for either type.
      hr = type == kNarrow ? value->GetAsStringA(&narrow) : value->GetAsString(&wide);
      if (FAILED(hr) || (!narrow && !wide)) break;  // a null text leaves the output as it was
      text = type == kNarrow ? NarrowToBstr(narrow) : SysAllocString(wide);
      if (!text) {
        hr = E_FAIL;
        break;
      }
      Value->vt = VT_BSTR;
      Value->bstrVal = text;
      break;
    }
    default:
      Value->vt = VT_EMPTY;  // a value of no type the interface has
      hr = S_OK;
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Writes a VARIANT into current, the typed value read from the node, without changing that value's
// type. Matching is strict: VT_I4 5 is refused with DISP_E_TYPEMISMATCH for a double or bool
// value, and a double is refused for a long one. Variant types not listed, VT_INT and VT_EMPTY
// among them, give E_INVALIDARG. Only the integer cases leave the switch, to share the check for
// kLong at the end.
HRESULT CConverterProperty::Assign(DM::ICVVar* current, LONG type, LONG kind, const VARIANT& value) {
  LONG number = 0;
  switch (value.vt) {
    case VT_I4: number = value.lVal; break;
    // The bits are kept, so 4294967295 is stored as -1.
    case VT_UI4: number = static_cast<LONG>(value.ulVal); break;
    // The bits FFFF show the difference between the cases: as VT_I2 they give -1, as VT_UI2 65535.
    case VT_I2: number = value.iVal; break;        // sign-extended
    case VT_UI2: number = value.uiVal; break;      // zero-extended
    case VT_I1: number = value.cVal; break;        // sign-extended
    case VT_UI1: number = value.bVal; break;       // zero-extended
    case VT_R4:
    case VT_R8:
      if (type != kDouble) return DISP_E_TYPEMISMATCH;
      return current->SetAsDouble(value.vt == VT_R4 ? static_cast<double>(value.fltVal) : value.dblVal);
    case VT_BOOL:
      if (type != kBool) return DISP_E_TYPEMISMATCH;
      // Only VARIANT_TRUE, which is -1, is stored as true.
      return current->SetAsBool(value.boolVal == VARIANT_TRUE);
    case VT_BSTR:
      // A null BSTR is by convention an empty string, so it is stored as one and not refused.
      if (type == kWide) return current->SetAsString(value.bstrVal ? value.bstrVal : u"");
      // An enumerated property takes text even when its value is not of a string type, which is
      // why the kind is passed in beside the type. With a long value it therefore accepts both an
      // integer and a string.
      if (type == kNarrow || kind == kEnumKind) return current->SetAsStringA(NarrowOf(value.bstrVal).c_str());
      return DISP_E_TYPEMISMATCH;
    default:
      return E_INVALIDARG;
  }
  return type == kLong ? current->SetAsLong(number) : DISP_E_TYPEMISMATCH;
}

// A read, change and write back: the current value is fetched first because its type decides what
// Assign accepts, and the changed value is then given to the node for this session. Each step runs
// only if the one before succeeded, so a refused VARIANT never reaches SetValue, and the first
// failure is what the caller gets.
STDMETHODIMP CConverterProperty::put_Value(VARIANT Value) {
  TAV_TRACE("ConverterProperty.put_Value", "Value=%i", Value.vt);
  DM::IP<DM::ICVVar> current;
  HRESULT hr = m_node ? m_node->GetValue(m_sessionID, &current) : E_FAIL;
  if (SUCCEEDED(hr) && !current) hr = E_FAIL;
  LONG type = 255, kind = 0;
  if (SUCCEEDED(hr)) hr = current->GetType(&type);
  if (SUCCEEDED(hr)) hr = m_node->GetType(&kind);
  if (SUCCEEDED(hr)) hr = Assign(current.get(), type, kind, Value);
  if (SUCCEEDED(hr)) hr = m_node->SetValue(m_sessionID, current);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Gives the last component of the full name. For "Format.Page.Width" the last dot is at 11 and the
// length is 17, so 17 - 11 - 1 = 5 characters, "Width", are copied.
STDMETHODIMP CConverterProperty::get_Name(BSTR* Name) {
  TAV_TRACE("ConverterProperty.get_Name", "Name=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  ATL::CComBSTR full;
  HRESULT hr = get_FullName(&full);
  if (FAILED(hr)) {
    TAV_ERROR(": function get_FullName failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  const std::u16string_view text(full.m_str ? full.m_str : u"", full.Length());
  const size_t dot = text.rfind(u'.');
  // Without a dot the full name is the name; Detach gives its string to the caller, so that full
  // does not free it.
  if (dot == std::u16string_view::npos) {
    *Name = full.Detach();
  } else {
    *Name = SysAllocStringLen(text.data() + dot + 1, static_cast<UINT>(text.size() - dot - 1));
    if (!*Name) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(hr);
}

// The node's name is returned without its first three components, so callers see it relative to
// that prefix. Name is set to null before the node is asked and stays null on failure.
STDMETHODIMP CConverterProperty::get_FullName(BSTR* Name) {
  TAV_TRACE("ConverterProperty.get_FullName", "Name=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Name = nullptr;
  DM::IP<DM::ICVVar> value;
  const char* text = nullptr;
  HRESULT hr = m_node ? m_node->GetFullName(&value) : E_FAIL;
  if (SUCCEEDED(hr) && !value) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = value->GetAsStringA(&text);
  if (SUCCEEDED(hr)) {
    *Name = NarrowToBstr(WithoutPrefix(text ? text : "").c_str());
    if (!*Name) hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(hr);
}

STDMETHODIMP CConverterProperty::get_DisplayName(BSTR* Name) {
  TAV_TRACE("ConverterProperty.get_DisplayName", "Name=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::ICVVar> value;
  const OLECHAR* text = nullptr;
  // A failure, a success code other than S_OK and a missing value are all folded into S_FALSE, so
  // none of them reaches the caller: they just select the fallback to get_Name. If the node itself
  // is missing, the error then comes from get_Name.
  HRESULT hr = m_node ? m_node->GetDisplayName(&value) : E_FAIL;
  if (hr == S_OK && value) hr = value->GetAsString(&text);
  else hr = S_FALSE;
  if (hr == S_OK) {
    *Name = text ? SysAllocString(text) : nullptr;
    if (!*Name) hr = E_OUTOFMEMORY;
  } else {
    hr = get_Name(Name);  // a property without a display name shows its name
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(hr);
}

STDMETHODIMP CConverterProperty::get_Type(PROPERTYTYPE* Type) {
  TAV_TRACE("ConverterProperty.get_Type", "PROPERTYTYPE=0x%x", Type);
  if (!Type) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG kind = 0;
  HRESULT hr = m_node ? m_node->GetType(&kind) : E_FAIL;
  // Indexed by the node's kind less one, so the order is fixed by the manager's codes: kinds 2 and
  // 3 both read as PROPERTY_STRING, and kind 6 is at index 5, PROPERTY_ENUM.
  static constexpr PROPERTYTYPE kTypes[] = {PROPERTY_BOOL, PROPERTY_STRING, PROPERTY_STRING, PROPERTY_LONG,
                                             PROPERTY_DOUBLE, PROPERTY_ENUM, PROPERTY_GROUP};
  // Guards the table index; 0 or 8 gives E_FAIL. A new kind needs a table entry and a higher upper
  // bound here.
  if (SUCCEEDED(hr) && (kind < 1 || kind > 7)) hr = E_FAIL;
  if (SUCCEEDED(hr)) *Type = kTypes[kind - 1];
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Type", *Type);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverterProperty::get_Category(PROPERTYCATEGORY* Category) {
  TAV_TRACE("ConverterProperty.get_Category", "PROPERTYCATEGORY=0x%x", Category);
  if (!Category) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG code = 0;
  HRESULT hr = m_node ? m_node->GetCategory(m_sessionID, &code) : E_FAIL;
  // The node's code is cast to the enum without a table, so the two numberings must agree. Codes
  // outside the range from general to password are refused, which leaves Category unwritten.
  if (SUCCEEDED(hr) && (code < PROPERTYCATEGORY_GENERAL || code > PROPERTYCATEGORY_PASSWORD)) hr = E_FAIL;
  if (SUCCEEDED(hr)) *Category = static_cast<PROPERTYCATEGORY>(code);
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Category", *Category);
  TAV_RETURN(hr);
}

// The state is asked for with the session id, as for the value. Enabled is written only on
// success, as VARIANT_TRUE or VARIANT_FALSE.
STDMETHODIMP CConverterProperty::get_Enabled(VARIANT_BOOL* Enabled) {
  TAV_TRACE("ConverterProperty.get_Enabled", "VARIANT_BOOL=0x%x", Enabled);
  if (!Enabled) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  bool flag = true;
  const HRESULT hr = m_node ? m_node->IsEnabled(m_sessionID, &flag) : E_FAIL;
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Enabled = flag ? VARIANT_TRUE : VARIANT_FALSE;
  TAV_VALUE("Enabled", *Enabled);
  TAV_RETURN(hr);
}

// Works as get_Enabled does, and a failure leaves Visible untouched.
STDMETHODIMP CConverterProperty::get_Visible(VARIANT_BOOL* Visible) {
  TAV_TRACE("ConverterProperty.get_Visible", "VARIANT_BOOL=0x%x", Visible);
  if (!Visible) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  bool flag = true;
  const HRESULT hr = m_node ? m_node->IsVisible(m_sessionID, &flag) : E_FAIL;
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Visible = flag ? VARIANT_TRUE : VARIANT_FALSE;
  TAV_VALUE("Visible", *Visible);
  TAV_RETURN(hr);
}

// A property without allowed values still gets a collection object, one with a count of 0, so
// callers need no special case for it. The result of GetEnumValues is ignored for that reason;
// only a missing converter or a failed creation is an error. EnumValues must point to null on
// entry.
STDMETHODIMP CConverterProperty::get_EnumValues(IConverterEnumValues** EnumValues) {
  TAV_TRACE("ConverterProperty.get_EnumValues", "LPICONVERTERENUMVALUES=0x%x", EnumValues);
  if (!EnumValues || *EnumValues) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMConverterEnum> list;
  if (m_node) m_node->GetEnumValues(&list);  // an empty list: the property has none
  CConverter* converter = nullptr;
  ATL::CComPtr<IConverter> held;
  HRESULT hr = Converter(&converter, &held);
  if (SUCCEEDED(hr)) hr = CConverterEnumValues::Create(converter, list, m_sessionID, EnumValues);
  TAV_RETURN(hr);
}

// Counts the direct child nodes, not deeper levels. Nodes that are not properties are counted too,
// whereas get__NewEnum leaves them out, so the enumerator can hold fewer items than this number.
STDMETHODIMP CConverterProperty::get_Count(LONG* Count) {
  TAV_TRACE("ConverterProperty.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMNodeList> children;
  HRESULT hr = m_node ? m_node->GetChildNodes(&children) : E_FAIL;
  if (SUCCEEDED(hr) && !children) hr = E_FAIL;
  if (FAILED(hr)) {
    TAV_ERROR(": function GetChildNodes failed! HRESULT = ", hr);
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  LONG count = 0;
  hr = children->GetCount(&count);
  *Count = count;
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Count", *Count);
  TAV_RETURN(hr);
}

// A string index goes to the node's GetChild as a name; other types are converted to an integer
// position in the child list. Both ways must end with a property in child, which is then wrapped
// for the same converter and session. Item must point to null on entry.
STDMETHODIMP CConverterProperty::get_Item(VARIANT Index, IConverterProperty** Item) {
  TAV_TRACE("ConverterProperty.get_Item", "Index=%i, LPICONVERTERPROPERTY=0x%x", Index.vt, Item);
  if (!Item || *Item) {
    TAV_ERROR(": Propertyparameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (!m_node) TAV_RETURN(E_FAIL);
  DM::IP<DM::IDMConverterProperty> child;
  HRESULT hr = S_OK;
  if (Index.vt == VT_BSTR) {
    hr = m_node->GetChild(Index.bstrVal, &child);
  } else {
    ATL::CComVariant copy;
    hr = VariantChangeType(&copy, &Index, 0, VT_INT);
    DM::IP<DM::IDMNodeList> children;
    LONG count = 0;
    if (SUCCEEDED(hr)) hr = m_node->GetChildNodes(&children);
    if (SUCCEEDED(hr) && !children) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = children->GetCount(&count);
    // Positions start at 0, so a child count of 4 allows 0 to 3.
    if (SUCCEEDED(hr) && (copy.intVal < 0 || copy.intVal >= count)) hr = DISP_E_BADINDEX;
    DM::IP<DM::IDMNode> node;
    if (SUCCEEDED(hr)) hr = children->GetItem(copy.intVal, &node, 0);
    IUnknown* object = nullptr;
    if (SUCCEEDED(hr)) hr = node ? node->GetObject(&object) : E_FAIL;
    if (SUCCEEDED(hr) && !object) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
      // The assignment leaves child null when the object is not a converter property. It has to
      // come before Release, which gives up the reference from GetObject and could otherwise
      // destroy the object.
      child = object;
      object->Release();
      hr = child ? S_OK : E_FAIL;
    }
  }
  CConverter* converter = nullptr;
  ATL::CComPtr<IConverter> held;
  // Catches a lookup by name that reports success but gives no child.
  if (SUCCEEDED(hr) && !child) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = Converter(&converter, &held);
  if (SUCCEEDED(hr)) hr = Create(converter, child, m_sessionID, Item);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Builds a snapshot of the child properties: their wrappers are all created now, inside the
// callback. Children that cannot be read, are not properties or cannot be wrapped are skipped, so
// a position in the enumerator need not equal the index get_Item takes.
STDMETHODIMP CConverterProperty::get__NewEnum(IUnknown** ppUnk) {
  TAV_TRACE("ConverterProperty.get__NewEnum", "LPUNKNOWN=0x%x", ppUnk);
  if (!ppUnk || *ppUnk) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = CEnum::NewEnum(ppUnk, [&](CEnum::Items& items) {
    CConverter* converter = nullptr;
    ATL::CComPtr<IConverter> held;
    DM::IP<DM::IDMNodeList> children;
    LONG count = 0;
    HRESULT step = Converter(&converter, &held);
    if (SUCCEEDED(step)) step = m_node ? m_node->GetChildNodes(&children) : E_FAIL;
    if (SUCCEEDED(step) && !children) step = E_FAIL;
    if (SUCCEEDED(step)) step = children->GetCount(&count);
    // step does not change inside the loop; testing it here keeps the loop from running when the
    // converter, the child list or the count could not be had, and the enumerator is then empty.
    for (LONG i = 0; SUCCEEDED(step) && i < count; ++i) {
      DM::IP<DM::IDMNode> node;
      IUnknown* object = nullptr;
      if (FAILED(children->GetItem(i, &node, 0)) || !node || FAILED(node->GetObject(&object)) || !object) continue;
      DM::IP<DM::IDMConverterProperty> child;
      child = object;
      object->Release();
      if (!child) continue;  // not a property
      IConverterProperty* property = nullptr;
      const HRESULT made = Create(converter, child, m_sessionID, &property);
      if (FAILED(made)) {
        TAV_ERROR(": CreateInstance(CConverterProperty) failed! HRESULT = ", made);
        continue;
      }
      // The variant takes over the reference made by Create, so property is not released in the
      // loop.
      VARIANT item;
      item.vt = VT_DISPATCH;
      item.pdispVal = property;
      items.emplace_back().Attach(&item);
    }
    if (FAILED(step)) TAV_FAILED(step);
    return S_OK;  // the enumerator holds what could be listed
  });
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CEnum) failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

// Asks through GetUnknown() on each call, since the property keeps no engine pointer.
HRESULT CConverterProperty::get_Engine(IEngine** Engine) {
  TAV_TRACE("ConverterProperty.get_Engine", "IEngine=0x%x", Engine);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}
