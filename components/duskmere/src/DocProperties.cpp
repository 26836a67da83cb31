/*
 * Reads and writes a hub document's text properties by number, turning the stored text into a
 * variant on the way out; the text itself stays in Document.
 */
#include "DocProperties.h"

#include "Document.h"
#include "ValueOps.h"

namespace duskmere {

HRESULT DocProperties::Get(int which, DM::IP<DM::ICVVar>* value) {
  if (!value) return E_POINTER;
  *value = ValueOps::Text(Document::From(m_document.get())->PropertyText(static_cast<Document::Property>(which)));
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT DocProperties::Set(int which, const OLECHAR* value) {
  Document::From(m_document.get())->SetPropertyText(static_cast<Document::Property>(which), value);
  return S_OK;
}

}  // namespace duskmere
