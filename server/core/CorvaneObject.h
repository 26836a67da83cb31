// A new value or map of the hub's data container, made by a hub component service.
#pragma once

#include "CVMap.h"
#include "Duskmere.h"

template <class I>
HRESULT NewCorvaneObject(const DM::IP<DM::IDMDLMManager>& components, DM::IP<I>& object) {
  object.clear();
  I* made = nullptr;
  HRESULT hr = components ? components->CreateInstance(DM::CLSID_Corvane, IidOf<I>(), reinterpret_cast<void**>(&made))
                          : E_FAIL;
  if (SUCCEEDED(hr) && !made) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  object = DM::IP<I>(made);
  made->Release();
  return S_OK;
}
