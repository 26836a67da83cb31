// What the language, barcode-type and dictionary collections ask of the object that owns
// them: its settings collection, its document (a document owner only), and the notice that
// its recognition settings changed. The owner is reached through the collection's own
// interface requests, which a collection passes on to its owner.
#pragma once

#include "platform.h"
#include "Tavrelix.h"

namespace tav::languages {

// Kinds of change told to a document.
inline constexpr long kVerticalDictionariesChanged = 1;
inline constexpr long kRecognitionLanguagesChanged = 3;

// The owner's settings collection: a document's own, else the engine's (0), through their
// private interfaces; that call's result (the engine's 0x8004C003 before Init) is the
// result.
HRESULT OwnerSession(IUnknown* self, LONG* session);

// The owner's document; the engine's collections have none and answer E_NOINTERFACE.
HRESULT OwnerDocument(IUnknown* self, IDocument** document);

// Tells a document owner that a kind of its settings changed (SendDocChangeEvent, whose
// result is not used); nothing for the engine.
void NotifyOwnerChange(IUnknown* self, long kind);

// The engine, by an interface request that the owner chain answers.
inline HRESULT OwnerEngine(IUnknown* self, IEngine** engine) {
  if (!engine) return E_POINTER;
  *engine = nullptr;
  return self->QueryInterface(IID_IEngine, reinterpret_cast<void**>(engine));
}

// Texts of the engine are narrow in the thread's ANSI code page (UTF-8 here).
inline BSTR AnsiToBstr(const char* text) { return text ? SysAllocString(tav::ToUtf16(text).c_str()) : nullptr; }
inline std::string BstrToAnsi(BSTR text) {
  return text ? tav::ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

}  // namespace tav::languages
