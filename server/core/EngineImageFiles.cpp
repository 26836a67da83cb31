// The engine's image files collection, made on the first request and kept.
#include "Engine.h"
#include "FuncTrace.h"

STDMETHODIMP CEngine::get_ImageFiles(IDispatch** p) {
  TAV_TRACE("Engine.get_ImageFiles", "LPIIMAGEFILES=0x%x", p);
  const HRESULT hr = IsInitialized();
  if (FAILED(hr)) TAV_RETURN(hr);
  TAV_RETURN(QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(p)));
}
