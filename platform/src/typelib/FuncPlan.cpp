/*
 * Turns a call described by DISPPARAMS into a direct call through an object's vtable. The
 * constructor classifies the parameters of a FUNCDESC once and prepares the call; Invoke then maps
 * arguments to parameters, binds each to a Slot, makes the call and turns what comes back into a
 * result or an error. Where types match, a bound value points straight into the caller's variants,
 * which must therefore stay in place until the call returns; converted copies live in the slot's
 * temp and are cleared afterwards. A signature that cannot be passed leaves the plan uncallable,
 * and Invoke then answers DISP_E_BADVARTYPE before looking at the arguments.
 */
#include "FuncPlan.h"

#include <cstring>
#include <memory>

#include "RecordInfo.h"
#include "tav/oleauto.h"
#include "tav/win32.h"

namespace tav::typelib {

namespace {

// Marks a parameter without an argument in the source array; real entries are rgvarg indexes,
// which start at 0.
constexpr int kOmitted = -1;
constexpr size_t kInlineParams = 16;

bool IsMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

// VariantClear, without the call for the empty variants most calls leave behind.
void ClearUnlessEmpty(VARIANT& v) {
  if (v.vt != VT_EMPTY) VariantClear(&v);
}

// Where the value of a VARIANT of this shape lies.
void* DataOf(VARIANT& v, const Shape& s) {
  // A VARIANT parameter takes the variant as a whole, not the value inside it.
  if (s.kind == ShapeKind::kVariant) return &v;
  if (s.kind == ShapeKind::kRecord) return v.pvRecord;
  // The members of the union share one address, so this serves a LONG, a double or a BSTR alike.
  return &v.llVal;
}

// Makes `v` (empty) hold a zero value of the shape, to be written through DataOf.
HRESULT PrepareStorage(const Shape& s, VARIANT& v) {
  if (s.kind == ShapeKind::kVariant) return S_OK;
  if (s.kind == ShapeKind::kRecord) {
    v.pvRecord = s.record->RecordCreate();
    if (v.pvRecord == nullptr) return E_OUTOFMEMORY;
    v.pRecInfo = s.record;
    // VariantClear releases pRecInfo along with the record, so the variant needs a reference of
    // its own.
    s.record->AddRef();
  } else {
    // Clears all eight bytes, so that a narrower value or a pointer reads as zero too.
    v.llVal = 0;
  }
  // Set last: when RecordCreate fails, the variant is still VT_EMPTY and clearing it later does
  // nothing.
  v.vt = s.vt;
  return S_OK;
}

// The value a VARIANT holds, references removed (shallow, nothing owned): a reference to
// a variant is followed once, then a reference to an array, interface or record.
VARIANT Unref(const VARIANT& in) {
  VARIANT out;
  VariantInit(&out);
  const VARIANT* pv = &in;
  if (in.vt == (VT_BYREF | VT_VARIANT)) {
    // A null reference, or a variant reference that leads to another one, gives VT_EMPTY.
    if (in.pvarVal == nullptr || in.pvarVal->vt == (VT_BYREF | VT_VARIANT)) return out;
    pv = in.pvarVal;
  }
  const VARIANT& v = *pv;
  // A record by reference holds pvRecord and pRecInfo just as a plain one does, so dropping the
  // flag is enough and nothing is dereferenced.
  if (v.vt == (VT_BYREF | VT_RECORD)) {
    out = v;
    out.vt = VT_RECORD;
  } else if ((v.vt & VT_BYREF) && v.byref != nullptr &&
             ((v.vt & VT_ARRAY) || v.vt == (VT_BYREF | VT_UNKNOWN) || v.vt == (VT_BYREF | VT_DISPATCH))) {
    out.vt = v.vt & ~VT_BYREF;
    // byref is the address of a variable that holds the pointer; reading it once turns
    // VT_BYREF|VT_DISPATCH into VT_DISPATCH with the pointer itself.
    out.byref = *static_cast<void**>(v.byref);
  } else if (!(v.vt & VT_BYREF)) {
    out = v;
  }
  return out;
}

bool SameRecord(const Shape& s, const VARIANT& v) {
  return v.vt == VT_RECORD && v.pvRecord != nullptr && v.pRecInfo != nullptr && s.record->IsMatchingType(v.pRecInfo);
}

// A copy of `src` converted to the shape (interfaces are queried, arrays copied).
HRESULT Coerce(const Shape& s, const VARIANT& src, VARIANT& out) {
  // `out` must come in empty, since the interface and array cases overwrite it without clearing.
  // What it receives is owned by it and is freed by VariantClear.
  switch (s.kind) {
    case ShapeKind::kScalar:
    case ShapeKind::kBstr:
      return VariantChangeType(&out, &src, 0, s.vt);
    case ShapeKind::kVariant:
      return VariantCopyInd(&out, &src);
    case ShapeKind::kInterface: {
      const VARIANT v = Unref(src);
      // An empty variant becomes a null interface pointer of the wanted type.
      if (v.vt == VT_EMPTY) return PrepareStorage(s, out);
      if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
      void* q = nullptr;
      // A null pointer skips the query and stays null. On success the queried reference passes to
      // `out`.
      if (v.punkVal != nullptr && FAILED(v.punkVal->QueryInterface(*s.iid, &q))) return DISP_E_TYPEMISMATCH;
      out.vt = s.vt;
      out.punkVal = static_cast<IUnknown*>(q);
      return S_OK;
    }
    case ShapeKind::kArray: {
      const VARIANT v = Unref(src);
      if (v.vt == VT_EMPTY) return PrepareStorage(s, out);
      if (v.vt != s.vt) return DISP_E_TYPEMISMATCH;
      out.vt = s.vt;
      return v.parray == nullptr ? S_OK : SafeArrayCopy(v.parray, &out.parray);
    }
    case ShapeKind::kRecord: {
      const VARIANT v = Unref(src);
      if (!SameRecord(s, v)) return DISP_E_TYPEMISMATCH;
      return VariantCopy(&out, &v);
    }
    default:
      return DISP_E_BADVARTYPE;
  }
}

// A failing result: with error information of an object that supports it for the
// interface, DISP_E_EXCEPTION and the information in *excepInfo; else the result itself.
HRESULT Failure(void* instance, const IID& iid, HRESULT hr, EXCEPINFO* excepInfo) {
  // A caller that passes no EXCEPINFO gets the plain failure code, and the thread's error object
  // is left where it is.
  if (excepInfo == nullptr) return hr;
  auto* object = static_cast<IUnknown*>(instance);
  ISupportErrorInfo* support = nullptr;
  if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) || support == nullptr)
    return hr;
  // The object has to vouch for the interface first; otherwise the thread's error object might
  // stem from some earlier, unrelated call.
  const bool supported = support->InterfaceSupportsErrorInfo(iid) == S_OK;
  support->Release();
  IErrorInfo* info = nullptr;
  if (!supported || GetErrorInfo(0, &info) != S_OK || info == nullptr) return hr;
  // The structure may arrive uninitialised, so every field is zeroed before the getters fill some
  // of them.
  std::memset(excepInfo, 0, sizeof *excepInfo);
  info->GetSource(&excepInfo->bstrSource);
  info->GetDescription(&excepInfo->bstrDescription);
  info->GetHelpFile(&excepInfo->bstrHelpFile);
  info->GetHelpContext(&excepInfo->dwHelpContext);
  excepInfo->scode = hr;
  info->Release();
  return DISP_E_EXCEPTION;
}

}  // namespace

// Per-parameter state of one call: the value or pointer handed to libffi, and whatever
// this call owns (converted values, queried interfaces, temporary records).
struct FuncPlan::Slot {
  // Owned by the call and cleared by Invoke once the function has returned; VT_EMPTY when the
  // argument was borrowed.
  VARIANT temp;
  // Room for a pointer argument, needed because `value` has to be the address of the argument and
  // not the argument itself.
  void* pointer;
  void* value;
};

// oVft is a byte offset into the vtable: with 8-byte pointers, 56 gives slot 7.
FuncPlan::FuncPlan(const TypeLib& lib, const FUNCDESC& desc) : invkind_(desc.invkind), slot_(desc.oVft / sizeof(void*)) {
  argTypes_.push_back(&ffi_type_pointer);  // the interface pointer
  for (SHORT i = 0; i < desc.cParams; ++i) {
    const ELEMDESC& e = desc.lprgelemdescParam[i];
    Param p;
    p.flags = e.paramdesc.wParamFlags;
    p.shape = ShapeOf(lib, e.tdesc);
    // One pointer level is peeled off, so that a BSTR* is kept as the BSTR shape with byPointer
    // set. If a pointer or void is left beneath it, the call is refused, except for a void* that
    // is not [out].
    if (p.shape.kind == ShapeKind::kPointer && p.shape.pointee != nullptr) {
      p.byPointer = true;
      p.shape = ShapeOf(lib, *p.shape.pointee);
      if (p.shape.kind == ShapeKind::kPointer || p.shape.kind == ShapeKind::kVoid) {
        if (p.shape.kind == ShapeKind::kVoid && !(p.flags & PARAMFLAG_FOUT)) {
          p.byPointer = false;  // void*: passed as a raw pointer
          p.shape.kind = ShapeKind::kPointer;
        } else {
          callable_ = false;
        }
      }
    }
    if (p.shape.vt == VT_DECIMAL || p.shape.kind == ShapeKind::kUnsupported || p.shape.kind == ShapeKind::kVoid)
      callable_ = false;
    if ((p.flags & PARAMFLAG_FHASDEFAULT) && e.paramdesc.pparamdescex != nullptr)
      p.defaultValue = &e.paramdesc.pparamdescex->varDefaultValue;
    ffi_type* t = p.byPointer ? &ffi_type_pointer : FfiTypeOf(p.shape);
    if (t == nullptr) {
      callable_ = false;
      // The placeholder keeps argTypes_[i + 1] in step with params_[i] even though the plan can no
      // longer be called.
      t = &ffi_type_pointer;
    }
    argTypes_.push_back(t);
    // The return value and the locale are filled in by Invoke, so they stay out of supplied_. With
    // parameters (a, lcid, b, retval) supplied_ is {0, 2}, and the second positional argument goes
    // to parameter 2.
    if ((p.flags & PARAMFLAG_FRETVAL) && p.byPointer) retval_ = i;
    else if (p.flags & PARAMFLAG_FLCID) lcid_ = i;
    else supplied_.push_back(i);
    params_.push_back(p);
  }
  const TYPEDESC& r = desc.elemdescFunc.tdesc;
  returnsHresult_ = r.vt == VT_HRESULT;
  // An HRESULT comes back as a 32-bit integer; Invoke reads it as the status of the call and not
  // as a result.
  ret_ = returnsHresult_ ? Shape{ShapeKind::kScalar, VT_I4} : ShapeOf(lib, r);
  // Records and VARIANTs returned by value are not supported and make the plan uncallable.
  ffi_type* rt = ret_.kind == ShapeKind::kRecord || ret_.kind == ShapeKind::kVariant ? nullptr : FfiTypeOf(ret_);
  if (rt == nullptr) {
    callable_ = false;
    rt = &ffi_type_void;
  }
  // libffi keeps the pointer to the type array instead of copying it, so argTypes_ must not grow
  // or move after this.
  if (ffi_prep_cif(&cif_, FFI_DEFAULT_ABI, static_cast<unsigned>(argTypes_.size()), rt, argTypes_.data()) != FFI_OK)
    callable_ = false;
  registerCall_ = RegisterCall(argTypes_, rt);
}

// Writes into source[p] the rgvarg index of the argument for parameter p. The caller has set every
// entry to kOmitted, which is how a parameter named twice, or both named and positional, is
// noticed.
HRESULT FuncPlan::MapArguments(const DISPPARAMS& dp, int* source, UINT* argErr) const {
  const UINT count = dp.cArgs;
  const UINT named = dp.cNamedArgs;
  if ((count > 0 && dp.rgvarg == nullptr) || named > count || (named > 0 && dp.rgdispidNamedArgs == nullptr))
    return E_INVALIDARG;
  if (count > supplied_.size()) return DISP_E_BADPARAMCOUNT;
  const bool put = invkind_ & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF);
  for (UINT i = 0; i < named; ++i) {
    const DISPID id = dp.rgdispidNamedArgs[i];
    int p = -1;
    // The new value of a property put belongs to the last supplied parameter; any before it are
    // indexes.
    if (id == DISPID_PROPERTYPUT && put && !supplied_.empty()) {
      p = supplied_.back();
    } else if (id >= 0 && static_cast<size_t>(id) < params_.size() && static_cast<int>(id) != retval_ &&
               static_cast<int>(id) != lcid_) {
      p = id;
    }
    // Refuses an unknown id, the return value, the locale, and a parameter that is already taken.
    if (p < 0 || source[p] != kOmitted) {
      if (argErr) *argErr = i;
      return DISP_E_PARAMNOTFOUND;
    }
    source[p] = static_cast<int>(i);
  }
  // Positional arguments lie behind the named ones in reverse order. With cArgs 3 and none named,
  // parameter 0 takes rgvarg[2] and parameter 2 takes rgvarg[0].
  for (UINT k = 0; k < count - named; ++k) {
    const int p = supplied_[k];
    if (source[p] != kOmitted) {
      if (argErr) *argErr = count - 1 - k;
      return DISP_E_PARAMNOTFOUND;
    }
    source[p] = static_cast<int>(count - 1 - k);
  }
  // Whatever is still unfilled must be optional or have a default; Bind supplies the value for
  // those.
  for (int p : supplied_) {
    if (source[p] == kOmitted && !(params_[p].flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)))
      return named > 0 ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
  }
  return S_OK;
}

HRESULT FuncPlan::Bind(const Param& p, VARIANT* arg, Slot& slot) const {
  // An argument explicitly passed as missing is treated like one left out, but just for parameters
  // that may be omitted.
  if (arg != nullptr && IsMissing(*arg) && (p.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT))) arg = nullptr;
  return p.byPointer ? BindPointer(p, arg, slot) : BindValue(p, arg, slot);
}

HRESULT FuncPlan::BindValue(const Param& p, VARIANT* arg, Slot& slot) const {
  const Shape& s = p.shape;
  // Stands in for an omitted argument without a default. Its VT_EMPTY matches no parameter type,
  // so it is converted or read as null and slot.value does not end up pointing at this local.
  VARIANT empty{};
  if (arg == nullptr) {
    if (s.kind == ShapeKind::kVariant) {
      if (p.defaultValue != nullptr) {
        // Copied, not borrowed, because the callee gets the VARIANT itself and the default must
        // survive for later calls.
        slot.value = &slot.temp;
        return VariantCopy(&slot.temp, p.defaultValue);
      }
      slot.temp.vt = VT_ERROR;
      slot.temp.scode = DISP_E_PARAMNOTFOUND;
      slot.value = &slot.temp;
      return S_OK;
    }
    if (s.kind == ShapeKind::kRecord) {
      HRESULT hr = PrepareStorage(s, slot.temp);
      slot.value = slot.temp.pvRecord;
      return hr;
    }
    arg = p.defaultValue != nullptr ? const_cast<VARIANT*>(p.defaultValue) : &empty;
  }
  switch (s.kind) {
    case ShapeKind::kVariant:
      // A reference to a variant is followed one level, so the callee sees the variant behind it.
      slot.value = arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal != nullptr ? arg->pvarVal : arg;
      return S_OK;
    case ShapeKind::kScalar:
    case ShapeKind::kBstr:
      // Same type: the argument is read in place, with no conversion and nothing to free. A
      // VT_BYREF of that type is read through its pointer just below.
      if (arg->vt == s.vt) {
        slot.value = &arg->llVal;
        return S_OK;
      }
      if (arg->vt == (VT_BYREF | s.vt) && arg->byref != nullptr) {
        slot.value = arg->byref;
        return S_OK;
      }
      slot.value = &slot.temp.llVal;
      return VariantChangeType(&slot.temp, arg, 0, s.vt);
    case ShapeKind::kInterface: {
      const VARIANT v = Unref(*arg);
      slot.value = &slot.pointer;
      if (v.vt == VT_EMPTY || ((v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) && v.punkVal == nullptr)) {
        slot.pointer = nullptr;
        return S_OK;
      }
      // These need no QueryInterface: any interface pointer serves as IUnknown, and VT_DISPATCH
      // already holds an IDispatch. The pointer is borrowed without AddRef, as the caller's
      // argument keeps it alive during the call.
      if ((v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) &&
          (*s.iid == IID_IUnknown || (*s.iid == IID_IDispatch && v.vt == VT_DISPATCH))) {
        slot.pointer = v.punkVal;
        return S_OK;
      }
      // The queried reference is owned by temp; on failure temp is still zeroed and the pointer is
      // null.
      HRESULT hr = Coerce(s, v, slot.temp);
      slot.pointer = slot.temp.punkVal;
      return hr;
    }
    case ShapeKind::kArray: {
      const VARIANT v = Unref(*arg);
      slot.value = &slot.pointer;
      // The array is lent to the callee, not copied, and its element type must match exactly.
      if (v.vt == VT_EMPTY) slot.pointer = nullptr;
      else if (v.vt == s.vt) slot.pointer = v.parray;
      else return DISP_E_TYPEMISMATCH;
      return S_OK;
    }
    case ShapeKind::kRecord: {
      const VARIANT v = Unref(*arg);
      if (!SameRecord(s, v)) return DISP_E_TYPEMISMATCH;
      // A record passed by value needs the address of its bytes, which is pvRecord itself.
      slot.value = v.pvRecord;
      return S_OK;
    }
    case ShapeKind::kPointer:
      slot.value = &slot.pointer;
      if (arg->vt & VT_BYREF) slot.pointer = arg->byref;
      else if (arg->vt == VT_EMPTY) slot.pointer = nullptr;
      else if (arg->vt == VT_I8 || arg->vt == VT_UI8) slot.pointer = reinterpret_cast<void*>(arg->llVal);
      else return DISP_E_TYPEMISMATCH;
      return S_OK;
    default:
      return DISP_E_BADVARTYPE;
  }
}

HRESULT FuncPlan::BindPointer(const Param& p, VARIANT* arg, Slot& slot) const {
  const Shape& s = p.shape;
  slot.value = &slot.pointer;
  HRESULT hr = S_OK;
  if (arg == nullptr) {  // an omitted optional: a temporary, its output dropped
    hr = p.defaultValue != nullptr ? Coerce(s, *p.defaultValue, slot.temp) : PrepareStorage(s, slot.temp);
    slot.pointer = DataOf(slot.temp, s);
    return hr;
  }
  const VARTYPE vt = arg->vt;
  if (s.kind == ShapeKind::kVariant) {
    slot.pointer = vt == (VT_BYREF | VT_VARIANT) ? arg->pvarVal : arg;
    return slot.pointer == nullptr ? DISP_E_TYPEMISMATCH : S_OK;
  }
  if (s.kind == ShapeKind::kRecord && (vt & ~VT_BYREF) == VT_RECORD) {
    // A shallow copy with the reference flag dropped, so that SameRecord accepts both forms; it
    // owns nothing and is not cleared.
    VARIANT v = *arg;
    v.vt = VT_RECORD;
    if (!SameRecord(s, v)) return DISP_E_TYPEMISMATCH;
    slot.pointer = v.pvRecord;
    return S_OK;
  }
  // For a LONG* parameter this is VT_BYREF|VT_I4: the callee writes directly into the caller's
  // variable.
  const bool exact = vt == (VT_BYREF | s.vt) && s.kind != ShapeKind::kRecord;
  const bool anyInterface = s.kind == ShapeKind::kInterface &&
                            (vt == (VT_BYREF | VT_UNKNOWN) || (vt == (VT_BYREF | VT_DISPATCH) && s.vt == VT_DISPATCH));
  if (exact || anyInterface) {  // the caller's own variable
    slot.pointer = arg->byref;
    return slot.pointer == nullptr ? DISP_E_TYPEMISMATCH : S_OK;
  }
  if (vt == (VT_BYREF | VT_VARIANT)) {  // the caller's variant receives the value
    VARIANT* target = arg->pvarVal;
    if (target == nullptr) return DISP_E_TYPEMISMATCH;
    // A matching record already in the caller's variant is filled in place instead of being
    // replaced.
    if (s.kind == ShapeKind::kRecord && SameRecord(s, *target)) {
      slot.pointer = target->pvRecord;
      return S_OK;
    }
    if ((p.flags & PARAMFLAG_FIN) && target->vt != VT_EMPTY) {
      VARIANT converted;
      VariantInit(&converted);
      // Converted into a separate variant first, so that a failed conversion leaves the caller's
      // value as it was.
      hr = Coerce(s, *target, converted);
      if (FAILED(hr)) return hr;
      VariantClear(target);
      *target = converted;
    } else {
      // PrepareStorage expects an empty variant, and the old content would leak otherwise.
      VariantClear(target);
      hr = PrepareStorage(s, *target);
    }
    slot.pointer = DataOf(*target, s);
    return hr;
  }
  // A plain value for a pointer parameter: a converted temporary the callee may change.
  // A pure [out] parameter is overwritten without being freed, so it starts empty.
  const bool pureOut = (p.flags & PARAMFLAG_FOUT) && !(p.flags & PARAMFLAG_FIN);
  hr = pureOut ? PrepareStorage(s, slot.temp) : Coerce(s, *arg, slot.temp);
  slot.pointer = DataOf(slot.temp, s);
  return hr;
}

// Expects at least sizeof(ffi_arg) readable bytes at `value`; Invoke's 16-byte buffer meets that.
void FuncPlan::StoreReturn(const void* value, VARIANT* out) const {
  if (out == nullptr || ret_.kind == ShapeKind::kVoid) return;
  const auto* raw = static_cast<const uint8_t*>(value);
  // libffi widens integer returns narrower than a register to ffi_arg, so these are read whole and
  // cut back: a SHORT of -5 arrives widened and the cast gives -5 again. Floating-point and 8-byte
  // values are copied as they lie.
  ffi_arg widened;
  std::memcpy(&widened, raw, sizeof widened);
  out->vt = ret_.vt;
  switch (ret_.kind) {
    case ShapeKind::kScalar:
      switch (ret_.vt) {
        case VT_R4: std::memcpy(&out->fltVal, raw, sizeof(float)); break;
        case VT_R8: case VT_DATE: std::memcpy(&out->dblVal, raw, sizeof(double)); break;
        case VT_I8: case VT_UI8: case VT_CY: std::memcpy(&out->llVal, raw, sizeof(LONGLONG)); break;
        case VT_I1: out->cVal = static_cast<CHAR>(widened); break;
        case VT_UI1: out->bVal = static_cast<BYTE>(widened); break;
        case VT_I2: case VT_BOOL: out->iVal = static_cast<SHORT>(widened); break;
        case VT_UI2: out->uiVal = static_cast<USHORT>(widened); break;
        default: out->ulVal = static_cast<ULONG>(widened); break;
      }
      break;
    default:
      // What remains is pointer-sized: a BSTR, interface, array or raw pointer, whose ownership
      // passes to `out`.
      std::memcpy(&out->byref, raw, sizeof(void*));
      break;
  }
}

HRESULT FuncPlan::Invoke(void* instance, const IID& iid, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                         UINT* argErr) const {
  if (!callable_) return DISP_E_BADVARTYPE;
  const size_t n = params_.size();
  // Calls with up to 16 parameters need no heap allocation here. The value array has one entry
  // more, for the interface pointer.
  int sourceInline[kInlineParams];
  Slot slotsInline[kInlineParams];
  void* valuesInline[kInlineParams + 1];
  std::unique_ptr<int[]> sourceHeap;
  std::unique_ptr<Slot[]> slotsHeap;
  std::unique_ptr<void*[]> valuesHeap;
  int* source = sourceInline;
  Slot* slots = slotsInline;
  void** values = valuesInline;
  if (n > kInlineParams) {
    sourceHeap.reset(new int[n]);
    slotsHeap.reset(new Slot[n]);
    valuesHeap.reset(new void*[n + 1]);
    source = sourceHeap.get();
    slots = slotsHeap.get();
    values = valuesHeap.get();
  }
  for (size_t i = 0; i < n; ++i) {
    source[i] = kOmitted;
    // Empties each slot before anything can fail, so that clearSlots may run over all of them even
    // when binding stopped halfway.
    slots[i] = Slot{};
  }
  // Reset without VariantClear: the result is pure output, and whatever it held before is not
  // freed.
  if (result != nullptr) *result = VARIANT{};
  // Receives the return value when the caller wants none, so that the callee still has a place to
  // write and the value can be freed.
  VARIANT localResult{};
  VARIANT* resultStorage = result != nullptr ? result : &localResult;

  auto clearSlots = [&] {
    for (size_t i = 0; i < n; ++i) ClearUnlessEmpty(slots[i].temp);
  };

  HRESULT hr = MapArguments(*params, source, argErr);
  for (size_t i = 0; SUCCEEDED(hr) && i < n; ++i) {
    const Param& p = params_[i];
    if (static_cast<int>(i) == retval_) {
      hr = PrepareStorage(p.shape, *resultStorage);
      // The callee gets a pointer into the result variant and writes its [retval] straight there.
      slots[i].pointer = DataOf(*resultStorage, p.shape);
      slots[i].value = &slots[i].pointer;
    } else if (static_cast<int>(i) == lcid_) {
      slots[i].temp.vt = VT_I4;
      slots[i].temp.lVal = static_cast<LONG>(GetThreadLocale());
      slots[i].value = &slots[i].temp.lVal;
    } else {
      VARIANT* arg = source[i] == kOmitted ? nullptr : &params->rgvarg[source[i]];
      hr = Bind(p, arg, slots[i]);
      // An omitted argument has no index in rgvarg, so argErr is left alone for it.
      if (FAILED(hr) && argErr != nullptr && source[i] != kOmitted) *argErr = static_cast<UINT>(source[i]);
    }
    values[i + 1] = slots[i].value;
  }
  if (FAILED(hr)) {
    clearSlots();
    VariantClear(resultStorage);
    return hr;
  }

  // The call takes the address of each argument, hence the address of a variable holding the
  // interface pointer.
  void* self = instance;
  values[0] = &self;
  // The first pointer-sized field of a COM object is the address of its vtable.
  void* const* vtable = *static_cast<void* const* const*>(instance);
  alignas(16) uint8_t returned[16] = {};
  if (registerCall_.Usable())
    registerCall_.Call(vtable[slot_], values, returned);
  else
    ffi_call(const_cast<ffi_cif*>(&cif_), FFI_FN(vtable[slot_]), returned, values);
  // Not before the call, because the callee may be reading converted strings, queried interfaces
  // and temporary records. This also drops the output written to temporaries.
  clearSlots();

  if (returnsHresult_) {
    ffi_sarg code;
    // The code was returned widened; the cast below keeps its low 32 bits.
    std::memcpy(&code, returned, sizeof code);
    hr = static_cast<HRESULT>(code);
    if (FAILED(hr)) {
      // Done before the error is reported, so the caller gets an empty result along with a
      // failure.
      VariantClear(resultStorage);
      return Failure(instance, iid, hr, excepInfo);
    }
  } else {
    StoreReturn(returned, resultStorage);
  }
  ClearUnlessEmpty(localResult);
  // Success codes such as S_FALSE are not passed on.
  return S_OK;
}

}  // namespace tav::typelib
