// The marks text searches put on a page, as a conversion sees them: highlights and
// strike-outs become marks of the page view; text marked for redaction is left out of the
// view and blacked out in its image, so no output can show it.
#pragma once

#include <vector>

#include "../PageResults.h"
#include "../SearchMarks.h"
#include "../converters/writers/DocumentView.h"

namespace duskmere {
class Page;
}

namespace duskmere::workflow {

class ExportMarks {
 public:
  // The marks of the page kept by its document (none when it has no document).
  static std::vector<SearchMark> Of(Page& page);
  // Adds the page's highlight and strike-out marks to view, blacks out the boxes of the
  // letters marked for redaction in view.image, and answers which letters to leave out.
  static std::vector<bool> Apply(const std::vector<SearchMark>& marks, const std::vector<LetterData>& letters,
                                 writers::PageView& view);
};

}  // namespace duskmere::workflow
