// What tavrelix-ocr does to the pages before reading them: --deskew, --rotate-pages and
// --clean, set as the document's preprocessing settings and run by its ImagePreprocess.
#pragma once

#include <string>

#include "Tavrelix.h"

namespace ocr {

struct PageCleaning {
  bool deskew = false;  // straighten skewed pages
  bool rotate = false;  // turn pages upright by their text
  bool clean = false;   // remove specks and rule lines

  bool Any() const { return deskew || rotate || clean; }
  // Takes arg when it is one of the options; false for another argument.
  bool TakeOption(const std::string& arg);
  // Cleans the loaded pages of document as asked.
  HRESULT Apply(IDocument* document) const;
};

}  // namespace ocr
