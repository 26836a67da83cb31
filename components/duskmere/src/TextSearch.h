// A text search over a document's letters: the words of every page (runs of letters between
// spaces and word ends), matched against the words asked for, in document order from the
// start given (or backwards), with the context and the marks of each match.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ComObject.h"
#include "DMPages.h"
#include "PageResults.h"
#include "SearchMarks.h"

namespace duskmere {

class Document;

class TextSearch final : public TComObject<DM::IDMFindText> {
 public:
  using Interface = DM::IDMFindText;
  struct Word {
    size_t first, last;  // letter indices on the page
    std::u16string text;
  };
  struct PageText {
    LONG id;
    std::vector<LetterData> letters;
    std::vector<Word> words;
  };
  struct Match {
    size_t page;  // index in the search's pages
    size_t word;  // index in the page's words
    size_t first, last;
    bool fuzzy;
  };

  // Searches the document; an empty result (S_FALSE) when nothing matches.
  static HRESULT Start(DM::IP<DM::IDMDocument> document, LONG page, LONG position, const OLECHAR** words,
                       LONG flags, LONG environment, DM::IP<IUnknown>& result);

  STDMETHODIMP GetContext(void* record) override;
  STDMETHODIMP Next() override;
  STDMETHODIMP Process(LONG action, LONG set) override;
  STDMETHODIMP Redact() override;

  TextSearch(DM::IP<DM::IDMDocument> document, std::vector<PageText> pages, std::vector<Match> matches,
             LONG environment)
      : m_document(std::move(document)), m_pages(std::move(pages)), m_matches(std::move(matches)),
        m_environment(environment) {}

 private:
  DM::IP<DM::IDMDocument> m_document;
  const std::vector<PageText> m_pages;
  const std::vector<Match> m_matches;
  const LONG m_environment;
  std::mutex m_lock;
  size_t m_current = 0;  // under m_lock
  size_t Current();
  static void ShiftMarks(LONG page, const std::vector<SearchMark>& removed, std::vector<SearchMark>& marks);
};

}  // namespace duskmere
