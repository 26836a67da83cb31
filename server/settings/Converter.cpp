/*
 * Presents one converter node of the settings tree as a COM object whose settings are read and
 * written for one session. Create pairs a node with a session number, and the other methods pass
 * that pair on to the node or to the property objects they make. Named access runs through
 * GetConverterProperty, so get_Property, put_Property, the integer helpers and the option and
 * extension accessors share one lookup. Counting and listing start from the property node named
 * ".", and cloning or copying to another setting manager only needs that manager's session number.
 * Without a node most calls end in E_FAIL.
 */
#include "Converter.h"

#include <string>

#include "../core/Engine.h"
#include "../core/Enum.h"
#include "../core/FuncTrace.h"
#include "../core/TearOffObject.h"
#include "ConverterProperty.h"

namespace {

// The settings collection of a setting manager.
HRESULT SessionOf(IUnknown* manager, LONG* sid) {
  // The manager has to support the private interface. If it does not, the QueryInterface error
  // goes back to the caller and sid keeps its value.
  ATL::CComPtr<_IPrivateSettingManager> session;
  HRESULT hr = manager->QueryInterface(IID__IPrivateSettingManager, reinterpret_cast<void**>(&session));
  return SUCCEEDED(hr) ? session->get_SessionID(sid) : hr;
}

// A null BSTR counts as an empty string by COM convention, so both are treated alike.
bool Empty(BSTR text) { return !text || SysStringLen(text) == 0; }

// The length comes from the BSTR's own prefix, so embedded null characters are kept. The view owns
// nothing and is valid only while the BSTR lives.
std::u16string_view View(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view(); }

// A one-dimensional array of n texts, lower bound 0.
SAFEARRAY* TextArray(LONG n) { return SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(n)); }

// Element i (in storage order) of a one-dimensional text array, or null past its end.
BSTR TextAt(SAFEARRAY* array, LONG i) {
  // The starting bounds describe an empty array, so if the bounds cannot be read, index 0 is
  // already past the end and the result is null.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  // The index counts from 0 whatever the lower bound is. With bounds 1 to 3 the difference is 2,
  // so i may be 0, 1 or 2, and 3 gives null.
  if (i > upper - lower) return nullptr;
  // The returned BSTR still belongs to the array and must not be freed by the caller. The cast
  // relies on the elements being BSTRs, which SetChildConverters checks with TextVector
  // beforehand.
  return static_cast<BSTR*>(array->pvData)[i];
}

// A converter node's wide text (its name or display name) as a new BSTR.
HRESULT NodeText(HRESULT (DM::IDMConverter::*get)(DM::IP<DM::ICVVar>*), DM::IDMConverter* node, BSTR* text) {
  // The getter is a member pointer, so get_Name and get_DisplayName share these steps. The carrier
  // has to outlive the copy below, because the wide text is only borrowed from it.
  DM::IP<DM::ICVVar> value;
  const OLECHAR* wide = nullptr;
  HRESULT hr = node ? (node->*get)(&value) : E_FAIL;
  // A getter can succeed and still hand out no carrier, so that case is turned into a failure
  // before the carrier is used.
  if (SUCCEEDED(hr) && !value) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = value->GetAsString(&wide);
  if (SUCCEEDED(hr)) {
    *text = wide ? SysAllocString(wide) : nullptr;
    if (!*text) hr = E_OUTOFMEMORY;
  }
  return hr;
}

// Accepts only one-dimensional arrays of BSTR. An array of VARIANTs holding strings is refused,
// since TextAt reads the raw storage as BSTR pointers.
bool TextVector(SAFEARRAY* array) {
  VARTYPE vt = VT_EMPTY;
  return SafeArrayGetDim(array) == 1 && SUCCEEDED(SafeArrayGetVartype(array, &vt)) && vt == VT_BSTR;
}

}  // namespace

// The object starts without a usable node; Create supplies the node and the session afterwards.
CConverter::CConverter() {
  TAV_TRACE("CConverter.CConverter", "");
  TAV_INFO(" Return ", 0);
}

CConverter::~CConverter() {
  TAV_TRACE("CConverter.~CConverter", "");
  FinalRelease();
  TAV_INFO(" Return ", 0);
}

// The free-threaded marshaler is aggregated under this object's controlling unknown. The reference
// to its inner unknown is kept until FinalRelease.
HRESULT CConverter::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

// The destructor calls this as well, so it has to tolerate a second run. Clearing the node and
// nulling the marshaler pointer ensure that each reference is given up once.
void CConverter::FinalRelease() {
  m_node.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

// Makes a converter for a node and session under the engine that holder leads to. The node may be
// null, as in a clone of a converter without one; the methods then check for it themselves.
HRESULT CConverter::Create(IUnknown* holder, const DM::IP<DM::IDMConverter>& node, LONG sid, IConverter** converter) {
  if (!converter) return E_POINTER;
  ATL::CComPtr<IEngine> engine;
  HRESULT hr = holder->QueryInterface(IID_IEngine, reinterpret_cast<void**>(&engine));
  if (FAILED(hr)) return hr;
  // The downcast requires that the IEngine obtained from holder is implemented by a CEngine object
  // in this process.
  hr = CTearOffObject<CConverter>::CreateInstance(static_cast<CEngine*>(engine.p), IID_IConverter,
                                                  reinterpret_cast<void**>(converter));
  if (SUCCEEDED(hr) && !*converter) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  // The interface was just created from CConverter, which makes this downcast valid. Node and
  // session are set only now, so code that runs during creation cannot rely on them.
  auto* made = static_cast<CConverter*>(*converter);
  made->m_node = node;
  made->m_sessionID = sid;
  return S_OK;
}

// Looks a property up by name and wraps its node in a new property object bound to the same
// session. Item calls this directly for text indexes.
HRESULT CConverter::GetConverterProperty(BSTR Name, IConverterProperty** Property) {
  TAV_TRACE("Converter.GetConverterProperty", "Name=%ws, LPICONVERTERPROPERTY=0x%x", Name, Property);
  if (Empty(Name)) {
    TAV_ERROR(": Name parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  DM::IP<DM::IDMConverterProperty> node;
  HRESULT hr = m_node ? m_node->GetProperty(Name, &node) : E_FAIL;
  if (SUCCEEDED(hr) && !node) hr = E_FAIL;
  // The property object receives this converter as its holder, together with the session number,
  // so a value read or written through it belongs to this converter's session.
  if (SUCCEEDED(hr)) hr = CConverterProperty::Create(this, node, m_sessionID, Property);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_Property(BSTR FullName, VARIANT* Value) {
  TAV_TRACE("Converter.get_Property", "Name=%ws, pvProperty=0x%x", FullName, Value);
  if (!Value) {
    TAV_ERROR(": Property parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (Empty(FullName)) {
    TAV_ERROR(": Name parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  ATL::CComPtr<IConverterProperty> property;
  HRESULT hr = GetConverterProperty(FullName, &property);
  if (SUCCEEDED(hr)) hr = property->get_Value(Value);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Finds the property as get_Property does and hands it a copy of the value. Here an empty name
// gives E_INVALIDARG, while get_Property answers E_POINTER.
STDMETHODIMP CConverter::put_Property(BSTR FullName, VARIANT Value) {
  TAV_TRACE("Converter.put_Property", "Name=%ws, Property=%i", FullName, Value.vt);
  if (Empty(FullName)) {
    TAV_ERROR(": Name parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  ATL::CComPtr<IConverterProperty> property;
  ATL::CComVariant copy;
  // The copy duplicates a string or array, or adds a reference to an object, and is released on
  // every way out. If copying fails, the property is not looked up at all.
  HRESULT hr = copy.Copy(&Value);
  if (SUCCEEDED(hr)) hr = GetConverterProperty(FullName, &property);
  if (SUCCEEDED(hr)) hr = property->put_Value(copy);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_Name(BSTR* Name) {
  TAV_TRACE("Converter.get_Name", "Name=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = NodeText(&DM::IDMConverter::GetName, m_node.get(), Name);
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_DisplayName(BSTR* Name) {
  TAV_TRACE("Converter.get_DisplayName", "Name=0x%x", Name);
  if (!Name) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  const HRESULT hr = NodeText(&DM::IDMConverter::GetDisplayName, m_node.get(), Name);
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Name", static_cast<const OLECHAR*>(*Name));
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_Engine(IEngine** Engine) {
  TAV_TRACE("Converter.get_Engine", "LPIENGINE=0x%x", Engine);
  // Asks this object's own unknown for the engine, the same request Create makes of its holder.
  // That is why get_Parent and CloneAt can pass GetUnknown() as the holder.
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IEngine, reinterpret_cast<void**>(Engine)));
}

STDMETHODIMP CConverter::SetDefaults() {
  TAV_TRACE("Converter.SetDefaults", "");
  const HRESULT hr = m_node ? m_node->LoadDefaults(m_sessionID) : E_FAIL;
  if (FAILED(hr)) TAV_ERROR(": function LoadDefaults failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::LoadSettings(BSTR FileName) {
  TAV_TRACE("Converter.LoadSettings", "FileName=%ws", FileName);
  if (Empty(FileName)) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  const HRESULT hr = m_node ? m_node->LoadSettings(m_sessionID, FileName) : E_FAIL;
  if (FAILED(hr)) TAV_ERROR(": function LoadSettings failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::SaveSettings(BSTR FileName) {
  TAV_TRACE("Converter.SaveSettings", "FileName=%ws", FileName);
  if (Empty(FileName)) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  const HRESULT hr = m_node ? m_node->SaveSettings(m_sessionID, FileName) : E_FAIL;
  if (FAILED(hr)) TAV_ERROR(": function SaveSettings failed! HRESULT = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_Cloned(VARIANT_BOOL* Cloned) {
  TAV_TRACE("Converter.get_Cloned", "pbCloned=0x%x", Cloned);
  if (!Cloned) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  // The node answers whether it is the original, and the result is the inverse. With no node this
  // start value makes the output VARIANT_FALSE beside the E_FAIL.
  bool original = true;
  const HRESULT hr = m_node ? m_node->IsOriginal(&original) : E_FAIL;
  *Cloned = original ? VARIANT_FALSE : VARIANT_TRUE;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_Parent(IConverter** Parent) {
  TAV_TRACE("Converter.get_Parent", "IConverter=0x%x", Parent);
  // The caller must pass a pointer already set to null. A non-null one is refused so that a
  // reference it may hold is not overwritten.
  if (!Parent || *Parent) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMConverter> parent;
  HRESULT hr = m_node ? m_node->GetParent(&parent) : E_FAIL;
  if (SUCCEEDED(hr) && !parent) hr = E_FAIL;
  // The parent is opened in the same session as this converter, so both see the settings of one
  // setting manager.
  if (SUCCEEDED(hr)) hr = Create(GetUnknown(), parent, m_sessionID, Parent);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

// Reads a property through get_Property and converts it to a 32-bit integer. A stored text "2"
// therefore yields 2, while text that is no number fails. The output is written only on success.
HRESULT CConverter::GetIntProperty(const char16_t* name, LONG* value) {
  ATL::CComBSTR property(name);
  ATL::CComVariant read;
  HRESULT hr = get_Property(property, &read);
  if (SUCCEEDED(hr)) hr = read.ChangeType(VT_I4);
  if (SUCCEEDED(hr)) *value = read.lVal;
  return hr;
}

HRESULT CConverter::PutIntProperty(const char16_t* name, LONG value) {
  ATL::CComBSTR property(name);
  VARIANT number;
  // An integer variant owns no memory, so it needs no clearing after the call.
  number.vt = VT_I4;
  number.lVal = value;
  return put_Property(property, number);
}

STDMETHODIMP CConverter::get_FileOption(CONV_FILEOPTIONS* Option) {
  TAV_TRACE("Converter.get_FileOption", "CONV_FILEOPTIONS=0x%x", Option);
  if (!Option) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG value = 0;
  // The enumeration is stored as a plain integer property. The value read is cast without a range
  // check, so a number outside the enumeration reaches the caller unchanged.
  const HRESULT hr = GetIntProperty(u"FileOption", &value);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Option = static_cast<CONV_FILEOPTIONS>(value);
  TAV_VALUE("Option", *Option);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::put_FileOption(CONV_FILEOPTIONS Option) {
  TAV_TRACE("Converter.put_FileOption", "CONV_FILEOPTIONS=%i", Option);
  const HRESULT hr = PutIntProperty(u"FileOption", Option);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_FormattingLevel(CONV_FORMATLEVEL* Level) {
  TAV_TRACE("Converter.get_FormattingLevel", "CONV_FORMATLEVEL=0x%x", Level);
  if (!Level) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  LONG value = 0;
  // The formatting level lives in the property named "OutputMode". The setter uses the same name,
  // and the two must stay in step.
  const HRESULT hr = GetIntProperty(u"OutputMode", &value);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Level = static_cast<CONV_FORMATLEVEL>(value);
  TAV_VALUE("Level", *Level);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::put_FormattingLevel(CONV_FORMATLEVEL Level) {
  TAV_TRACE("Converter.put_FormattingLevel", "CONV_FORMATLEVEL=%i", Level);
  const HRESULT hr = PutIntProperty(u"OutputMode", Level);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::Item(VARIANT Index, IConverterProperty** Item) {
  TAV_TRACE("Converter.get_Item", "vIndex=%i, LPICONVERTERPROPERTY=0x%x", Index.vt, Item);
  // Text is always taken as a property name: the string "2" looks for a property called 2, not for
  // the third one.
  if (Index.vt == VT_BSTR) TAV_RETURN(GetConverterProperty(Index.bstrVal, Item));
  ATL::CComVariant index;
  // Any other type is converted to an unsigned index counted from 0.
  HRESULT hr = VariantChangeType(&index, &Index, 0, VT_UI4);
  ATL::CComPtr<IUnknown> all;
  ATL::CComPtr<IEnumVARIANT> walk;
  if (SUCCEEDED(hr)) hr = get__NewEnum(&all);
  if (SUCCEEDED(hr)) hr = all->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk));
  ATL::CComVariant fetched;
  // Index 2 skips two elements and fetches the third. With exactly two elements the skip still
  // succeeds and the fetch then reports S_FALSE.
  if (SUCCEEDED(hr)) hr = walk->Skip(index.ulVal);
  // The test is for S_OK and not SUCCEEDED, because S_FALSE is also a success code and here means
  // the list ended too early. Both the skip and the fetch can give it, and it becomes
  // DISP_E_BADINDEX below.
  if (hr == S_OK) hr = walk->Next(1, &fetched, nullptr);
  if (hr == S_OK) {
    // QueryInterface gives the caller a reference of its own, and the fetched variant drops its
    // own at the end.
    hr = fetched.vt == VT_DISPATCH && fetched.pdispVal
             ? fetched.pdispVal->QueryInterface(IID_IConverterProperty, reinterpret_cast<void**>(Item))
             : E_FAIL;
  } else if (hr == S_FALSE) {
    hr = DISP_E_BADINDEX;
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_Count(LONG* Count) {
  TAV_TRACE("Converter.get_Count", "Count=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMConverterProperty> root;
  DM::IP<DM::IDMNodeList> children;
  HRESULT hr = E_FAIL;
  if (m_node) {
    // The properties are prepared before the root is requested, in the same order as in
    // get__NewEnum.
    m_node->PrepareProperties();
    hr = m_node->GetPropertyNode(u".", &root);
  }
  if (SUCCEEDED(hr)) hr = root ? root->GetChildNodes(&children) : S_OK;  // no tree: no properties
  // Stays 0 when there is no root or no child list, and is also what the caller receives on
  // failure.
  LONG count = 0;
  if (SUCCEEDED(hr) && children) hr = children->GetCount(&count);
  *Count = count;
  if (FAILED(hr)) TAV_FAILED(hr);
  else TAV_VALUE("Count", *Count);
  TAV_RETURN(hr);
}

// Lists the properties by wrapping the root node in a property object and taking that object's
// enumerator. Item walks this same enumerator, so its numeric indexes follow this order.
STDMETHODIMP CConverter::get__NewEnum(IUnknown** ppUnk) {
  TAV_TRACE("Converter.get__NewEnum", "LPUNKNOWN=0x%x", ppUnk);
  if (!ppUnk || *ppUnk) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMConverterProperty> root;
  if (m_node) {
    m_node->PrepareProperties();
    m_node->GetPropertyNode(u".", &root);
  }
  HRESULT hr = S_OK;
  if (root) {
    ATL::CComPtr<IConverterProperty> property;
    hr = CConverterProperty::Create(this, root, m_sessionID, &property);
    if (SUCCEEDED(hr)) hr = property->get__NewEnum(ppUnk);
  } else {
    // Without a root the caller gets a working enumerator with no elements. This covers a
    // converter without a node too, for which get_Count returns E_FAIL.
    hr = CEnum::NewEnum(ppUnk, [](CEnum::Items&) { return S_OK; });
  }
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_Extension(BSTR* Extension) {
  TAV_TRACE("Converter.get_Extension", "Extension=0x%x", Extension);
  if (!Extension) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  ATL::CComBSTR property(u"DefaultOutputExtension");
  ATL::CComVariant value;
  HRESULT hr = get_Property(property, &value);
  // The value has to be a string already; other types are refused and not converted, because the
  // BSTR itself is handed over below.
  if (SUCCEEDED(hr) && value.vt != VT_BSTR) hr = E_FAIL;
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Extension = value.bstrVal;  // moved out of the variant
  // Marking the variant empty keeps its destructor from freeing the string that now belongs to the
  // caller.
  value.vt = VT_EMPTY;
  TAV_VALUE("Extension", static_cast<const OLECHAR*>(*Extension));
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::CloneAt(ISettingManager* SettingManager, IConverter** Result) {
  TAV_TRACE("Converter.CloneAt", "ISettingManager=0x%x", SettingManager);
  if (!Result || *Result) TAV_RETURN(E_POINTER);
  if (!SettingManager) TAV_RETURN(E_INVALIDARG);
  LONG sid = 0;
  HRESULT hr = SessionOf(SettingManager, &sid);
  // The clone refers to the same node under the other manager's session. No settings are copied
  // here; CopyTo and CopyFrom do that.
  if (SUCCEEDED(hr)) hr = Create(GetUnknown(), m_node, sid, Result);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::CopyTo(ISettingManager* SettingManager) {
  TAV_TRACE("Converter.CopyTo", "ISettingManager=0x%x", SettingManager);
  if (!SettingManager) TAV_RETURN(E_INVALIDARG);
  LONG sid = 0;
  HRESULT hr = SessionOf(SettingManager, &sid);
  // This converter's session is passed first and the manager's second. CopyFrom swaps the two, so
  // the order alone sets the direction.
  if (SUCCEEDED(hr)) hr = m_node ? m_node->CopySettings(m_sessionID, sid, 0) : E_FAIL;
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::CopyFrom(ISettingManager* SettingManager) {
  TAV_TRACE("Converter.CopyFrom", "ISettingManager=0x%x", SettingManager);
  if (!SettingManager) TAV_RETURN(E_INVALIDARG);
  LONG sid = 0;
  HRESULT hr = SessionOf(SettingManager, &sid);
  if (SUCCEEDED(hr)) hr = m_node ? m_node->CopySettings(sid, m_sessionID, 0) : E_FAIL;
  TAV_RETURN(hr);
}

// Returns the child converters as two parallel arrays, where element k of the names belongs to
// element k of the paths. Both outputs are written only when everything needed has succeeded.
STDMETHODIMP CConverter::GetChildConverters(SAFEARRAY** Names, SAFEARRAY** SubPathes) {
  TAV_TRACE("Converter.GetChildConverters", "ppNames=0x%x, ppPathes=0x%x", Names, SubPathes);
  if (!Names || !SubPathes) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::ICVC_Map> map;
  DM::IP<DM::ICVIter> it;
  LONG count = 0;
  HRESULT hr = m_node ? m_node->GetChildConverters(m_sessionID, &map) : E_FAIL;
  if (SUCCEEDED(hr) && !map) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = map->GetCount(&count);
  if (SUCCEEDED(hr)) hr = map->GetIterator(&it);
  if (SUCCEEDED(hr) && !it) hr = E_FAIL;
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  SAFEARRAY* names = TextArray(count);
  SAFEARRAY* paths = TextArray(count);
  // One of the two arrays may exist while the other failed. SafeArrayDestroy accepts null, so both
  // can be passed to it.
  if (!names || !paths) {
    SafeArrayDestroy(names);
    SafeArrayDestroy(paths);
    TAV_FAILED(E_OUTOFMEMORY);
    TAV_RETURN(E_OUTOFMEMORY);
  }
  // The arrays were sized from the count, so the bound on k keeps the writes inside them whatever
  // the iterator holds.
  for (LONG k = 0; k < count && it->IsEnd() == S_OK; ++k, it->Next()) {
    DM::IP<DM::ICVVar> key, value;
    const char* name = nullptr;
    const OLECHAR* path = nullptr;
    // The key is narrow text and is widened here. An entry that cannot be read leaves its element
    // as the null BSTR the new array started with, so later names and paths stay paired.
    if (SUCCEEDED(it->GetName(&key)) && key && SUCCEEDED(key->GetAsStringA(&name)) && name)
      static_cast<BSTR*>(names->pvData)[k] = SysAllocString(tav::ToUtf16(name).c_str());
    if (SUCCEEDED(it->GetValue(&value)) && value && SUCCEEDED(value->GetAsString(&path)) && path)
      static_cast<BSTR*>(paths->pvData)[k] = SysAllocString(path);
  }
  *Names = names;
  *SubPathes = paths;
  TAV_RETURN(S_OK);
}

// Replaces the whole list of child converters with the given pairs. Names decides how many entries
// there are, and an empty array leaves an empty list.
STDMETHODIMP CConverter::SetChildConverters(SAFEARRAY* Names, SAFEARRAY* SubPathes) {
  TAV_TRACE("Converter.SetChildConverters", "pNames=0x%x, pPathes=0x%x", Names, SubPathes);
  if (!Names || !SubPathes) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  if (!TextVector(Names) || !TextVector(SubPathes)) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_INVALIDARG);
  }
  DM::IP<DM::ICVC_Map> map;
  HRESULT hr = m_node ? m_node->GetChildConverters(m_sessionID, &map) : E_FAIL;
  if (SUCCEEDED(hr) && !map) hr = E_FAIL;
  // The map obtained from the node is reused as the container, so its old entries have to go first
  // or they would remain among the new ones.
  if (SUCCEEDED(hr)) hr = map->RemoveAll();
  LONG lower = 0, upper = -1;
  if (SUCCEEDED(hr)) SafeArrayGetLBound(Names, 1, &lower), SafeArrayGetUBound(Names, 1, &upper);
  for (LONG i = 0; SUCCEEDED(hr) && i <= upper - lower; ++i) {
    // A carrier of its own for every entry: the map holds the value it is given.
    DM::IP<DM::ICVVar> carrier;
    // The name getter serves only as a source for a value object; the name in it is overwritten
    // with the path below. The node is known to exist, because hr would have failed above without
    // one.
    hr = m_node->GetName(&carrier);
    if (SUCCEEDED(hr) && !carrier) hr = E_FAIL;
    if (FAILED(hr)) break;
    const std::string key = tav::ToUtf8(View(TextAt(Names, i)));
    const BSTR path = TextAt(SubPathes, i);
    // A null path, or a missing one when SubPathes is shorter than Names, is stored as empty text.
    // With three names and two paths, the third name gets an empty path.
    hr = carrier->SetAsString(path ? path : u"");
    if (SUCCEEDED(hr)) hr = map->InsertAt(key.c_str(), carrier, 1, 1);
  }
  // The filled map is handed back only if every entry went in; a failed entry ends the loop and
  // skips this call.
  if (SUCCEEDED(hr)) hr = m_node->SetChildConverters(m_sessionID, map);
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CConverter::get_CONVPtr(IUnknown** ppUnk) {
  if (!ppUnk || *ppUnk) return Error(E_POINTER);
  // The typed pointer is preferred, and the raw one is used only when there is none.
  IUnknown* node = m_node.get() ? static_cast<IUnknown*>(m_node.get()) : m_node.raw();
  if (!node) return Error(E_FAIL);
  // The caller receives a counted reference and has to release it.
  node->AddRef();
  *ppUnk = node;
  return S_OK;
}

STDMETHODIMP CConverter::get_SessionID(LONG* SessionID) {
  TAV_TRACE("Converter.get_SessionID", "SessionID=0x%x", SessionID);
  if (!SessionID) {
    TAV_ERROR(": Invalid input pointer");
    TAV_RETURN(E_POINTER);
  }
  *SessionID = m_sessionID;
  TAV_RETURN(S_OK);
}
