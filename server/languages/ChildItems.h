// Items of the language collections: each Item, Add and enumeration makes new tear-off
// children of the collection, set up before they are handed out.
#pragma once

#include <utility>

#include "../core/Enum.h"
#include "../core/FuncTrace.h"
#include "../core/TearOffObject.h"

namespace tav::languages {

// A new Item child of collection, answered as interface I in *out, after setup(item).
template <class Item, class I, class Collection, class Setup>
HRESULT MakeChild(Collection* collection, I** out, Setup&& setup) {
  HRESULT hr = CTearOffObject<Item>::CreateInstance(collection, IidOf<I>(), reinterpret_cast<void**>(out));
  if (FAILED(hr)) return hr;
  setup(*static_cast<Item*>(*out));
  return S_OK;
}

// Appends a child to an enumeration's items (the item's one reference passes to it).
inline void AppendChild(CEnum::Items& items, IDispatch* child) {
  VARIANT item;
  item.vt = VT_DISPATCH;
  item.pdispVal = child;
  items.emplace_back().Attach(&item);
}

// The _NewEnum of a collection for the calling method (trace): a null or filled *NewEnum is
// an invalid parameter (E_POINTER); else the enumerator of the items build gives (see
// CEnum::NewEnum), with the record failure and the result when it cannot be made (no record
// for a null failure).
template <class Build>
HRESULT NewChildEnum(const CFuncTrace& _tavTrace, IUnknown** NewEnum, Build&& build,
                     const char* failure = ": CreateInstance(CEnum) failed! HRESULT = ") {
  if (!NewEnum || *NewEnum) {
    TAV_INVALID_PARAMETER();
    return E_POINTER;
  }
  const HRESULT hr = CEnum::NewEnum(NewEnum, build);
  if (FAILED(hr) && failure) TAV_ERROR(failure, hr);
  return hr;
}

}  // namespace tav::languages
