// The document view a conversion reads, filled from hub pages: each page's current image
// (as a Leptonica picture), resolution, OCR zones and recognised letters, as the hub page
// holds them (zones in TWIPS, letters in pixels of the page image).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../converters/writers/DocumentView.h"
#include "DMPages.h"

namespace duskmere::workflow {

class ExportView {
 public:
  // Without images the pages' pictures are not copied (for converters that write none).
  explicit ExportView(bool withImages) : m_withImages(withImages) {}
  ExportView(const ExportView&) = delete;
  ExportView& operator=(const ExportView&) = delete;
  ~ExportView();

  HRESULT AddPage(int session, DM::IDMPage* page);
  const writers::DocumentView& View() const { return m_view; }

 private:
  const bool m_withImages;
  writers::DocumentView m_view;
  std::vector<std::unique_ptr<std::u16string>> m_texts;  // the letters' guesses point in here
};

}  // namespace duskmere::workflow
