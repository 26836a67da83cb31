// CKitDocument::Operation: what one of the document's operations holds for its whole length.
#pragma once

#include <mutex>

#include "Document.h"

// A reference to the document, so that a sink that drops the client's last one during the
// run does not free the document under it, and the document's operation lock, so that
// operations called on several threads run one after another: they share the workflow
// handler's parameters and the hub document's pages. The lock is recursive: a sink may call
// another operation of the document on the thread that runs one.
class CKitDocument::Operation {
 public:
  explicit Operation(CKitDocument* document) : m_document(document->Face()), m_lock(document->m_OperationLock) {}
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  // Released last: the lock and anything declared after the operation go first.
  ATL::CComPtr<IDocument> m_document;
  std::unique_lock<std::recursive_mutex> m_lock;
};
