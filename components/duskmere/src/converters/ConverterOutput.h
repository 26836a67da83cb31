// The hub's own face of the converter manager for its export step: writes pages of a
// document view to a file through a converter, with that converter's property values of a
// session. Asked of the manager by QueryInterface; not part of the public headers, since
// the document view is the hub's own.
#pragma once

#include <string>
#include <vector>

#include "DMPtr.h"
#include "DocumentView.h"
#include "WriteResult.h"

namespace duskmere::converters {

// The pages a conversion may write, by zero-based index in the view. The page range (the
// converter's "PageRange", unless range gives one, as the export step's "sxpPgRng" does)
// chooses among them: every page of the view (0), the selected ones in their order (1),
// or the current one (2).
struct PageChoice {
  std::vector<int> selected;
  int current = -1;
  int range = -1;  // a CONV_PAGERANGE value, or -1 for the converter's own
};

struct IDMConverterOutput : IUnknown {
  // Writes through the converter of that name (a copy through its original's writer);
  // message receives the failure's text (a new string, null on success).
  STDMETHOD(WritePages)(const OLECHAR* converter, LONG sid, const writers::DocumentView& view,
                        const PageChoice& pages, const OLECHAR* target, BSTR* message) = 0;
};

// Whether the converter of that name writes the pages' images (false for an unknown one).
bool ReadsPageImages(std::string_view converter);

// The same, for callers inside the hub that hold no manager.
writers::WriteResult WritePages(std::string_view converter, LONG sid, const writers::DocumentView& view,
                                const PageChoice& pages, const std::string& target);

}  // namespace duskmere::converters

TAV_INTERFACE_ID(duskmere::converters::IDMConverterOutput, "3E1F2A63-5C1B-4D7E-8F20-6B9A1C3D5E01");
