// The writer behind each converter of the catalogue, by converter name.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "Writer.h"

namespace duskmere::writers {

class WriterCatalogue {
 public:
  // The writer of a converter ("Converters.Text.TXT", ...), or null for a name without one.
  static std::unique_ptr<Writer> Create(std::string_view converterName);
  // Every converter name that has a writer, in catalogue order.
  static const std::vector<std::string_view>& Names();
};

}  // namespace duskmere::writers
