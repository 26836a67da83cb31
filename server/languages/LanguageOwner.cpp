#include "LanguageOwner.h"

namespace tav::languages {

// A document answers _IPrivateDocument with its own collection; the engine does not.
HRESULT OwnerSession(IUnknown* self, LONG* session) {
  _IPrivateDocument* document = nullptr;
  if (SUCCEEDED(self->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&document)))) {
    LONG value = 0;
    const HRESULT hr = document->get_SessionID(&value);
    document->Release();
    if (SUCCEEDED(hr)) *session = value;
    return hr;
  }
  _IPrivateEngine* engine = nullptr;
  HRESULT hr = self->QueryInterface(IID__IPrivateEngine, reinterpret_cast<void**>(&engine));
  if (FAILED(hr)) return hr;
  LONG value = 0;
  hr = engine->get_SessionID(&value);
  engine->Release();
  if (SUCCEEDED(hr)) *session = value;
  return hr;
}

HRESULT OwnerDocument(IUnknown* self, IDispatch** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  return self->QueryInterface(IID_IDocument, reinterpret_cast<void**>(document));
}

void NotifyOwnerChange(IUnknown* self, long kind) {
  _IPrivateDocument* document = nullptr;
  if (FAILED(self->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&document)))) return;
  document->SendDocChangeEvent(kind);
  document->Release();
}

}  // namespace tav::languages
