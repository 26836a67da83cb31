// The converters the manager offers and the English texts of their properties and
// enumerated values. The properties themselves (kinds, defaults, allowed values) are the
// engine's settings below each converter's name; a copy made of a converter lives below
// "Converters.User" and is written by the writer of the catalogue converter it came from.
#pragma once

#include <string>
#include <string_view>

namespace duskmere::converters {

struct CatalogueEntry {
  const char* name;  // the converter's name and its settings' node
  const char16_t* displayName;
};

class ConverterCatalogue {
 public:
  static constexpr std::string_view kCopies = "Converters.User";

  static size_t Count();
  static const CatalogueEntry& At(size_t index);
  // The entry of that name (ASCII case ignored), or null.
  static const CatalogueEntry* Find(std::string_view name);

  // The display name of a property by its path below the converter ("Pdf.Password"); the
  // last component of the path when the catalogue has none.
  static std::u16string PropertyDisplayName(std::string_view path);
  // The display name of an enumerated value by its plain name; the plain name when none.
  static std::u16string ValueDisplayName(std::string_view name);
};

}  // namespace duskmere::converters
