// Document properties the command line sets by name (--set NAME=VALUE, --layout), written
// into each document by late binding before its pages are loaded.
#pragma once

#include <string>
#include <vector>

#include "Tavrelix.h"

namespace ocr {

struct PropertySetting {
  std::string name, value;
};
using PropertySettings = std::vector<PropertySetting>;

// "NAME=VALUE" of --set; false with the reason in error.
bool ParsePropertySetting(const std::string& text, PropertySettings& settings, std::string& error);

// --layout auto, column, block or sparse: the decomposition method and column behaviour.
bool ParseLayout(const std::string& text, PropertySettings& settings, std::string& error);

// Each value as a number, a boolean (true/false) or a text, put into the document's property
// of its name; error names the property that refused it.
HRESULT ApplyPropertySettings(IDocument* document, const PropertySettings& settings, std::string& error);

// The help's list of the document's processing properties.
extern const char* const kPropertyHelp;

}  // namespace ocr
