// The object the typelib tests call: IWidget2 implemented by hand, with IDispatch answered
// through the type information of the test library (as a dual object does).
#pragma once

#include <atomic>
#include <string>

#include "WidgetLib.h"
#include "platform.h"

// Both bases derive from IUnknown, and the single set of QueryInterface, AddRef and Release below
// overrides it for both, so a reference taken through either interface counts on the same object.
class Widget final : public IWidget2, public ISupportErrorInfo {
 public:
  // `info` is the dispatch type information that IDispatch delegates to.
  explicit Widget(ITypeInfo* info);

  // Whether ISupportErrorInfo answers S_OK for the widget's interfaces.
  bool supportsErrorInfo = true;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  STDMETHODIMP get_Name(BSTR* value) override;
  STDMETHODIMP put_Name(BSTR value) override;
  STDMETHODIMP get_Count(LONG* value) override;
  STDMETHODIMP put_Count(LONG value) override;
  STDMETHODIMP get_Colour(COLOUR* value) override;
  STDMETHODIMP put_Colour(COLOUR value) override;
  STDMETHODIMP Add(LONG a, LONG b, COLOUR c, LONG* sum) override;
  // `extra` may be left out by a late-bound caller; the implementation recognises the marker for a
  // missing argument.
  STDMETHODIMP Describe(BSTR prefix, VARIANT extra, BSTR suffix, BSTR* text) override;
  STDMETHODIMP Scale(POINT2 p, DOUBLE factor, POINT2* result) override;
  STDMETHODIMP Move(POINT2* p, LONG dx, LONG dy) override;
  STDMETHODIMP MakeItems(LONG count, SAFEARRAY** items) override;
  // Both parameters are read and then replaced, so `b` must hold a valid or null BSTR on entry.
  STDMETHODIMP Swap(LONG* a, BSTR* b) override;
  STDMETHODIMP Attach(IWidget* other, LONG* otherCount) override;
  STDMETHODIMP Fail(LONG code) override;
  STDMETHODIMP get_Item(LONG index, VARIANT* value) override;
  STDMETHODIMP put_Item(LONG index, VARIANT value) override;
  STDMETHODIMP Sum3(LONG a, LONG b, LONG c, LONG* result) override;
  STDMETHODIMP Mix(MIXED m, FLOAT f, SHORT s, VARIANT_BOOL flag, LONGLONG big, DOUBLE* result) override;
  STDMETHODIMP Self(IWidget** self) override;
  STDMETHODIMP Words(SAFEARRAY* words, LONG* letters) override;
  STDMETHODIMP Extra(LONG* value) override;
  STDMETHODIMP Label(LONG n, BSTR* text, IUnknown** owner) override;
  STDMETHODIMP Blend(SHORT s, DOUBLE d, BYTE u, FLOAT f, VARIANT_BOOL flag, LONGLONG big, DOUBLE* result) override;
  STDMETHODIMP Spill(CHAR a, SHORT b, LONG c, LONGLONG d, BYTE e, USHORT f, ULONG g, LONGLONG* result) override;

  // Depends on the public switch above, so a test can make the object deny its error information.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // Private, so that only Release can destroy the object; a widget on the stack or a direct delete
  // does not compile.
  ~Widget();

  // Starts at one: the creator already holds a reference and must release it.
  std::atomic<ULONG> refs_{1};
  // A counted reference, held from constructor to destructor.
  ITypeInfo* info_;
  // Owned here; null until the first put_Name, which get_Name reports as an empty string.
  BSTR name_ = nullptr;
  // Never negative, because put_Count refuses such values.
  LONG count_ = 0;
  COLOUR colour_ = COLOUR_RED;
  // Initialised in the constructor and cleared in the destructor. The accessors repeat the bound
  // of 4 as a number, so a new size has to be changed there too.
  VARIANT items_[4];
};
