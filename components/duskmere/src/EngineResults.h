// Takes what the engine's recognition left on a page's engine image into the hub page: the
// OCR zones (pixels of the current variant turned into TWIPS), the letters with their
// guesses, suggestions and spaces, and the page's statistics ("PStatisticsChanged" for the
// page, then with "Index" -1 for its document). The recognise step calls it after
// kRecRecognizeW.
#pragma once

namespace duskmere {

class Page;

class EngineResults {
 public:
  // E_FAIL for a page without image; the engine's failures as they are.
  static long Take(Page* page);
  // Only the OCR zones of an engine image recognised in the page's place (a copy of its
  // engine page) replace the page's OCR zones; its letters stay as they are.
  static long TakeZones(Page* page, void* recognised);
};

}  // namespace duskmere
