#include "LanguageOwner.h"

namespace tav::languages {

HRESULT OwnerSession(IUnknown* self, LONG* session) {
  _IPrivateEngine* engine = nullptr;
  HRESULT hr = self->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
  if (FAILED(hr)) return hr;
  LONG value = 0;
  hr = engine->get_SessionID(&value);
  engine->Release();
  if (SUCCEEDED(hr)) *session = value;
  return hr;
}

HRESULT OwnerDocument(IUnknown*, IDispatch** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  return E_NOINTERFACE;
}

void NotifyOwnerChange(IUnknown*, long) {}

}  // namespace tav::languages
