// What the writers mark for the formatter's options: blocks in a page's top or bottom margin
// as its header or footer, and words that are web or mail addresses as links.
#pragma once

#include <string>

#include "PageLayout.h"

namespace duskmere::writers {

enum class BlockRole { Body, Header, Footer };

// A block of at most two lines wholly in the top or bottom tenth of a page that holds other
// blocks as well.
BlockRole RoleOf(const PageView& page, const std::vector<LayoutBlock>& blocks, const LayoutBlock& block);

// The link a word stands for ("https://...", "http://www...." for "www....", "mailto:..." for
// an address with '@'), empty when it is none. Trailing punctuation is no part of it.
std::string LinkOf(const std::string& word);

}  // namespace duskmere::writers
