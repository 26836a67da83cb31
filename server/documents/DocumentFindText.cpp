// Document.GetFindText: a text search over the document's recognised letters, run by the hub
// document and handed out as a SearchText child of the document.
#include <vector>

#include "Document.h"
#include "core/FuncTrace.h"
#include "core/TearOffObject.h"
#include "pages/SearchText.h"

namespace {

// The words of a WordList (one text, or a one-dimensional array of texts, also by
// reference) as a null-terminated list; the pointers borrow the variant's strings while
// access holds the array's data.
class WordList {
 public:
  ~WordList() {
    if (m_array) SafeArrayUnaccessData(m_array);
  }
  HRESULT Read(const VARIANT& list) {
    const VARIANT& value = list.vt == (VT_BYREF | VT_VARIANT) && list.pvarVal ? *list.pvarVal : list;
    if (value.vt == VT_BSTR) {
      Add(value.bstrVal);
    } else if (value.vt == (VT_ARRAY | VT_BSTR) || value.vt == (VT_BYREF | VT_ARRAY | VT_BSTR)) {
      SAFEARRAY* array = value.vt & VT_BYREF ? (value.pparray ? *value.pparray : nullptr) : value.parray;
      if (!array || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
      BSTR* words = nullptr;
      HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&words));
      if (FAILED(hr)) return hr;
      m_array = array;
      for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) Add(words[i]);
    } else {
      return E_INVALIDARG;
    }
    m_words.push_back(nullptr);
    return S_OK;
  }
  const OLECHAR** Words() { return m_words.data(); }

 private:
  void Add(BSTR word) { m_words.push_back(word ? word : u""); }
  std::vector<const OLECHAR*> m_words;
  SAFEARRAY* m_array = nullptr;
};

}  // namespace

STDMETHODIMP CKitDocument::GetFindText(LONG Page, LONG Position, VARIANT WordList, FINDTEXTFLAG Flags,
                                       LONG WordEnvLen, ISearchText** SearchText) {
  TAV_TRACE("CKitDocument.GetFindText", "");
  ::WordList words;
  HRESULT hr = words.Read(WordList);
  if (FAILED(hr)) {
    TAV_ERROR(" failed! HRESULT = ", E_INVALIDARG);
    TAV_RETURN(E_INVALIDARG);
  }
  if (!SearchText || *SearchText) {
    TAV_ERROR(" failed! HRESULT = ", E_POINTER);
    TAV_RETURN(E_POINTER);
  }
  DM::IP<DM::IDMDocument> document = HubDocument();
  DM::IP<IUnknown> result;
  hr = document ? document->FindText(Page, Position, words.Words(), Flags, WordEnvLen, &result) : E_FAIL;
  if (SUCCEEDED(hr) && !result.empty()) {
    DM::IP<DM::IDMFindText> search;
    search = result.raw() ? result.raw() : result.get();
    hr = search ? CTearOffObject<CSearchText>::CreateInstance(this, IID_ISearchText, reinterpret_cast<void**>(SearchText))
                : E_NOINTERFACE;
    if (SUCCEEDED(hr)) static_cast<CSearchText*>(*SearchText)->SetSearch(std::move(search));
  }
  if (FAILED(hr)) {
    TAV_ERROR(" failed! HRESULT = ", hr);
    TAV_RETURN(hr);
  }
  TAV_RETURN(S_OK);
}
