// Creators: the functions that class factories and interface maps make objects with.
#pragma once

#include "atl/atlobject.h"

ATL_BEGIN_NAMESPACE

// Makes a T1 (a shell such as CComObject<X> or CComAggObject<X>) with argument pv and
// returns its interface riid. Allocation failure or an exception in a constructor gives
// E_OUTOFMEMORY; a failing FinalConstruct or query destroys the half-made object and
// returns the failure. *ppv is null on every failure.
template <class T1>
class CComCreator {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T1* p = _AtlNewObject<T1>(pv);
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(pv);
    HRESULT hr = _AtlFinishConstruct(p);
    if (SUCCEEDED(hr)) hr = p->_InternalQueryInterface(riid, ppv);
    if (FAILED(hr)) delete p;
    return hr;
  }
};

// T1 without an outer unknown (pv null), T2 with one.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    return pv ? T2::CreateInstance(pv, riid, ppv) : T1::CreateInstance(pv, riid, ppv);
  }
};

// Always fails with hr.
template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return hr;
  }
};

ATL_END_NAMESPACE

// How a class is made by its class factory: with or without an outer unknown.
#define DECLARE_AGGREGATABLE(x)                                                                 \
 public:                                                                                        \
  typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>, ATL::CComCreator<ATL::CComAggObject<x>>> \
      _CreatorClass;
#define DECLARE_NOT_AGGREGATABLE(x)                                                           \
 public:                                                                                      \
  typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>,                             \
                            ATL::CComFailCreator<CLASS_E_NOAGGREGATION>>                      \
      _CreatorClass;
#define DECLARE_ONLY_AGGREGATABLE(x)                                                                        \
 public:                                                                                                    \
  typedef ATL::CComCreator2<ATL::CComFailCreator<E_FAIL>, ATL::CComCreator<ATL::CComAggObject<x>>> \
      _CreatorClass;
#define DECLARE_POLY_AGGREGATABLE(x) \
 public:                             \
  typedef ATL::CComCreator<ATL::CComPolyObject<x>> _CreatorClass;
