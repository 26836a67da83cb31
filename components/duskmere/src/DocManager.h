// The document manager: makes hub documents, knows the live ones (weakly: a document leaves
// the list when it closes or goes away) and decides which of them are active.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ComObject.h"
#include "DMDocument.h"

namespace duskmere {

class Document;

class DocManager final : public TComObject<DM::IDMDocManager> {
 public:
  using Interface = DM::IDMDocManager;

  STDMETHODIMP Init() override;
  STDMETHODIMP Uninit() override;
  STDMETHODIMP CreateDocument(DM::IP<DM::IDuskmere> environment, DM::IP<DM::IDMDocument>* document, int sid) override;
  STDMETHODIMP SetTempPath(const OLECHAR* folder) override;
  STDMETHODIMP SetActiveDocumentMode(bool all) override;
  STDMETHODIMP GetActiveDocumentMode(LONG* mode) override;

  static DocManager* From(IUnknown* manager);
  // A new document of this manager (also for the document file's loader).
  HRESULT Make(DM::IP<DM::IDuskmere> environment, int sid, DM::IP<DM::IDMDocument>& document);
  void Forget(const Document* document);
  bool AllActive();
  // Makes document active or inactive as the mode allows; raises "ActiveDocChanged" on the
  // environment of every document whose flag changed.
  HRESULT Activate(Document* document, bool active, LONG* done);

 protected:
  void* Extra(REFIID riid) override;

 private:
  // Strong references to the live documents.
  std::vector<DM::IP<DM::IDMDocument>> Live();

  std::mutex m_lock;
  std::vector<Document*> m_documents;  // not counted
  std::u16string m_tempPath;
  bool m_all = false;
};

}  // namespace duskmere
