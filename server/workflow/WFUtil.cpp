/*
 * Translates between what automation clients use and what the hub stores: step types and class
 * identifiers, VARIANTs and ICVVar values, page indexes and page ids. A client value enters
 * through VariantToCVVar, which sends arrays to ArrayToCVVar and other values to ScalarToCVVar. A
 * hub value leaves through CVVarToVariant, which hands objects to ObjectToVariant and vectors to
 * VectorToVariant, and the latter calls back into it for every item. The private helpers rely on
 * these two entry points having resolved the smart pointers first. Nothing is kept between calls.
 */
#include "WFUtil.h"

#include <cstring>

#include "../core/Enum.h"

namespace {

struct StepClassRow {
  WFSTEP_TYPE type;
  GUID clsid;
};

// Both lookups scan from the top and take the first match, so a type or a class must appear in one
// row only, or the two directions would disagree.
const StepClassRow kStepClasses[] = {
    {WFSTEP_LOADIMAGE, tav::MakeGuid("221A7B32-9C16-4AE0-8A4F-6539B853D52C")},
    {WFSTEP_OPENQVD, tav::MakeGuid("DE104246-2137-467E-A88B-AFCD636460A0")},
    {WFSTEP_SCANIMAGE, tav::MakeGuid("A0D767F1-9E96-443E-A4F0-15A071C2A172")},
    {WFSTEP_EXPORTDOC, tav::MakeGuid("47AE6BF1-79C2-44F4-8F67-737337BCD141")},
    {WFSTEP_ZONETEMP, tav::MakeGuid("77BC6B3E-D129-4175-BD0A-F044648680F8")},
    {WFSTEP_RECOGNIZE, tav::MakeGuid("DF660695-81F7-467E-8EA5-5384DF5A0C59")},
    {WFSTEP_SAVEQVD, tav::MakeGuid("27A369BB-140B-472D-A421-78AAC3C9CD74")},
    {WFSTEP_PROOF, tav::MakeGuid("1E72F0DB-6536-4466-955E-7CB162B8A77A")},
    {WFSTEP_IMGPREPROCESS, tav::MakeGuid("FBC367BD-4F73-4691-B2EC-20FE34C26715")},
    {WFSTEP_DOCTODOC, tav::MakeGuid("AF28C9B0-1E9A-4B44-A76F-7753EAC8EFA9")},
    {WFSTEP_QUICKCONVERT, tav::MakeGuid("B77F8A61-33B0-4309-B2E5-57CA7D27B7B9")},
    {WFSTEP_LOADCAMERAIMAGE, tav::MakeGuid("FA99C662-B08C-4888-AD57-9DB07141370D")},
    {WFSTEP_MARKTEXT, tav::MakeGuid("70AFC496-7D25-4B02-80A6-3B213AD13E34")},
    {WFSTEP_FORMDATAEXT, tav::MakeGuid("CEC57644-0BC9-4AB0-B7AE-869488C8AA5D")},
};

// CLSIDFromStepType hands out this object's address, so it has to live as long as the program.
constexpr GUID kNullGuid{};

// A scalar VARIANT of type vt holding one element's bytes (the value part only).
VARIANT ElementVariant(VARTYPE vt, const BYTE* element, ULONG size) {
  // The members of the VARIANT's union share one address, so copying the raw bytes to llVal also
  // fills iVal, dblVal or bstrVal. The copy is capped at 8 bytes: a 2-byte VT_I2 element fills two
  // of them, while a larger element such as a VT_VARIANT is cut short and then refused by
  // ScalarToCVVar because of its type.
  VARIANT scalar;
  VariantInit(&scalar);
  scalar.vt = vt;
  std::memcpy(&scalar.llVal, element, std::min<size_t>(size, sizeof(scalar.llVal)));
  return scalar;
}

}  // namespace

WFSTEP_TYPE CWFUtil::StepTypeFromCLSID(const GUID* stepClass) {
  if (!stepClass) return WFSTEP_UNKNOWN;
  for (const StepClassRow& row : kStepClasses)
    if (row.clsid == *stepClass) return row.type;
  return WFSTEP_UNKNOWN;
}

// Types 11 and 12 answer their classes too, as StepTypeFromCLSID knows them.
const GUID* CWFUtil::CLSIDFromStepType(WFSTEP_TYPE type) {
  // The pointer returned refers to the table row itself, so callers must neither free it nor write
  // through it.
  for (const StepClassRow& row : kStepClasses)
    if (row.type == type) return &row.clsid;
  return &kNullGuid;
}

// Integers of all widths end up in a signed 32-bit LONG, so large unsigned values change sign: a
// VT_UI4 of 4294967295 is stored as -1. A type that is not listed reaches no setter and leaves
// target as it was.
HRESULT CWFUtil::ScalarToCVVar(const VARIANT& v, DM::ICVVar* target) {
  switch (v.vt) {
    case VT_I1: return target->SetAsLong(v.cVal);
    case VT_I2: return target->SetAsLong(v.iVal);
    case VT_I4: return target->SetAsLong(v.lVal);
    case VT_INT: return target->SetAsLong(v.intVal);
    case VT_UI1: return target->SetAsLong(v.bVal);
    case VT_UI2: return target->SetAsLong(v.uiVal);
    case VT_UI4: return target->SetAsLong(static_cast<LONG>(v.ulVal));
    case VT_UINT: return target->SetAsLong(static_cast<LONG>(v.uintVal));
    // For example, 0x100000005 is stored as 5.
    case VT_I8: return target->SetAsLong(static_cast<LONG>(static_cast<uint32_t>(v.llVal)));  // the low 32 bits
    case VT_UI8: return target->SetAsLong(static_cast<LONG>(static_cast<uint32_t>(v.ullVal)));
    case VT_R4: return target->SetAsDouble(v.fltVal);
    case VT_R8: return target->SetAsDouble(v.dblVal);
    case VT_BOOL: return target->SetAsBool(v.boolVal == VARIANT_TRUE);  // 1 is false
    case VT_BSTR: return target->SetAsString(v.bstrVal);
    case VT_LPWSTR: return target->SetAsString(static_cast<const OLECHAR*>(v.byref));
    case VT_LPSTR: return target->SetAsStringA(static_cast<const char*>(v.byref));
    default: return E_INVALIDARG;
  }
}

// The vector is built completely before target is touched, so an element that cannot be converted
// fails the whole array and target keeps its old value.
HRESULT CWFUtil::ArrayToCVVar(const VARIANT& source, DM::ICVVar* target, DM::IP<DM::IDMDLMManager>& creator) {
  SAFEARRAY* array = source.parray;
  if (!array || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  if (!creator) return E_FAIL;
  DM::ICVVector* rawVector = nullptr;
  HRESULT hr = creator->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVector, reinterpret_cast<void**>(&rawVector));
  if (FAILED(hr)) return hr;
  // The smart pointer holds a reference of its own, so the one from CreateInstance is dropped on
  // the next line; without that the vector would leak.
  DM::IP<DM::ICVVector> vector(rawVector);
  rawVector->Release();
  const VARTYPE element = static_cast<VARTYPE>(source.vt & VT_TYPEMASK);
  const ULONG size = SafeArrayGetElemsize(array);
  // With one dimension the count is in the first bound. The lower bound plays no part: an array
  // running from 1 to 3 gives count 3 and is read at byte offsets 0, size and 2 * size.
  const ULONG count = array->rgsabound[0].cElements;
  void* data = nullptr;
  // The array stays locked from here, so the loop leaves by break or by its condition, never by
  // return, to reach SafeArrayUnaccessData.
  hr = SafeArrayAccessData(array, &data);
  if (FAILED(hr)) return hr;
  for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    DM::ICVVar* rawValue = nullptr;
    hr = creator->CreateInstance(DM::CLSID_Corvane, DM::IID_CVVar, reinterpret_cast<void**>(&rawValue));
    if (FAILED(hr)) break;
    DM::IP<DM::ICVVar> value(rawValue);
    rawValue->Release();
    VARIANT scalar = ElementVariant(element, static_cast<const BYTE*>(data) + static_cast<size_t>(i) * size, size);
    hr = ScalarToCVVar(scalar, value.get());  // the scalar borrows the element; nothing to clear
    if (SUCCEEDED(hr)) hr = vector->Add(value, 1);
  }
  SafeArrayUnaccessData(array);
  if (SUCCEEDED(hr)) hr = target->SetAsVector(vector, 0);
  return hr;
}

HRESULT CWFUtil::VariantToCVVar(const VARIANT& source, DM::IP<DM::ICVVar> target, DM::IP<DM::IDMDLMManager> creator) {
  if (FAILED(target.resolve())) return E_INVALIDARG;
  // The result is ignored on purpose of the call order: a scalar needs no creator, and
  // ArrayToCVVar checks for a missing one itself.
  creator.resolve();
  // By-reference values are refused before the array test, since with VT_BYREF and VT_ARRAY
  // together the union holds a pointer to the array pointer and parray would be misread.
  if (source.vt & VT_BYREF) return E_INVALIDARG;
  if (source.vt & VT_ARRAY) return ArrayToCVVar(source, target.get(), creator);
  return ScalarToCVVar(source, target.get());
}

HRESULT CWFUtil::VectorToVariant(DM::ICVVar* value, VARIANT* out, IUnknown* ownerDocument) {
  DM::IP<DM::ICVVector> vector;
  HRESULT hr = value->GetAsVector(&vector);
  LONG count = 0;
  if (SUCCEEDED(hr) && !vector) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = vector->Count(&count);
  if (FAILED(hr) || count == 0) return hr;  // an empty vector leaves *out as it was
  SAFEARRAY* array = nullptr;
  LONG firstType = -1;
  for (LONG i = 0; i < count; ++i) {
    DM::IP<DM::ICVVar> item;
    LONG type = -1;
    hr = vector->Item(i, &item, 0);
    if (SUCCEEDED(hr) && !item) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = item->GetType(&type);
    if (FAILED(hr)) return hr;
    if (i == 0) {
      // The first item decides the element type of the whole array. A nested vector maps to
      // VT_EMPTY and fails here, before *out has been changed.
      VARTYPE vt = type == DM::CVT_LONG ? VT_I4 : type == DM::CVT_BOOL ? VT_BOOL
                 : (type == DM::CVT_STRINGA || type == DM::CVT_STRING) ? VT_BSTR
                 : type == DM::CVT_DOUBLE ? VT_R8 : type == DM::CVT_OBJECT ? VT_DISPATCH : VT_EMPTY;
      if (vt == VT_EMPTY) return E_FAIL;
      array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(count));
      if (!array) return E_OUTOFMEMORY;
      // From here *out owns the array, so the later error returns do not destroy it; a caller that
      // gets a failure still has to clear *out.
      VariantClear(out);
      out->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
      out->parray = array;
      firstType = type;
    } else if (type != firstType) {
      // The data-container types are compared, not the VARIANT types, so a CVT_STRING after a
      // CVT_STRINGA fails although both would become VT_BSTR.
      return E_FAIL;
    }
    VARIANT element;
    VariantInit(&element);
    hr = CVVarToVariant(item, &element, ownerDocument);
    if (FAILED(hr)) {
      VariantClear(&element);
      return hr;
    }
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // The element's value moves into the array (which owns strings and interfaces from now).
    std::memcpy(static_cast<BYTE*>(data) + static_cast<size_t>(i) * SafeArrayGetElemsize(array), &element.llVal,
                SafeArrayGetElemsize(array));
    SafeArrayUnaccessData(array);
  }
  return S_OK;
}

// The object is tried as a page first and as a document second. *out is cleared only once the
// replacement exists, so a failure leaves it unchanged.
HRESULT CWFUtil::ObjectToVariant(DM::ICVVar* value, VARIANT* out, IUnknown* ownerDocument) {
  if (!ownerDocument) return E_FAIL;
  IUnknown* held = nullptr;
  if (FAILED(value->GetAsObject(&held)) || !held) return E_FAIL;
  DM::IP<DM::IDMPage> page;
  DM::IP<DM::IDMDocument> document;
  page = held;
  if (!page) document = held;
  // page or document now holds its own reference, so the one from GetAsObject can go.
  held->Release();
  IDispatch* made = nullptr;
  HRESULT hr = E_FAIL;
  if (page) {
    // The owner's pages collection makes the page's object.
    LONG id = -1;
    hr = page->GetUniqueID(&id);
    ATL::CComPtr<IDocument> owner;
    ATL::CComPtr<IPages> pages;
    if (SUCCEEDED(hr)) hr = ownerDocument->QueryInterface(IID_IDocument, reinterpret_cast<void**>(&owner));
    if (SUCCEEDED(hr)) hr = owner->get_Pages(&pages);
    if (SUCCEEDED(hr) && !pages) hr = E_NOINTERFACE;
    IPage* face = nullptr;
    if (SUCCEEDED(hr)) hr = pages->ItemByUniqueID(id, &face);
    made = face;
  } else if (document) {
    // Only the owner's own hub document is the owner.
    ATL::CComPtr<_IPrivateDocument> own;
    ATL::CComPtr<IUnknown> hub;
    DM::IP<DM::IDMDocument> ownHub;
    if (SUCCEEDED(ownerDocument->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&own))) &&
        SUCCEEDED(own->get_DOCPtr(&hub)) && hub) {
      ownHub = hub.p;
    }
    // Hub pointers are compared for identity. Another document leaves hr at its E_FAIL preset, as
    // does an object that is neither page nor document.
    if (ownHub && ownHub.get() == document.get())
      hr = ownerDocument->QueryInterface(IID_IDocument, reinterpret_cast<void**>(&made));
  }
  if (FAILED(hr)) return hr;
  // This catches a page lookup that reported success but gave no page.
  if (!made) return E_FAIL;
  VariantClear(out);
  out->vt = VT_DISPATCH;
  // The reference in made moves into *out, and the caller's VariantClear releases it.
  out->pdispVal = made;
  return S_OK;
}

// If a number or boolean getter fails, *out is still replaced, by a typed zero, and the error is
// returned: a failed GetAsLong gives VT_I4 with 0. A bad argument, a failed GetType or an unknown
// type leaves *out alone. Since the old content is cleared, *out must be an initialised VARIANT.
HRESULT CWFUtil::CVVarToVariant(DM::IP<DM::ICVVar> value, VARIANT* out, IUnknown* ownerDocument) {
  if (!out) return E_POINTER;
  if (FAILED(value.resolve())) return E_INVALIDARG;
  LONG type = -1;
  HRESULT hr = value->GetType(&type);
  if (FAILED(hr)) return hr;
  switch (type) {
    case DM::CVT_LONG: {
      LONG number = 0;
      hr = value->GetAsLong(&number);
      VariantClear(out);
      out->vt = VT_I4;
      out->lVal = SUCCEEDED(hr) ? number : 0;
      return hr;
    }
    case DM::CVT_BOOL: {
      bool flag = false;
      hr = value->GetAsBool(&flag);
      VariantClear(out);
      out->vt = VT_BOOL;
      out->boolVal = SUCCEEDED(hr) && flag ? VARIANT_TRUE : VARIANT_FALSE;
      return hr;
    }
    case DM::CVT_STRINGA:
    case DM::CVT_STRING: {
      std::u16string text;
      if (type == DM::CVT_STRINGA) {
        const char* narrow = nullptr;
        hr = value->GetAsStringA(&narrow);
        if (SUCCEEDED(hr) && narrow) text = tav::ToUtf16(narrow);
      } else {
        const OLECHAR* wide = nullptr;
        hr = value->GetAsString(&wide);
        if (SUCCEEDED(hr) && wide) text = wide;
      }
      // The text is copied before *out is cleared, so running out of memory keeps the old value. A
      // null text from the hub becomes an empty BSTR.
      BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (!copy) return E_OUTOFMEMORY;
      VariantClear(out);
      out->vt = VT_BSTR;
      out->bstrVal = copy;
      return hr;
    }
    case DM::CVT_DOUBLE: {
      double number = 0;
      hr = value->GetAsDouble(&number);
      VariantClear(out);
      out->vt = VT_R8;
      out->dblVal = SUCCEEDED(hr) ? number : 0;
      return hr;
    }
    case DM::CVT_OBJECT:
      return ObjectToVariant(value.get(), out, ownerDocument);
    case DM::CVT_VECTOR:
      return VectorToVariant(value.get(), out, ownerDocument);
    default:
      return E_FAIL;
  }
}

HRESULT CWFUtil::PageIDFromIndex(DM::IP<DM::IDMDocument> document, LONG pageIndex, LONG* uniqueID) {
  // An unusable document is reported ahead of a null uniqueID, and in that case *uniqueID is not
  // written, so the -1 preset cannot be relied on after this error.
  if (FAILED(document.resolve())) return HRESULT{WORKFLOW_DOCUMENT_ERR};
  if (!uniqueID) return E_POINTER;
  *uniqueID = -1;
  DM::IP<DM::IDMPages> pages;
  DM::IP<DM::IDMPage> page;
  HRESULT hr = document->GetPages(&pages);
  if (SUCCEEDED(hr) && !pages) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = pages->Item(pageIndex, &page);
  if (SUCCEEDED(hr) && !page) hr = E_FAIL;
  LONG id = -1;
  if (SUCCEEDED(hr)) hr = page->GetUniqueID(&id);
  if (SUCCEEDED(hr)) *uniqueID = id;
  return hr;
}

// The document is asked first; an engine owner (or an asker that reaches no document)
// answers with the engine's.
HRESULT CWFUtil::GetOwnerUILang(IUnknown* asker, LONG* language) {
  if (!asker || !language) return E_POINTER;
  ATL::CComPtr<IDocument> document;
  if (SUCCEEDED(asker->QueryInterface(IID_IDocument, reinterpret_cast<void**>(&document)))) {
    LANGUAGES own{};
    // A document that fails to tell its language ends the search with that error; the engine is
    // asked only when the asker is no document. *language is written here only on success.
    HRESULT hr = document->get_UILang(&own);
    if (SUCCEEDED(hr)) *language = static_cast<LONG>(own);
    return hr;
  }
  ATL::CComPtr<IEngine> engine;
  HRESULT hr = asker->QueryInterface(IID_IEngine, reinterpret_cast<void**>(&engine));
  return FAILED(hr) ? hr : engine->get_UILang(language);
}

HRESULT CWFUtil::CreateVariantEnum(const std::vector<VARIANT>& items, IUnknown** enumerator) {
  // The callback captures items by reference, so it must run before this function returns. It
  // fills the enumerator's own list, and the caller's vector is left unchanged.
  return CEnum::NewEnum(enumerator, [&](CEnum::Items& copy) {
    for (const VARIANT& item : items) copy.emplace_back(item);
    return S_OK;
  });
}
