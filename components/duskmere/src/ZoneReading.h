// Recognition of a hub page by its user zones: while the page has user zones they replace
// layout analysis. Each zone is read with its type, recognition module, filling method and
// filter, a table zone cell by cell; the OCR zones become copies of the user zones, and every
// letter is tied to its zone and, in a table, to its cell. A page without user zones is
// analysed and read whole. The recognise step calls this for every page.
//
// A reading has three stages: Prepare and Take work on the hub page (on the run's thread, in
// page order); Read only on the engine image, so pages can be read on several threads at once
// and the run's thread keeps only the hub's work.
#pragma once

#include <vector>

#include "DMPages.h"
#include "EngineResults.h"
#include "QuenbaseRecognition.h"

namespace duskmere {

class Page;

class ZoneReading {
 public:
  struct Request {
    HPAGE image = nullptr;
    bool byZones = false;             // the page's user zones, else its layout
    ZoneLayout layout;                // with byZones: the zones and where their letters go
    std::vector<REC_READZONE> reads;  // with byZones: the rectangles the engine reads
    TableEvidence tables;             // else: measured by Read
  };

  // The engine's failures as they are; E_FAIL for a page without image.
  static HRESULT Recognize(Page* page, int sid, DM::HENGINEPAGE image);

  // What reading the page needs, from its user zones.
  static HRESULT Prepare(Page* page, int sid, DM::HENGINEPAGE image, Request& request);
  // The engine's recognition of the request's image, and what finding its tables reads from
  // the image: callable from any thread.
  static HRESULT Read(int sid, Request& request);
  // The engine's results into the hub page (its events on the calling thread).
  static HRESULT Take(Page* page, const Request& request);
};

}  // namespace duskmere
