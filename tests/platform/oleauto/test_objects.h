// Small COM objects the OLE Automation tests hand to the functions under test.
#pragma once

#include <atomic>
#include <cstring>

#include "platform.h"

namespace oleauto_test {

// An IDispatch whose default property (DISPID_VALUE, property get) answers a copy of value.
class CountedDispatch final : public IDispatch {
 public:
  // Zero-initialised, so the type is VT_EMPTY until a test stores something. Whatever is stored
  // here belongs to the object, and the destructor clears it.
  VARIANT value{};
  // Starts at 1 for the test's own reference, so a balanced test ends by finding 1 here again.
  std::atomic<ULONG> refs{1};

  // If value holds this very object, clearing it here would call Release on an object already
  // being destroyed, so a test that sets up such a loop clears value first.
  ~CountedDispatch() { VariantClear(&value); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = this;
      // The pointer handed out carries its own reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Reaching zero destroys nothing, so refs can still be read after the last Release.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on the test's stack
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    // The flag test looks at one bit, so a call that combines DISPATCH_METHOD with
    // DISPATCH_PROPERTYGET is answered too. Arguments are refused, since value is not indexed.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params == nullptr || params->cArgs != 0)
      return DISP_E_MEMBERNOTFOUND;
    // VariantCopy clears its destination first, so result must already be an initialised VARIANT.
    // Its failure code becomes the answer of Invoke.
    return VariantCopy(result, &value);
  }
};

// A record that owns a string and a nested array of strings.
struct Person {
  BSTR name;
  SAFEARRAY* nicknames;
  LONG age;
};

// IRecordInfo for Person: clear and copy are deep.
class PersonRecordInfo final : public IRecordInfo {
 public:
  std::atomic<ULONG> refs{1};
  // Counts every RecordClear, including one a test makes itself, so check it before cleaning up a
  // local record.
  std::atomic<int> clears{0};
  std::atomic<int> sizes{0};     // GetSize calls
  // Set a failure code here to make GetSize fail; the caller's size is then left unwritten.
  HRESULT sizeAnswer = S_OK;     // what GetSize answers

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IRecordInfo) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on the test's stack

  STDMETHODIMP RecordInit(PVOID pv) override {
    std::memset(pv, 0, sizeof(Person));
    return S_OK;
  }
  STDMETHODIMP RecordClear(PVOID pv) override {
    auto* p = static_cast<Person*>(pv);
    SysFreeString(p->name);
    HRESULT hr = SafeArrayDestroy(p->nicknames);
    // Leaves null pointers behind, which both free calls above accept, so a record that was
    // cleared can be cleared again.
    std::memset(p, 0, sizeof *p);
    ++clears;
    return hr;
  }
  STDMETHODIMP RecordCopy(PVOID from, PVOID to) override {
    const auto* src = static_cast<const Person*>(from);
    auto* dst = static_cast<Person*>(to);
    dst->age = src->age;
    // A null name stays null, because SysAllocString answers null for null.
    dst->name = SysAllocString(src->name);
    // Copying a VT_BSTR array duplicates each string in it, so the two records share no memory.
    return SafeArrayCopy(src->nicknames, &dst->nicknames);
  }
  STDMETHODIMP GetGuid(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetSize(ULONG* size) override {
    // Counted before the failure check, so refused calls show up in sizes as well.
    ++sizes;
    if (FAILED(sizeAnswer)) return sizeAnswer;
    *size = sizeof(Person);
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetField(PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetFieldNoCopy(PVOID, LPCOLESTR, VARIANT*, PVOID*) override { return E_NOTIMPL; }
  STDMETHODIMP PutField(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP PutFieldNoCopy(ULONG, PVOID, LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetFieldNames(ULONG*, BSTR*) override { return E_NOTIMPL; }
  // Identity decides: a second PersonRecordInfo does not match, although it describes the same
  // struct.
  STDMETHODIMP_(BOOL) IsMatchingType(IRecordInfo* other) override { return other == this; }
  // Hands out no memory. A VariantCopy of a record that succeeds in the tests must therefore have
  // got its memory by another way than this method or RecordCreateCopy.
  STDMETHODIMP_(PVOID) RecordCreate() override { return nullptr; }
  STDMETHODIMP RecordCreateCopy(PVOID, PVOID*) override { return E_NOTIMPL; }
  STDMETHODIMP RecordDestroy(PVOID) override { return E_NOTIMPL; }
};

// A one-dimensional BSTR array holding the given strings.
inline SAFEARRAY* MakeStrings(std::initializer_list<const char16_t*> texts) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  LONG i = 0;
  for (const char16_t* t : texts) {
    BSTR s = SysAllocString(t);
    // The array stores its own copy of the string, which is why s is freed in every round.
    SafeArrayPutElement(psa, &i, s);
    SysFreeString(s);
    ++i;
  }
  return psa;
}

}  // namespace oleauto_test
