// The registry file's text: a header line naming the format and its version, one section
// per key ("[HKCR\CLSID\{...}]") with its values below it, and a closing line, so that a
// truncated file is recognised. docs/platform/registry.md gives the grammar.
#pragma once

#include <string>
#include <string_view>

#include "registry/RegistryTree.h"

namespace tav::registry {

// The whole file for tree; false when a name has no exact UTF-8 form.
bool FormatRegistry(const Tree& tree, std::string& out);
// Reads a whole file into tree (cleared first); false for text that is not a complete
// registry file of this format.
bool ParseRegistry(std::string_view text, Tree& tree);

}  // namespace tav::registry
