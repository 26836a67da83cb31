// The page's image object, made on the first request and kept for the page's lifetime.
#include "Page.h"
#include "core/FuncTrace.h"

void CKitPage::ReleaseImage() {
  IUnknown* held = m_pImage;
  m_pImage = nullptr;
  if (held) held->Release();
}

STDMETHODIMP CKitPage::get_Image(IDispatch** Image) {
  TAV_TRACE("KitPage.get_Image", "Image=0x%x", Image);
  if (!Image) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Image = nullptr;
  IImage* image = nullptr;
  const HRESULT hr = QueryInterface(IID_IImage, reinterpret_cast<void**>(&image));
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  *Image = image;  // a dual interface is its IDispatch
  TAV_RETURN(S_OK);
}
