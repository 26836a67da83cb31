// CSettingManager_Utils<Owner>: what the setting manager and the setting node share. An
// instance stands for one node of the engine's setting tree (its own name and full name;
// both empty for a manager, which stands for the root) in one settings collection (its
// session). Its members look nodes up, convert values between the engine's types and
// VARIANTs, walk and enumerate children, make setting nodes, and create, save and delete
// settings. No handle is kept: every call looks its node up anew, so an object stays
// usable whatever happens to the tree and fails with the engine's result once its node
// is gone. No lock is taken: the fields are fixed before a client sees the object.
//
// Each member writes an entry record and an exit record (severity 102) and failure
// records (101) that begin with the caller's label.
#pragma once

#include <cstring>
#include <memory>
#include <new>

#include "../core/Enum.h"
#include "../core/ErrorInfoImpl.h"
#include "../core/FuncTrace.h"
#include "../core/TearOffObject.h"
#include "Quenbase.h"
#include "Tavrelix.h"
#include "atl/atl.h"

// Turns a setting name into an engine handle, the handle into a type code, and that code into the
// engine call and VARIANT type that fit it. GetValue and SetValue follow this path and then branch
// on scalar, single element or whole array, while AddBasicSetting and AddArraySetting pick the
// code from the default's VARIANT type. Children leave through CreateNode, which gives a new node
// object its names and session. m_iSid selects whose current values are read, written or saved;
// calls for defaults, creation and deletion take no session and act on the tree itself.
template <class Owner>
class CSettingManager;
// Named here without a definition: the template code below needs the full class when CreateNode is
// instantiated, not when this header is read.
template <class Owner>
class CSettingNode;

namespace tav::settings {

// A narrow name (the thread's ANSI code page) of a BSTR; a null BSTR is the empty name.
inline ATL::CStringA NarrowName(BSTR name) {
  // The converter object owns the narrow text, so the CStringA copy has to be made before it goes
  // out of scope.
  const ATL::CW2A narrow(name, CP_THREAD_ACP);
  return ATL::CStringA(static_cast<LPCSTR>(narrow));
}

// A new BSTR of narrow text in code page cp; null text gives a null BSTR.
inline BSTR NewBstr(const char* text, UINT cp) {
  if (!text) return nullptr;
  const ATL::CA2W wide(text, cp);
  const LPCWSTR converted = wide;
  // A conversion that yields no text gives an empty BSTR, which keeps a null result for null input
  // or a failed allocation.
  return SysAllocString(converted ? converted : u"");
}

// The array a VARIANT holds (by reference too), else null.
inline SAFEARRAY* ArrayOf(const VARIANT& value) {
  // VT_ARRAY is a flag beside the element type: VT_ARRAY | VT_I4 passes, a plain VT_I4 gives null.
  // The array still belongs to the VARIANT, so callers must not destroy it.
  if (!(value.vt & VT_ARRAY)) return nullptr;
  if (value.vt & VT_BYREF) return value.pparray ? *value.pparray : nullptr;
  return value.parray;
}

// A one-dimensional array of at least min elements: its element count, else -1.
inline LONG VectorCount(SAFEARRAY* array, LONG min) {
  LONG lower = 0, upper = -1;
  if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)))
    return -1;
  // Computed in 64 bits because the bounds can span more than an int holds: -2147483648 to
  // 2147483647 is 4294967296 elements, which is then refused. Bounds 5 to 7 give 3; bounds 0 to -1
  // give 0, which passes when min is 0.
  const int64_t count = int64_t{upper} - lower + 1;
  return count >= min && count <= INT32_MAX ? static_cast<LONG>(count) : -1;
}

// Element i of an array of type vt, converted to target into out (standard conversion, no
// locale flags). Elements that a VARIANT cannot carry (VARIANTs, records) give
// DISP_E_BADVARTYPE.
inline HRESULT ConvertElement(const void* data, UINT size, VARTYPE vt, LONG i, VARTYPE target, VARIANT* out) {
  VARIANT element;
  VariantInit(&element);  // a view of the element: never cleared
  // Elements are counted from the start of the data, whatever the array's lower bound is.
  const auto* at = static_cast<const uint8_t*>(data) + static_cast<size_t>(i) * size;
  // A DECIMAL fills the whole VARIANT and its first two bytes lie over vt, so vt has to be set
  // after the copy, as it is below.
  if (vt == VT_DECIMAL) {
    std::memcpy(&element.decVal, at, sizeof(DECIMAL));
  } else if (vt == VT_VARIANT || vt == VT_RECORD || size > sizeof(element.llVal)) {
    // Copying more than the 8 bytes of llVal would run past that member.
    return DISP_E_BADVARTYPE;
  } else {
    std::memcpy(&element.llVal, at, size);
  }
  element.vt = vt;
  // out must be an initialised VARIANT, as its old content is freed here. A BSTR element is
  // converted from a borrowed pointer, so the array keeps its string.
  VariantClear(out);
  return VariantChangeType(out, &element, 0, target);
}

// The elements of a one-dimensional array converted to 32-bit integers.
inline HRESULT IntElements(SAFEARRAY* array, LONG count, int* out) {
  VARTYPE vt = VT_EMPTY;
  HRESULT hr = SafeArrayGetVartype(array, &vt);
  if (FAILED(hr)) return hr;
  void* data = nullptr;
  hr = SafeArrayAccessData(array, &data);
  if (FAILED(hr)) return hr;
  const UINT size = SafeArrayGetElemsize(array);
  VARIANT converted;
  VariantInit(&converted);
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    // 32-bit integers are copied as they are. Other types go through the standard conversion,
    // which refuses what does not fit: a VT_UI4 element of 4000000000 gives DISP_E_OVERFLOW and
    // ends the loop.
    if (vt == VT_I4 || vt == VT_INT) out[i] = static_cast<const int32_t*>(data)[i];
    else if (SUCCEEDED(hr = ConvertElement(data, size, vt, i, VT_INT, &converted))) out[i] = converted.intVal;
  }
  // Reached after a failed element as well, so the array does not stay locked; out is then filled
  // just up to that element.
  SafeArrayUnaccessData(array);
  return hr;
}

// A utility's exit record on every path: "<utility> Return " and the result.
class UtilityExit {
 public:
  // Keeps a reference to the caller's result, not its value. That is why members below write
  // "return hr = ...": the destructor runs after the assignment and records the final result.
  UtilityExit(const char* utility, const HRESULT& hr) : m_utility(utility), m_hr(hr) {}
  ~UtilityExit() { TAV_RECORD(morlisk::kInformation, m_utility, " Return ", m_hr); }
  UtilityExit(const UtilityExit&) = delete;
  UtilityExit& operator=(const UtilityExit&) = delete;

 private:
  const char* m_utility;
  const HRESULT& m_hr;
};

}  // namespace tav::settings

template <class Owner>
class CSettingManager_Utils {
 public:
  using Manager = CSettingManager<Owner>;

 protected:
  // The caller's label, then the texts: an error record.
  template <class... P>
  static void Failure(const char* label, const P&... parts) {
    TAV_RECORD(morlisk::kError, label, parts...);
  }
  // Hands rc back unchanged, so a caller can record a failure and return it in one statement.
  static HRESULT EngineFailure(const char* label, const char* function, HRESULT rc) {
    TAV_RECORD(morlisk::kError, label, ": function ", function, " failed! RECERR=", rc);
    return rc;
  }

  // The full name of a named operation's target: the object's full name and name joined
  // by ".", or whichever is not empty.
  ATL::CStringA Target(const char* strName) const {
    // An object with the full name "A" asked for "B.C" gives "A.B.C"; asked for the empty name it
    // gives "A", its own node. A manager's full name is empty, so it passes names through and
    // gives "" for the root.
    if (!strName || !*strName) return m_strFullName;
    if (m_strFullName.IsEmpty()) return ATL::CStringA(strName);
    return m_strFullName + "." + strName;
  }

  // The callers in this class pass parent 0 with a full name, so a lookup does not depend on a
  // handle from an earlier call. func serves just as the label of the failure record.
  HRESULT GetHandle(const char* func, HSETTING hNodeParent, const char* strName, HSETTING* handle) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.GetHandle( func=", func, ", hNodeParent=", hNodeParent,
               ", strName=", strName, " )");
    HRESULT hr = kRecSettingGetHandle(hNodeParent, strName, handle, nullptr);
    // Declared after the engine call, yet its record still comes last, because the failure record
    // is written before the destructor runs.
    tav::settings::UtilityExit exit("SettingManager_Utils.GetHandle", hr);
    if (FAILED(hr)) EngineFailure(func, "kRecSettingGetHandle", hr);
    return hr;
  }

  // The handle and type of the target, with the failure records of both.
  HRESULT HandleAndType(const char* strFunc, const char* strName, HSETTING& handle, int& type) {
    HRESULT hr = GetHandle(strFunc, 0, Target(strName), &handle);
    if (SUCCEEDED(hr) && FAILED(hr = kRecSettingGetType(handle, &type))) EngineFailure(strFunc, "kRecSettingGetType", hr);
    return hr;
  }

  // ---------------------------------------------------------------------------
  // Values.

  HRESULT GetValue(const char* strFunc, const char* strName, LONG lIndex, bool bDefault, VARIANT* pvValue) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.GetValue( strFunc=", strFunc, ", strName=", strName,
               ", lIndex=", lIndex, ", bDefault=", bDefault, ", pvValue=", pvValue, ">");
    HRESULT hr = S_OK;
    tav::settings::UtilityExit exit("SettingManager_Utils.GetValue", hr);
    if (!pvValue) {
      Failure(strFunc, ": invalid input pointer");
      return hr = E_POINTER;
    }
    // pvValue must be an initialised VARIANT, since its old content is freed according to its
    // type. A lookup that fails after this leaves it VT_EMPTY.
    VariantClear(pvValue);
    HSETTING handle = 0;
    int type = quenbase::STS_UNDEFINED;
    if (FAILED(hr = HandleAndType(strFunc, strName, handle, type))) return hr;
    // A negative index asks for the whole array: -1 on an array of 3 gives a SAFEARRAY of 3
    // elements. For a scalar setting the index has no effect.
    if (IsArrayType(type) && lIndex < 0) return hr = GetWholeArray(strFunc, handle, type, bDefault, pvValue);
    return hr = GetScalar(strFunc, handle, type, lIndex, bDefault, pvValue);
  }

  // Works in two stages so that an unsuitable value reaches no engine setter: a copy is converted
  // or checked first, then type and index pick one setter.
  HRESULT SetValue(const char* strFunc, const char* strName, LONG lIndex, const VARIANT* pvValue) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.SetValue( strFunc=", strFunc, ", strName=", strName,
               ", lIndex=", lIndex, ", pvValue=", pvValue, ">");
    HRESULT hr = S_OK;
    tav::settings::UtilityExit exit("SettingManager_Utils.SetValue", hr);
    ATL::CComVariant value;
    HSETTING handle = 0;
    int type = quenbase::STS_UNDEFINED;
    LONG count = 0;
    // VariantCopyInd also follows VT_BYREF, so the steps below deal with the value itself.
    hr = pvValue ? VariantCopyInd(&value, pvValue) : E_POINTER;  // the caller's variant stays as it is
    if (SUCCEEDED(hr)) hr = HandleAndType(strFunc, strName, handle, type);
    // Leaves value in the VARIANT type the setters read. count is filled in for a whole array and
    // stays 0 otherwise.
    if (SUCCEEDED(hr)) hr = CheckValue(strFunc, handle, type, lIndex, value, count);
    if (FAILED(hr)) {
      Failure(strFunc, ": type of the Value parameter is invalid!");
      return hr;
    }
    // A group or a reference is no array type either, so it ends in SetScalar's default case,
    // which writes nothing and gives S_OK.
    if (!IsArrayType(type)) return hr = SetScalar(strFunc, handle, type, value);
    if (lIndex >= 0) return hr = SetElement(strFunc, handle, type, lIndex, value);
    return hr = SetWholeArray(strFunc, handle, type, value, count);
  }

  // ---------------------------------------------------------------------------
  // The tree.

  HRESULT ChildCount(const char* strFunc, LONG* Count) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.ChildCount( strFunc=", strFunc, ", Count=", Count, " )");
    if (!Count) {
      Failure(strFunc, "Invalid output pointer");
      return E_POINTER;
    }
    *Count = 0;
    // Child 0 starts the walk and a returned child of 0 ends it: three children take four calls,
    // the last giving 0, and *Count becomes 3.
    HSETTING node = 0, child = 0;
    HRESULT hr = GetHandle("CSettingManager_Utils.ChildCount", 0, m_strFullName, &node);
    while (SUCCEEDED(hr) && SUCCEEDED(hr = kRecSettingGetNextChild(node, child, &child)) && child) ++*Count;
    if (FAILED(hr)) return EngineFailure(strFunc, "kRecSettingGetNextChild", hr);
    TAV_RECORD(morlisk::kValue, "SettingManager_Utils.ChildCount: <Count=", *Count, ">");
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.ChildCount", " Return ", hr);
    return hr;
  }

  // A BSTR selects by name, another type by position after conversion to VT_I4. So the string "2"
  // is looked up as a name, while the number 2 gives the third child.
  HRESULT ChildItem(const char* strFunc, Manager* pUnk, const VARIANT* pvItem, ISettingNode** ppNode) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.ChildItem( strFunc=", strFunc, ", pUnk=", pUnk,
               ", pvItem=", pvItem, ", ppNode=", ppNode, " )");
    HRESULT hr = S_OK;
    tav::settings::UtilityExit exit("SettingManager_Utils.ChildItem", hr);
    ATL::CComVariant item;
    HSETTING node = 0, child = 0;
    if (FAILED(hr = pvItem ? VariantCopyInd(&item, pvItem) : E_INVALIDARG)) return hr;
    if (FAILED(hr = GetHandle("CSettingManager_Utils.ChildItem", 0, m_strFullName, &node))) return hr;
    if (item.vt == VT_BSTR) {
      const ATL::CStringA name = tav::settings::NarrowName(item.bstrVal);
      // An empty name is a node itself; the manager is no node.
      if (name.IsEmpty()) {
        if (m_strFullName.IsEmpty()) {
          Failure(strFunc, ": Item parameter is an empty name!");
          return hr = E_INVALIDARG;
        }
        // Makes a new object for this same node: the full name goes in as the name, with no parent
        // name before it.
        return hr = CreateNode(strFunc, pUnk, "", m_strFullName, m_iSid, ppNode);
      }
      // The lookup refuses a name that does not exist. The handle is then dropped, because the new
      // object finds its node by name.
      if (FAILED(hr = kRecSettingGetHandle(node, name, &child, nullptr)))
        return EngineFailure(strFunc, "kRecSettingGetHandle", hr);
      return hr = CreateNode(strFunc, pUnk, m_strFullName, name, m_iSid, ppNode);
    }
    // An empty VARIANT converts to 0 and so gives the first child; a number too large for 32 bits
    // fails here.
    if (FAILED(hr = item.ChangeType(VT_I4))) return hr;
    if (item.lVal < 0) {
      Failure(strFunc, ": Item parameter is less than 0!");
      return hr = DISP_E_BADINDEX;
    }
    // This call gives the first child, so the loop needs lVal further steps. With 2 children and
    // lVal 2, the second step yields 0 and the position is refused as too great.
    hr = kRecSettingGetNextChild(node, 0, &child);
    for (LONG i = 0; i < item.lVal && SUCCEEDED(hr) && child; ++i) hr = kRecSettingGetNextChild(node, child, &child);
    if (FAILED(hr)) return EngineFailure(strFunc, "kRecSettingGetNextChild", hr);
    if (!child) {
      Failure(strFunc, ": Item parameter is too great!");
      return hr = DISP_E_BADINDEX;
    }
    // The engine's name is used as a full name, hence the empty parent name. It is copied into a
    // CStringA before CreateNode runs.
    LPCSTR fullName = nullptr;
    if (FAILED(hr = kRecSettingGetName(child, &fullName))) return EngineFailure(strFunc, "kRecSettingGetName", hr);
    return hr = CreateNode(strFunc, pUnk, "", ATL::CStringA(fullName), m_iSid, ppNode);
  }

  HRESULT CreateNode(const char* strFunc, Manager* pUnk, const char* strParentName, const char* strName, int iSid,
                     ISettingNode** ppNode) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.CreateNode( strFunc=", strFunc, ", pUnk=", pUnk,
               ", strParentName=", strParentName, ", strName=", strName, ", iSid=", iSid, ", ppNode", ppNode, " )");
    using Node = CSettingNode<Owner>;
    // The tear-off's owner is a manager, even when the parent in the tree is another setting node.
    const HRESULT hr = CTearOffObject<Node>::CreateInstance(pUnk, IID_ISettingNode, reinterpret_cast<void**>(ppNode));
    if (FAILED(hr)) {
      TAV_RECORD(morlisk::kError, "SettingNode.CreateNode: function CreateInstance failed! hr=", hr);
      return hr;
    }
    // Until SetNames runs the object has not been told its node, so this must come before the
    // pointer goes back to the caller. The cast relies on Node deriving from ISettingNode.
    static_cast<Node*>(*ppNode)->SetNames(strParentName, strName, iSid);
    return hr;
  }

  HRESULT GetEnum(const char* strFunc, Manager* pUnk, IUnknown** ppUnk) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.GetEnum( strFunc=", strFunc, ", pUnk=", pUnk,
               ", ppUnk=", ppUnk, " )");
    // A pointer already in *ppUnk is refused, as overwriting it would lose the reference it may
    // hold.
    if (!ppUnk || *ppUnk) {
      Failure(strFunc, ": invalid input pointer");
      TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.GetEnum", " Return ", E_POINTER);
      return E_POINTER;
    }
    HSETTING node = 0;
    // Looked up before the enumerator is made, so a missing node fails without creating one.
    HRESULT hr = GetHandle(strFunc, 0, m_strFullName, &node);
    if (FAILED(hr)) return hr;
    bool made = false;  // the enumerator exists once the list is asked for
    hr = CEnum::NewEnum(ppUnk, [&](CEnum::Items& items) {
      made = true;
      HSETTING child = 0;
      HRESULT walk = S_OK;
      // The condition uses the outer node, the parent's handle; the ISettingNode pointer declared
      // in the body hides that name just inside the body.
      while (SUCCEEDED(walk = kRecSettingGetNextChild(node, child, &child)) && child) {
        LPCSTR fullName = nullptr;
        if (FAILED(walk = kRecSettingGetName(child, &fullName))) return EngineFailure(strFunc, "kRecSettingGetName", walk);
        ISettingNode* node = nullptr;
        if (FAILED(walk = CreateNode("CSettingManager_Utils::GetEnum", pUnk, "", ATL::CStringA(fullName), m_iSid,
                                     &node)))
          return walk;
        ATL::CComVariant entry;
        // The fields are set by hand because assigning the pointer to entry would add a second
        // reference that nothing here releases.
        entry.vt = VT_DISPATCH;
        entry.pdispVal = node;  // the list keeps the node's one reference
        items.push_back(std::move(entry));
      }
      return FAILED(walk) ? EngineFailure(strFunc, "kRecSettingGetNextChild", walk) : S_OK;
    });
    // A failure while listing has written its own record already; this one is for an enumerator
    // that could not be made.
    if (FAILED(hr) && !made)
      TAV_RECORD(morlisk::kError, "CSettingManager_Utils.GetEnum: CreateInstance(CEnum) failed! HRESULT = ", hr);
    return hr;
  }

  HRESULT Save(const char* strFunc, const char* strName, BSTR strFilename, VARIANT_BOOL Full, VARIANT_BOOL Append) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.Save( strFunc=", strFunc, ", strName=", strName,
               ", strFilename=", static_cast<const OLECHAR*>(strFilename), ">");
    HRESULT hr = S_OK;
    tav::settings::UtilityExit exit("SettingManager_Utils.Save", hr);
    HSETTING node = 0;
    // An empty strName saves from the object's own node, which for a manager is the root.
    if (FAILED(hr = GetHandle(strFunc, 0, Target(strName), &node))) return hr;
    // Just VARIANT_TRUE, which is -1, turns a flag on; a caller who passes 1 gets 0 for it.
    hr = kRecSettingSaveW(m_iSid, node, strFilename, Full == VARIANT_TRUE ? 1 : 0, Append == VARIANT_TRUE ? 1 : 0);
    if (FAILED(hr)) EngineFailure(strFunc, "kRecSettingSave", hr);
    return hr;
  }

  HRESULT Delete(const char* strFunc, const char* strName, bool Rec) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.Delete( strFunc=", strFunc, ", strName=", strName,
               ", Rec=", Rec, " )");
    HRESULT hr = S_OK;
    tav::settings::UtilityExit exit("SettingManager_Utils.Delete", hr);
    HSETTING node = 0;
    if (FAILED(hr = GetHandle(strFunc, 0, Target(strName), &node))) return hr;
    // With an empty strName this is the object's own node, and the object's later lookups then
    // fail. Neither call takes a session, so the deletion is not tied to this object's collection.
    hr = Rec ? kRecSettingDeleteSubtree(node) : kRecSettingDelete(node);
    if (FAILED(hr)) EngineFailure(strFunc, Rec ? "kRecSettingDeleteSubtree" : "kRecSettingDelete", hr);
    return hr;
  }

  // ---------------------------------------------------------------------------
  // New settings below the object's node.

  HRESULT AddBasicSetting(const char* strFunc, const char* strName, LONG lFlags, const VARIANT* pvDefault,
                          Manager* pUnk, ISettingNode** ppNode) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.AddBasicSetting( strFunc=", strFunc, ", strName=",
               strName, ", lFlags=", lFlags, ", pvDefault=", pvDefault, ", pUnk=", pUnk, ", ppNode=", ppNode, ">");
    HRESULT hr = S_OK;
    tav::settings::UtilityExit exit("SettingManager_Utils.AddBasicSetting", hr);
    ATL::CComVariant value;
    HSETTING parent = 0, made = 0;
    if (FAILED(hr = pvDefault ? VariantCopyInd(&value, pvDefault) : E_INVALIDARG)) return hr;
    if (FAILED(hr = GetHandle(strFunc, 0, m_strFullName, &parent))) return hr;
    // The default's VARIANT type decides the setting's type: BSTR makes a Unicode string, R4 or R8
    // a double, BOOL a boolean, and the rest an integer if it converts. A VT_I2 of 7 makes an
    // integer setting with default 7.
    if (value.vt == VT_BSTR) {
      hr = kRecSettingCreateUString(&made, parent, strName, lFlags, value.bstrVal ? value.bstrVal : u"");
      if (FAILED(hr)) return EngineFailure(strFunc, "kRecSettingCreateUString", hr);
    } else if (value.vt == VT_R4 || value.vt == VT_R8) {
      const double real = value.vt == VT_R4 ? value.fltVal : value.dblVal;
      if (FAILED(hr = kRecSettingCreateDouble(&made, parent, strName, lFlags, real)))
        return EngineFailure(strFunc, "kRecSettingCreateDouble", hr);
    } else {
      const bool boolean = value.vt == VT_BOOL;
      const int initial = boolean ? (value.boolVal == VARIANT_TRUE ? 1 : 0) : 0;
      // Converted before the engine is called, so a default that cannot become an integer creates
      // nothing.
      if (!boolean && FAILED(hr = value.ChangeType(VT_INT))) return hr;
      hr = kRecSettingCreateInt(&made, boolean ? quenbase::STS_BOOL : quenbase::STS_INT, parent, strName, lFlags,
                                boolean ? initial : value.intVal, nullptr);
      if (FAILED(hr)) return EngineFailure(strFunc, "kRecSettingCreateInt", hr);
    }
    // strName is relative to the object's node, which is why the object's full name is passed as
    // the parent name.
    return hr = CreateNode(strFunc, pUnk, m_strFullName, strName, m_iSid, ppNode);
  }

  HRESULT AddArraySetting(const char* strFunc, const char* strName, LONG lFlags, const VARIANT* pvDefault,
                          Manager* pUnk, ISettingNode** ppNode) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.AddArraySetting( strFunc=", strFunc, ", strName=",
               strName, ", lFlags=", lFlags, ", pvDefault=", pvDefault, ", pUnk=", pUnk, ", ppNode=", ppNode, ">");
    HRESULT hr = S_OK;
    tav::settings::UtilityExit exit("SettingManager_Utils.AddArraySetting", hr);
    // The array is read in place, without a copy, and stays the caller's.
    SAFEARRAY* array = pvDefault ? tav::settings::ArrayOf(*pvDefault) : nullptr;
    // An empty array is refused as a default. n becomes the setting's length, and CheckValue later
    // accepts a whole array just of the length the engine reports.
    const LONG n = tav::settings::VectorCount(array, 1);
    if (n < 0) {
      Failure(strFunc, ": the input array is invalid!");
      return hr = E_INVALIDARG;
    }
    HSETTING parent = 0, made = 0;
    if (FAILED(hr = GetHandle(strFunc, 0, m_strFullName, &parent))) return hr;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(hr = SafeArrayGetVartype(array, &vt))) return hr;
    // Copied one by one because VT_R4 elements take 4 bytes while the engine is given doubles.
    if (vt == VT_R8 || vt == VT_R4) {
      std::unique_ptr<double[]> elements(new (std::nothrow) double[static_cast<size_t>(n)]);
      if (!elements) {
        Failure(strFunc, ": Allocation failed");
        return hr = E_OUTOFMEMORY;
      }
      void* data = nullptr;
      if (FAILED(hr = SafeArrayAccessData(array, &data))) return hr;
      for (LONG i = 0; i < n; ++i)
        elements[i] = vt == VT_R8 ? static_cast<const double*>(data)[i] : static_cast<const float*>(data)[i];
      SafeArrayUnaccessData(array);
      if (FAILED(hr = kRecSettingCreateDoubleArray(&made, parent, strName, n, lFlags, elements.get())))
        return EngineFailure(strFunc, "kRecSettingCreateDoubleArray", hr);
      return hr = CreateNode(strFunc, pUnk, m_strFullName, strName, m_iSid, ppNode);
    }
    // Arrays of VARIANTs, strings, dates, currency or decimals end here.
    if (!IsIntegerElement(vt) && vt != VT_BOOL) {
      Failure(strFunc, ": type of the DefaultValue parameter is invalid!");
      return hr = E_INVALIDARG;
    }
    std::unique_ptr<int[]> elements(new (std::nothrow) int[static_cast<size_t>(n)]);
    if (!elements) {
      Failure(strFunc, ": Allocation failed");
      return hr = E_OUTOFMEMORY;
    }
    // True is -1 in a VT_BOOL element, and IntElements would keep it as -1, so booleans take their
    // own path to 0 and 1.
    if (vt == VT_BOOL) hr = BoolElements(array, n, elements.get());
    else hr = tav::settings::IntElements(array, n, elements.get());
    if (FAILED(hr)) return hr;
    hr = kRecSettingCreateIntArray(&made, vt == VT_BOOL ? quenbase::STS_ARRAY_BOOL : quenbase::STS_ARRAY_INT, parent, strName, n, lFlags,
                                   elements.get(), nullptr);
    if (FAILED(hr)) return EngineFailure(strFunc, "kRecSettingCreateIntArray", hr);
    return hr = CreateNode(strFunc, pUnk, m_strFullName, strName, m_iSid, ppNode);
  }

  HRESULT AddEnumSetting(const char* strFunc, const char* strName, LONG lFlags, LONG lDefault,
                         const VARIANT* pvEnumValues, const VARIANT* pvEnumNames, Manager* pUnk,
                         ISettingNode** ppNode) {
    TAV_RECORD(morlisk::kInformation, "SettingManager_Utils.AddEnumSetting( strFunc=", strFunc, ", strName=", strName,
               ", lFlags=", lFlags, ", lDefault=", lDefault, ", pvEnumValues=", pvEnumValues,
               ", pvEnumNames=", pvEnumNames, ", pUnk=", pUnk, ", ppNode=", ppNode, ">");
    HRESULT hr = S_OK;
    tav::settings::UtilityExit exit("SettingManager_Utils.AddEnumSetting", hr);
    // VT_BYREF is masked out, so an array of BSTRs by reference passes. An array of VARIANTs
    // holding strings does not, because the elements are read below directly as BSTRs.
    SAFEARRAY* names = pvEnumNames && (pvEnumNames->vt & ~VT_BYREF) == (VT_ARRAY | VT_BSTR)
                           ? tav::settings::ArrayOf(*pvEnumNames) : nullptr;
    const LONG nameCount = tav::settings::VectorCount(names, 1);
    if (nameCount < 0) {
      Failure(strFunc, ": type of the EnumNames parameter is invalid!");
      return hr = E_INVALIDARG;
    }
    // VT_TYPEMASK drops the array and by-reference flags and leaves the element type. A plain
    // VT_I4 gets past this test, but ArrayOf then gives null and the count becomes -1.
    SAFEARRAY* values = pvEnumValues && IsIntegerElement(pvEnumValues->vt & VT_TYPEMASK)
                            ? tav::settings::ArrayOf(*pvEnumValues) : nullptr;
    const LONG valueCount = tav::settings::VectorCount(values, 1);
    if (valueCount < 0) {
      Failure(strFunc, ": type of the EnumValues parameter is invalid!");
      return hr = E_INVALIDARG;
    }
    if (valueCount != nameCount) {
      Failure(strFunc, ": number of items in EnumValues and EnumNames parameters are different! ", valueCount,
              " doesn't equal to ", nameCount);
      return hr = E_INVALIDARG;
    }
    HSETTING parent = 0, made = 0;
    if (FAILED(hr = GetHandle(strFunc, 0, m_strFullName, &parent))) return hr;
    std::unique_ptr<int[]> numbers(new (std::nothrow) int[static_cast<size_t>(valueCount)]);
    std::unique_ptr<ATL::CStringA[]> texts(new (std::nothrow) ATL::CStringA[static_cast<size_t>(valueCount)]);
    // One entry more than there are values, for the closing entry with a null name: 3 values make
    // 4 entries.
    std::unique_ptr<STSENUM[]> table(new (std::nothrow) STSENUM[static_cast<size_t>(valueCount) + 1]);
    if (!numbers || !texts || !table) return hr = E_OUTOFMEMORY;
    // Done before the names are locked, so a value that does not fit can return without an unlock.
    if (FAILED(hr = tav::settings::IntElements(values, valueCount, numbers.get()))) return hr;
    BSTR* nameData = nullptr;
    if (FAILED(hr = SafeArrayAccessData(names, reinterpret_cast<void**>(&nameData)))) return hr;
    for (LONG i = 0; i < valueCount; ++i) {
      texts[i] = tav::settings::NarrowName(nameData[i]);  // a null name is the empty name
      // The table points into the buffers of texts, so texts has its full size from the start and
      // must outlive the engine call.
      table[i] = STSENUM{texts[i].GetString(), numbers[i]};
    }
    SafeArrayUnaccessData(names);
    table[valueCount] = STSENUM{nullptr, 0};
    hr = kRecSettingCreateInt(&made, quenbase::STS_ENUM, parent, strName, lFlags, lDefault, table.get());
    if (FAILED(hr)) return EngineFailure(strFunc, "kRecSettingCreateInt", hr);
    return hr = CreateNode(strFunc, pUnk, m_strFullName, strName, m_iSid, ppNode);
  }

  ATL::CStringA m_strName;
  // Lookups start from this name; empty means the root.
  ATL::CStringA m_strFullName;
  // Goes to the engine calls that deal with current values. A manager sets it in FinalConstruct,
  // and a clone replaces it with the collection made for it.
  int m_iSid = 0;

 private:
  // Relies on the numeric order of the engine's type codes. STS_SET falls inside the range, so a
  // set goes through the integer array calls.
  static bool IsArrayType(int type) { return type >= quenbase::STS_ARRAY_INT && type <= quenbase::STS_SET; }
  static bool IsIntegerElement(VARTYPE vt) {
    switch (vt) {
      case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
      case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: return true;
      default: return false;
    }
  }
  // The VARIANT type of a setting type's elements (of the setting itself for a scalar).
  static VARTYPE ElementType(int type) {
    // The default covers enums, integers, integer arrays and sets. Codes without a value would
    // land there too, which is why GetScalar and CheckValue test HasValue first.
    switch (type) {
      case quenbase::STS_DOUBLE: case quenbase::STS_ARRAY_DOUBLE: return VT_R8;
      case quenbase::STS_BOOL: case quenbase::STS_ARRAY_BOOL: return VT_BOOL;
      case quenbase::STS_STRING: case quenbase::STS_USTRING: return VT_BSTR;
      default: return VT_INT;
    }
  }
  // Another range test on the order of the type codes. A code outside it reads as VT_EMPTY and
  // ignores writes.
  static bool HasValue(int type) { return type >= quenbase::STS_ENUM && type <= quenbase::STS_SET; }
  // Maps a nonzero engine value to VARIANT_TRUE, which is -1 and not 1.
  static VARIANT_BOOL Bool(int value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

  static HRESULT BoolElements(SAFEARRAY* array, LONG count, int* out) {
    VARIANT_BOOL* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    if (FAILED(hr)) return hr;
    // Stricter than Bool in the other direction: -1 gives 1, while another nonzero value such as 1
    // gives 0.
    for (LONG i = 0; i < count; ++i) out[i] = data[i] == VARIANT_TRUE ? 1 : 0;
    SafeArrayUnaccessData(array);
    return S_OK;
  }

  // A scalar setting, or one element of an array (lIndex >= 0).
  HRESULT GetScalar(const char* strFunc, HSETTING handle, int type, LONG lIndex, bool bDefault, VARIANT* out) {
    if (!HasValue(type)) return S_OK;  // a group or a reference: VT_EMPTY
    HRESULT hr = S_OK;
    const char* function = nullptr;
    // The type is set before the engine is asked, with a null or zero value put beside it, so a
    // failed read still leaves a VARIANT that can be cleared.
    out->vt = ElementType(type);
    if (type == quenbase::STS_STRING || type == quenbase::STS_USTRING) {
      out->bstrVal = nullptr;
      // STS_STRING text is UTF-8, unlike setting names, which use the thread's code page;
      // STS_USTRING needs no conversion. Both are copied into a new BSTR that the caller must
      // free.
      if (type == quenbase::STS_STRING) {
        LPCSTR text = nullptr;
        hr = bDefault ? kRecSettingGetStringDefault(handle, &text) : kRecSettingGetString(m_iSid, handle, &text);
        function = bDefault ? "kRecSettingGetStringDefault" : "kRecSettingGetString";
        if (SUCCEEDED(hr)) out->bstrVal = tav::settings::NewBstr(text, CP_UTF8);
      } else {
        LPCWSTR text = nullptr;
        hr = bDefault ? kRecSettingGetUStringDefault(handle, &text) : kRecSettingGetUString(m_iSid, handle, &text);
        function = bDefault ? "kRecSettingGetUStringDefault" : "kRecSettingGetUString";
        if (SUCCEEDED(hr) && text) out->bstrVal = SysAllocString(text);
      }
    } else if (out->vt == VT_R8) {
      out->dblVal = 0;
      // An array type arrives here with an index of 0 or more, since GetValue sends negative ones
      // to GetWholeArray.
      if (IsArrayType(type)) {
        hr = bDefault ? kRecSettingGetDoubleArrayDefaultAt(handle, lIndex, &out->dblVal)
                      : kRecSettingGetDoubleArrayAt(m_iSid, handle, lIndex, &out->dblVal);
        function = bDefault ? "kRecSettingGetDoubleArrayDefaultAt" : "kRecSettingGetDoubleArrayAt";
      } else {
        hr = bDefault ? kRecSettingGetDoubleDefault(handle, &out->dblVal)
                      : kRecSettingGetDouble(m_iSid, handle, &out->dblVal);
        function = bDefault ? "kRecSettingGetDoubleDefault" : "kRecSettingGetDouble";
      }
    } else {
      int value = 0;
      if (IsArrayType(type)) {
        hr = bDefault ? kRecSettingGetIntArrayDefaultAt(handle, lIndex, &value)
                      : kRecSettingGetIntArrayAt(m_iSid, handle, lIndex, &value);
        function = bDefault ? "kRecSettingGetIntArrayDefaultAt" : "kRecSettingGetIntArrayAt";
      } else {
        hr = bDefault ? kRecSettingGetIntDefault(handle, &value) : kRecSettingGetInt(m_iSid, handle, &value);
        function = bDefault ? "kRecSettingGetIntDefault" : "kRecSettingGetInt";
      }
      if (out->vt == VT_BOOL) out->boolVal = SUCCEEDED(hr) ? Bool(value) : VARIANT_FALSE;
      else out->intVal = value;
    }
    // function was set beside each call, so the record names the one that failed.
    return FAILED(hr) ? EngineFailure(strFunc, function, hr) : hr;
  }

  HRESULT GetWholeArray(const char* strFunc, HSETTING handle, int type, bool bDefault, VARIANT* out) {
    int n = 0;
    // The length belongs to the setting and not to a session, so the same n serves for current and
    // default values.
    HRESULT hr = kRecSettingGetSizeOfArray(handle, &n);
    if (FAILED(hr)) return EngineFailure(strFunc, "kRecSettingGetSizeOfArray", hr);
    const VARTYPE vt = ElementType(type);
    // These receive pointers from the engine; the elements are copied below and the pointers are
    // not freed here.
    const int* ints = nullptr;
    const double* doubles = nullptr;
    if (vt == VT_R8) {
      hr = bDefault ? kRecSettingGetDoubleArrayDefault(handle, &doubles)
                    : kRecSettingGetDoubleArray(m_iSid, handle, &doubles);
      if (FAILED(hr))
        return EngineFailure(strFunc, bDefault ? "kRecSettingGetDoubleArrayDefault" : "kRecSettingGetDoubleArray", hr);
    } else {
      hr = bDefault ? kRecSettingGetIntArrayDefault(handle, &ints) : kRecSettingGetIntArray(m_iSid, handle, &ints);
      if (FAILED(hr))
        return EngineFailure(strFunc, bDefault ? "kRecSettingGetIntArrayDefault" : "kRecSettingGetIntArray", hr);
    }
    // n elements from lower bound 0, so an n of 3 gives indexes 0 to 2.
    SAFEARRAYBOUND bound{static_cast<ULONG>(n), 0};
    SAFEARRAY* array = SafeArrayCreate(vt, 1, &bound);
    void* data = nullptr;
    if (!array || FAILED(SafeArrayAccessData(array, &data))) {
      if (array) SafeArrayDestroy(array);
      Failure(strFunc, ": SafeArrayCreate failed!");
      return E_OUTOFMEMORY;
    }
    // Copied one by one because a boolean takes 4 bytes in the engine's int array but 2 as a
    // VARIANT_BOOL.
    for (int i = 0; i < n; ++i) {
      if (vt == VT_R8) static_cast<double*>(data)[i] = doubles[i];
      else if (vt == VT_BOOL) static_cast<VARIANT_BOOL*>(data)[i] = Bool(ints[i]);
      else static_cast<int*>(data)[i] = ints[i];
    }
    SafeArrayUnaccessData(array);
    // out takes over the array, which the caller must clear. The type is set last, so a failure
    // above leaves the VT_EMPTY that GetValue put there.
    out->parray = array;
    out->vt = VT_ARRAY | vt;
    return hr;
  }

  // Stage 1 of SetValue: the value converted in place, or a whole array's shape checked
  // (count receives its element count).
  HRESULT CheckValue(const char* strFunc, HSETTING handle, int type, LONG lIndex, ATL::CComVariant& value,
                     LONG& count) {
    if (!HasValue(type)) return S_OK;
    // A scalar and a single element follow one rule: for an integer setting the string "12"
    // becomes 12, and "x" fails with the conversion's result.
    if (!IsArrayType(type) || lIndex >= 0) return value.ChangeType(ElementType(type));
    int n = 0;
    HRESULT hr = kRecSettingGetSizeOfArray(handle, &n);
    if (FAILED(hr)) return EngineFailure(strFunc, "kRecSettingGetSizeOfArray", hr);
    // A value that is no one-dimensional array counts as -1 and so cannot match n. For a setting
    // of 4 elements an array of 3 gives E_INVALIDARG; an empty array fits a setting of length 0.
    count = tav::settings::VectorCount(tav::settings::ArrayOf(value), 0);
    return count == n ? S_OK : E_INVALIDARG;
  }

  HRESULT SetScalar(const char* strFunc, HSETTING handle, int type, const ATL::CComVariant& value) {
    HRESULT hr = S_OK;
    // CheckValue has already converted value to the type ElementType gives for this code, so each
    // case can read its own union member without a test.
    switch (type) {
      case quenbase::STS_ENUM: case quenbase::STS_INT:
        if (FAILED(hr = kRecSettingSetInt(m_iSid, handle, value.intVal))) EngineFailure(strFunc, "kRecSettingSetInt", hr);
        break;
      case quenbase::STS_BOOL:
        if (FAILED(hr = kRecSettingSetInt(m_iSid, handle, value.boolVal == VARIANT_TRUE ? 1 : 0)))
          EngineFailure(strFunc, "kRecSettingSetInt", hr);
        break;
      case quenbase::STS_DOUBLE:
        if (FAILED(hr = kRecSettingSetDouble(m_iSid, handle, value.dblVal)))
          EngineFailure(strFunc, "kRecSettingSetDouble", hr);
        break;
      case quenbase::STS_STRING: {
        // text owns the UTF-8 buffer and must live until the engine call returns; the braces of
        // the case give it that scope. A null BSTR is stored as an empty string.
        const ATL::CW2A text(value.bstrVal, CP_UTF8);
        const LPCSTR utf8 = text;
        if (FAILED(hr = kRecSettingSetString(m_iSid, handle, utf8 ? utf8 : "")))
          EngineFailure(strFunc, "kRecSettingSetString", hr);
        break;
      }
      case quenbase::STS_USTRING:
        if (FAILED(hr = kRecSettingSetUString(m_iSid, handle, value.bstrVal ? value.bstrVal : u"")))
          EngineFailure(strFunc, "kRecSettingSetUString", hr);
        break;
      default: break;  // a group or a reference: nothing to write
    }
    return hr;
  }

  HRESULT SetElement(const char* strFunc, HSETTING handle, int type, LONG lIndex, const ATL::CComVariant& value) {
    HRESULT hr = S_OK;
    if (type == quenbase::STS_ARRAY_DOUBLE) {
      if (FAILED(hr = kRecSettingSetDoubleArrayAt(m_iSid, handle, lIndex, value.dblVal)))
        EngineFailure(strFunc, "kRecSettingSetDoubleArrayAt", hr);
      return hr;
    }
    // The member read must match what CheckValue converted to: boolVal for booleans, intVal for
    // integers and sets.
    const int element = type == quenbase::STS_ARRAY_BOOL ? (value.boolVal == VARIANT_TRUE ? 1 : 0) : value.intVal;
    if (FAILED(hr = kRecSettingSetIntArrayAt(m_iSid, handle, lIndex, element)))
      EngineFailure(strFunc, "kRecSettingSetIntArrayAt", hr);
    return hr;
  }

  // Every element converted to the setting's element type before anything reaches the
  // engine.
  HRESULT SetWholeArray(const char* strFunc, HSETTING handle, int type, const ATL::CComVariant& value, LONG n) {
    // Not null at this point, because CheckValue has accepted the array and its length.
    SAFEARRAY* array = tav::settings::ArrayOf(value);
    VARTYPE vt = VT_EMPTY;
    HRESULT hr = SafeArrayGetVartype(array, &vt);
    if (FAILED(hr)) {
      Failure(strFunc, ": SafeArrayGetVartype failed! hr=", hr);
      return hr;
    }
    const bool real = type == quenbase::STS_ARRAY_DOUBLE;
    const VARTYPE target = ElementType(type);
    // One of the two buffers is made, by element type, and the test below catches a failed
    // allocation of either. The extra element keeps the block from being empty when n is 0.
    std::unique_ptr<double[]> doubles(real ? new (std::nothrow) double[static_cast<size_t>(n) + 1] : nullptr);
    std::unique_ptr<int[]> ints(real ? nullptr : new (std::nothrow) int[static_cast<size_t>(n) + 1]);
    if (!doubles && !ints) {
      Failure(strFunc, ": creating a temporary array failed!");
      return E_OUTOFMEMORY;
    }
    void* data = nullptr;
    if (FAILED(hr = SafeArrayAccessData(array, &data))) return hr;
    const UINT size = SafeArrayGetElemsize(array);
    ATL::CComVariant converted;
    for (LONG i = 0; i < n && SUCCEEDED(hr); ++i) {
      // Integers for a double setting convert, so 3 becomes 3.0, but an array of VARIANTs stops
      // here with DISP_E_BADVARTYPE.
      if (FAILED(hr = tav::settings::ConvertElement(data, size, vt, i, target, &converted))) break;
      if (real) doubles[i] = converted.dblVal;
      else ints[i] = target == VT_BOOL ? (converted.boolVal == VARIANT_TRUE ? 1 : 0) : converted.intVal;
    }
    // The break above leads here too, so the array is unlocked before the result is tested.
    SafeArrayUnaccessData(array);
    if (FAILED(hr)) {
      Failure(strFunc, ": value of an item in the Value parameter is invalid!");
      return hr;
    }
    // Neither setter is told a length, so the buffer must hold as many elements as the setting
    // has; the comparison in CheckValue ensures that.
    hr = real ? kRecSettingSetDoubleArray(m_iSid, handle, doubles.get()) : kRecSettingSetIntArray(m_iSid, handle, ints.get());
    if (FAILED(hr)) EngineFailure(strFunc, real ? "kRecSettingSetDoubleArray" : "kRecSettingSetIntArray", hr);
    return hr;
  }
};
