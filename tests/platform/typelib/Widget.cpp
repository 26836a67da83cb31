/*
 * Implements by hand the COM object that the typelib tests call, with methods simple enough that a
 * result shows how the arguments arrived. Late-bound calls enter through GetIDsOfNames and Invoke,
 * which pass the type information in info_ on to the Disp helpers; DispInvoke then calls the typed
 * methods on the IWidget2 pointer. The properties share name_, count_, colour_ and items_, which
 * live until the last Release deletes the object. Strings, arrays and interface pointers handed
 * out belong to the caller.
 */
#include "Widget.h"

#include <string>

namespace {

// The length is passed along, so embedded nulls survive. Whoever receives the result must free it.
BSTR Bstr(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// A null BSTR counts as an empty string, so callers need no check of their own.
std::u16string Text(BSTR b) { return b == nullptr ? std::u16string() : std::u16string(b, SysStringLen(b)); }

}  // namespace

Widget::Widget(ITypeInfo* info) : info_(info) {
  // Keeps the type information alive as long as the widget; the destructor gives this reference
  // back.
  info_->AddRef();
  // VariantCopy clears its destination first, so the items must be valid, empty VARIANTs before
  // the first put_Item.
  for (VARIANT& v : items_) VariantInit(&v);
}

Widget::~Widget() {
  for (VARIANT& v : items_) VariantClear(&v);
  SysFreeString(name_);
  info_->Release();
}

STDMETHODIMP Widget::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // These four ids all yield the same pointer, which keeps the object's IUnknown identity the same
  // whichever interface is asked. ISupportErrorInfo is a second base with its own table, so it
  // needs its own cast.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWidget || riid == IID_IWidget2) {
    *ppv = static_cast<IWidget2*>(this);
  } else if (riid == IID_ISupportErrorInfo) {
    *ppv = static_cast<ISupportErrorInfo*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) Widget::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) Widget::Release() {
  // The count is kept in a local because refs_ no longer exists after the delete.
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP Widget::GetTypeInfoCount(UINT* pctinfo) {
  *pctinfo = 1;
  return S_OK;
}

STDMETHODIMP Widget::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  *ppTInfo = info_;
  info_->AddRef();
  return S_OK;
}

STDMETHODIMP Widget::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  return DispGetIDsOfNames(info_, rgszNames, cNames, rgDispId);
}

STDMETHODIMP Widget::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                            VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  // The object is passed untyped, so the pointer must be the one whose function table info_
  // describes; the cast makes sure of that.
  return DispInvoke(static_cast<IWidget2*>(this), info_, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                    puArgErr);
}

// Hands out a copy for the caller to free. A name that was never set comes back as an empty
// string, not as null.
STDMETHODIMP Widget::get_Name(BSTR* value) {
  *value = Bstr(Text(name_));
  return S_OK;
}

STDMETHODIMP Widget::put_Name(BSTR value) {
  SysFreeString(name_);
  // The argument stays the caller's, so a copy is stored.
  name_ = Bstr(Text(value));
  return S_OK;
}

STDMETHODIMP Widget::get_Count(LONG* value) {
  *value = count_;
  return S_OK;
}

STDMETHODIMP Widget::put_Count(LONG value) {
  // A refused value leaves the old count in place.
  if (value < 0) return E_INVALIDARG;
  count_ = value;
  return S_OK;
}

STDMETHODIMP Widget::get_Colour(COLOUR* value) {
  *value = colour_;
  return S_OK;
}

STDMETHODIMP Widget::put_Colour(COLOUR value) {
  colour_ = value;
  return S_OK;
}

STDMETHODIMP Widget::Add(LONG a, LONG b, COLOUR c, LONG* sum) {
  *sum = a + b + c;
  return S_OK;
}

STDMETHODIMP Widget::Describe(BSTR prefix, VARIANT extra, BSTR suffix, BSTR* text) {
  std::u16string middle = u"<none>";
  if (!(extra.vt == VT_ERROR && extra.scode == DISP_E_PARAMNOTFOUND)) {
    VARIANT s;
    VariantInit(&s);
    if (FAILED(VariantChangeType(&s, &extra, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
    middle = Text(s.bstrVal);
    VariantClear(&s);
  }
  *text = Bstr(Text(prefix) + middle + Text(suffix));
  return S_OK;
}

STDMETHODIMP Widget::Scale(POINT2 p, DOUBLE factor, POINT2* result) {
  // The cast cuts towards zero: 3 and -3 scaled by 0.5 give 1 and -1.
  result->x = static_cast<LONG>(p.x * factor);
  result->y = static_cast<LONG>(p.y * factor);
  return S_OK;
}

STDMETHODIMP Widget::Move(POINT2* p, LONG dx, LONG dy) {
  p->x += dx;
  p->y += dy;
  return S_OK;
}

STDMETHODIMP Widget::MakeItems(LONG count, SAFEARRAY** items) {
  ITypeLib* lib = nullptr;
  ITypeInfo* itemType = nullptr;
  IRecordInfo* record = nullptr;
  // info_ describes an interface, so the record type is reached through the library that contains
  // it.
  info_->GetContainingTypeLib(&lib, nullptr);
  lib->GetTypeInfoOfGuid(tav::MakeGuid("C3CE5D6F-740C-4DF4-A524-B28659EA4998"), &itemType);
  lib->Release();
  HRESULT hr = GetRecordInfoFromTypeInfo(itemType, &record);
  itemType->Release();
  if (FAILED(hr)) return hr;
  *items = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(count), record);
  // The array keeps a reference to the record information itself, so this one can go.
  record->Release();
  ITEM* data = nullptr;
  SafeArrayAccessData(*items, reinterpret_cast<void**>(&data));
  for (LONG i = 0; i < count; ++i) {
    // New elements start out zeroed, so fields are assigned with nothing to free. Item 2 becomes
    // "item 2" with the value 20, three tags, a false flag, the point {2, -2} and the weight 1.0.
    ITEM& item = data[i];
    item.Name = Bstr(u"item " + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    item.Value.vt = VT_I4;
    item.Value.lVal = i * 10;
    item.Tags = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(i + 1));
    BSTR* tags = nullptr;
    SafeArrayAccessData(item.Tags, reinterpret_cast<void**>(&tags));
    for (LONG t = 0; t <= i; ++t) tags[t] = Bstr(u"tag");
    SafeArrayUnaccessData(item.Tags);
    item.Flag = i % 2 ? VARIANT_TRUE : VARIANT_FALSE;
    item.Where = {i, -i};
    item.Owner = static_cast<IWidget2*>(this);
    // One reference for each item, because destroying the array releases every Owner.
    AddRef();
    item.Weight = i * 0.5;
  }
  SafeArrayUnaccessData(*items);
  return S_OK;
}

STDMETHODIMP Widget::Swap(LONG* a, BSTR* b) {
  *a *= 2;
  // The text is copied before the incoming string is freed. This parameter goes both ways, so the
  // old string must be freed here: "ab" is replaced by "[ab]".
  const std::u16string old = Text(*b);
  SysFreeString(*b);
  *b = Bstr(u"[" + old + u"]");
  return S_OK;
}

STDMETHODIMP Widget::Attach(IWidget* other, LONG* otherCount) {
  if (other == nullptr) return E_POINTER;
  return other->get_Count(otherCount);
}

STDMETHODIMP Widget::Fail(LONG code) {
  ICreateErrorInfo* create = nullptr;
  CreateErrorInfo(&create);
  create->SetGUID(IID_IWidget);
  create->SetSource(const_cast<LPOLESTR>(u"Widget"));
  create->SetDescription(const_cast<LPOLESTR>(u"it failed"));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  // The error object is attached to the calling thread, which keeps its own reference, so both
  // local ones are released. It has to be in place before the failure code is returned.
  SetErrorInfo(0, info);
  info->Release();
  create->Release();
  return code;
}

STDMETHODIMP Widget::get_Item(LONG index, VARIANT* value) {
  if (index < 0 || index >= 4) return DISP_E_BADINDEX;
  // The caller's VARIANT may hold anything on entry. VariantCopy would try to clear it, so it is
  // made empty first.
  VariantInit(value);
  return VariantCopy(value, &items_[index]);
}

STDMETHODIMP Widget::put_Item(LONG index, VARIANT value) {
  if (index < 0 || index >= 4) return DISP_E_BADINDEX;
  // The stored item is always valid, so VariantCopy may free what it held before.
  return VariantCopy(&items_[index], &value);
}

STDMETHODIMP Widget::Sum3(LONG a, LONG b, LONG c, LONG* result) {
  *result = a + b + c;
  return S_OK;
}

STDMETHODIMP Widget::Mix(MIXED m, FLOAT f, SHORT s, VARIANT_BOOL flag, LONGLONG big, DOUBLE* result) {
  *result = m.f + m.d + f + s + (flag == VARIANT_TRUE ? 1000 : 0) + static_cast<double>(big);
  return S_OK;
}

// Each argument has its own weight, so a swapped or misread one shows in the total: 1, 2, 3, 4,
// true and 0 give 1 + 20 + 300 + 4000 + 10000 = 14321.
STDMETHODIMP Widget::Blend(SHORT s, DOUBLE d, BYTE u, FLOAT f, VARIANT_BOOL flag, LONGLONG big, DOUBLE* result) {
  *result = s + d * 10 + u * 100.0 + f * 1000 + (flag == VARIANT_TRUE ? 1e4 : 0) + static_cast<double>(big);
  return S_OK;
}

// With the object and result pointers this makes nine integer arguments, more than the six that
// the System V x86-64 convention passes in registers, so the rest travel on the stack. The LL
// factors keep the products in 64 bits.
STDMETHODIMP Widget::Spill(CHAR a, SHORT b, LONG c, LONGLONG d, BYTE e, USHORT f, ULONG g, LONGLONG* result) {
  *result = a + b * 10LL + c * 100LL + d + e * 1000LL + f * 100000LL + static_cast<LONGLONG>(g) * 10000000LL;
  return S_OK;
}

STDMETHODIMP Widget::Self(IWidget** self) {
  *self = this;
  // The caller receives a reference of its own and must release it.
  AddRef();
  return S_OK;
}

STDMETHODIMP Widget::Words(SAFEARRAY* words, LONG* letters) {
  *letters = 0;
  // A null array counts as one without words. A null string inside an array adds nothing either;
  // "ab" and "cde" give 5.
  if (words == nullptr) return S_OK;
  BSTR* data = nullptr;
  SafeArrayAccessData(words, reinterpret_cast<void**>(&data));
  for (ULONG i = 0; i < words->rgsabound[0].cElements; ++i) *letters += static_cast<LONG>(SysStringLen(data[i]));
  SafeArrayUnaccessData(words);
  return S_OK;
}

STDMETHODIMP Widget::Extra(LONG* value) {
  *value = 42;
  return S_OK;
}

// Pure [out] parameters: whatever they held on entry is overwritten, never freed.
STDMETHODIMP Widget::Label(LONG n, BSTR* text, IUnknown** owner) {
  *text = Bstr(u"label " + std::u16string(1, static_cast<char16_t>(u'0' + n % 10)));
  *owner = static_cast<IWidget2*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP Widget::InterfaceSupportsErrorInfo(REFIID riid) {
  // The && part is evaluated before the ?:, so S_OK needs both the switch and one of the two
  // interfaces.
  return supportsErrorInfo && (riid == IID_IWidget || riid == IID_IWidget2) ? S_OK : S_FALSE;
}
