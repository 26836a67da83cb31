// The page's image object, made on the first request and kept for the page's lifetime.
#include "Page.h"
#include "core/FuncTrace.h"

void CKitPage::ReleaseImage() {
  IUnknown* held = m_pImage;
  m_pImage = nullptr;
  if (held) held->Release();
}

STDMETHODIMP CKitPage::get_Image(IImage** Image) {
  TAV_TRACE("KitPage.get_Image", "Image=0x%x", Image);
  if (!Image) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  *Image = nullptr;
  const HRESULT hr = QueryInterface(IID_IImage, reinterpret_cast<void**>(Image));
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  TAV_RETURN(S_OK);
}
