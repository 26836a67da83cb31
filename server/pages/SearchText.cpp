/*
 * Passes the search calls on to the hub's search object and translates the hub's record of the
 * current match into the caller's structure. That object has to be set before use: without it, and
 * again after FinalRelease has dropped it, Next, Process and Redact answer E_FAIL.
 */
#include "SearchText.h"

#include <algorithm>

#include "core/FuncTrace.h"

HRESULT CSearchText::FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pFTM); }

void CSearchText::FinalRelease() {
  m_search.clear();
  if (m_pFTM) m_pFTM->Release();
  m_pFTM = nullptr;
}

STDMETHODIMP CSearchText::Next() {
  TAV_TRACE("CSearchText.Next", "");
  HRESULT hr = m_search ? m_search->Next() : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CSearchText::Process(FindTextAction Action, VARIANT_BOOL Set) {
  TAV_TRACE("CSearchText.Process", "Action=%i, Set=%d", Action, Set);
  // Only VARIANT_TRUE (-1) counts as set; another nonzero value such as 1 is passed on as 0.
  HRESULT hr = m_search ? m_search->Process(Action, Set == VARIANT_TRUE ? 1 : 0) : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CSearchText::Redact() {
  TAV_TRACE("CSearchText.Redact", "");
  HRESULT hr = m_search ? m_search->Redact() : E_FAIL;
  if (FAILED(hr)) TAV_FAILED(hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CSearchText::Text(FINDTEXTCONTEXT* Context, BSTR* Text) {
  TAV_TRACE("CSearchText.get_Text", "Context=0x%x, Text=0x%x", Context, Text);
  if (!Context || !Text) TAV_RETURN(E_POINTER);
  if (!m_search) TAV_RETURN(E_FAIL);
  DM::DMFindTextContext record{};
  HRESULT hr = m_search->GetContext(&record);
  if (FAILED(hr)) {
    TAV_FAILED(hr);
    TAV_RETURN(hr);
  }
  // The text ends at its first null or after 256 characters, so a full buffer without a terminator
  // is still read within bounds. It is allocated before Context is touched, so a failed allocation
  // leaves both outputs unchanged.
  BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(record.text),
                                static_cast<UINT>(std::find(record.text, record.text + 256, u'\0') - record.text));
  if (!text) TAV_RETURN(E_OUTOFMEMORY);
  Context->Page = record.page;
  Context->Position = record.position;
  Context->TextStart = record.textStart;
  Context->TextLen = record.textLength;
  Context->Fuzzy = record.fuzzy ? VARIANT_TRUE : VARIANT_FALSE;
  const LONG letters = std::clamp<LONG>(record.validLetters, 0, 256);  // the boxes hold 256
  Context->ValidLetters = letters;
  for (LONG i = 0; i < letters; ++i) {
    const RECT& r = record.rects[i];
    Context->Boxes[i] = TAVRRECT{r.top, r.left, r.right - r.left, r.bottom - r.top};
  }
  *Text = text;
  TAV_RETURN(S_OK);
}
