/*
 * Runs the steps shared by the formats: choose the pages, open the output, let the subclass's
 * WriteTo fill it, then commit. Each step runs only if the one before succeeded.
 */
#include "Writer.h"

#include <new>

namespace duskmere::writers {
namespace {

WriteResult ChoosePages(const DocumentView& document, const WriterOptions& options,
                        std::vector<const PageView*>& pages) {
  const size_t count = document.pages.size();
  if (options.pages.empty()) {
    for (const PageView& page : document.pages) pages.push_back(&page);
  }
  // The given order is kept and an index listed twice is written twice. For 3 pages, 0 to 2 are
  // valid.
  for (int index : options.pages) {
    if (index < 0 || static_cast<size_t>(index) >= count) {
      return WriteResult::Fail(E_INVALIDARG, "page " + std::to_string(index) + " is not in the document (" +
                                                 std::to_string(count) + " pages)");
    }
    pages.push_back(&document.pages[static_cast<size_t>(index)]);
  }
  if (pages.empty()) return WriteResult::Fail(E_INVALIDARG, "the document has no pages to write");
  return {};
}

}  // namespace

WriteResult Writer::Write(const DocumentView& document, const WriterOptions& options,
                          const std::string& target) const {
  try {
    WriteJob job{options, {}};
    // Choosing comes before opening, so a bad page index is reported without touching the output.
    WriteResult result = ChoosePages(document, options, job.pages);
    if (!result.Ok()) return result;
    OutputFile out;
    result = out.Open(target);
    if (!result.Ok()) return result;
    result = WriteTo(out, job);
    if (!result.Ok()) return result;
    return out.Commit();
  } catch (const std::bad_alloc&) {
    return WriteResult::Fail(E_OUTOFMEMORY, "out of memory while writing " + target);
  }
}

}  // namespace duskmere::writers
