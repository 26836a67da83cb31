// The document-properties face of a hub document.
#pragma once

#include "ComObject.h"
#include "DMDocument.h"

namespace duskmere {

// Gives a hub document's eight text properties a COM interface of their own without storing any
// text here. The public pairs differ only in the number they pass to the private Get and Set,
// which cast it to Document::Property and go through the document's own locked accessors. The
// numbers 0 to 7 therefore have to follow the order of that enum: 2 is kAuthor, for example, and
// moving an enumerator would silently redirect a pair.
class DocProperties final : public TComObject<DM::IDMDocProperties> {
 public:
  using Interface = DM::IDMDocProperties;
  explicit DocProperties(DM::IP<DM::IDMDocument> document) : m_document(std::move(document)) {}

  STDMETHODIMP GetTitle(DM::IP<DM::ICVVar>* value) override { return Get(0, value); }
  STDMETHODIMP SetTitle(const OLECHAR* value) override { return Set(0, value); }
  STDMETHODIMP GetSubject(DM::IP<DM::ICVVar>* value) override { return Get(1, value); }
  STDMETHODIMP SetSubject(const OLECHAR* value) override { return Set(1, value); }
  STDMETHODIMP GetAuthor(DM::IP<DM::ICVVar>* value) override { return Get(2, value); }
  STDMETHODIMP SetAuthor(const OLECHAR* value) override { return Set(2, value); }
  STDMETHODIMP GetManager(DM::IP<DM::ICVVar>* value) override { return Get(3, value); }
  STDMETHODIMP SetManager(const OLECHAR* value) override { return Set(3, value); }
  STDMETHODIMP GetCompany(DM::IP<DM::ICVVar>* value) override { return Get(4, value); }
  STDMETHODIMP SetCompany(const OLECHAR* value) override { return Set(4, value); }
  STDMETHODIMP GetCategory(DM::IP<DM::ICVVar>* value) override { return Get(5, value); }
  STDMETHODIMP SetCategory(const OLECHAR* value) override { return Set(5, value); }
  STDMETHODIMP GetKeywords(DM::IP<DM::ICVVar>* value) override { return Get(6, value); }
  STDMETHODIMP SetKeywords(const OLECHAR* value) override { return Set(6, value); }
  STDMETHODIMP GetComments(DM::IP<DM::ICVVar>* value) override { return Get(7, value); }
  STDMETHODIMP SetComments(const OLECHAR* value) override { return Set(7, value); }

 private:
  HRESULT Get(int which, DM::IP<DM::ICVVar>* value);
  HRESULT Set(int which, const OLECHAR* value);
  // Counted, so a client that keeps only this object still keeps the document alive.
  DM::IP<DM::IDMDocument> m_document;
};

}  // namespace duskmere
