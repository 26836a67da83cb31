#include "LanguageOwner.h"

namespace tav::languages {

// A document answers _IPrivateDocument (through the collection, which passes requests on
// to its owner); the engine does not, and gives its own session.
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

HRESULT OwnerDocument(IUnknown* self, IDocument** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  return self->QueryInterface(IID_IDocument, reinterpret_cast<void**>(document));
}

void NotifyOwnerChange(IUnknown* self, long kind) {
  _IPrivateDocument* document = nullptr;
  if (FAILED(self->QueryInterface(IID__IPrivateDocument, reinterpret_cast<void**>(&document)))) return;
  document->SendDocChangeEvent(kind);  // its result does not change the caller's
  document->Release();
}

}  // namespace tav::languages
