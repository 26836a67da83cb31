// The engine's MemoryBitmaps collection, which needs no started engine.
#include "Engine.h"
#include "FuncTrace.h"

STDMETHODIMP CEngine::get_MemoryBitmaps(IDispatch** p) {
  TAV_TRACE("Engine.get_MemoryBitmaps", "LPIMEMORYBITMAPS=0x%x", p);
  TAV_RETURN(GetUnknown()->QueryInterface(IID_IMemoryBitmaps, reinterpret_cast<void**>(p)));
}
