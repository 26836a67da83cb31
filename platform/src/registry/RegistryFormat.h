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

// The changes noted in tree as a patch, for a file holding tree as it was before them:
// "PATCH", then for each change the key's section with all its values (replacing those it
// had) or "[-ROOT\path]" for its removal, then "END". False as FormatRegistry.
bool FormatPatch(const Tree& tree, std::string& out);

// Where a file's parts end: the whole tree, and the last whole patch after it.
struct FileParts {
  size_t tree = 0;
  size_t complete = 0;
};

// Reads a whole file into tree (cleared first), and the patches after it; a last patch cut
// short is left out (a writer stopped while appending it). False for text that is not a
// complete registry file of this format.
bool ParseRegistry(std::string_view text, Tree& tree, FileParts* parts = nullptr);

}  // namespace tav::registry
