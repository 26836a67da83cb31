/*
 * Classifies by position and by spelling alone: RoleOf compares a block's box with the page's
 * margins, and LinkOf trims a word and tests its beginning and its '@'. Neither keeps state
 * between calls.
 */
#include "RunningHeads.h"

#include <cctype>
#include <string_view>

namespace duskmere::writers {

BlockRole RoleOf(const PageView& page, const std::vector<LayoutBlock>& blocks, const LayoutBlock& block) {
  if (blocks.size() < 2 || block.lines.empty() || block.lines.size() > 2 || page.height <= 0) return BlockRole::Body;
  // For a height of 3508 the margin is 350: a header ends at 350 or above, a footer starts at 3158
  // or below.
  const int32_t margin = page.height / 10;
  if (block.box.bottom <= margin) return BlockRole::Header;
  if (block.box.top >= page.height - margin) return BlockRole::Footer;
  return BlockRole::Body;
}

std::string LinkOf(const std::string& word) {
  std::string_view text(word);
  while (!text.empty() && std::string_view(".,;:!?)]}>\"'").find(text.back()) != std::string_view::npos)
    text.remove_suffix(1);
  while (!text.empty() && std::string_view("([{<\"'").find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  // Prefixes in any letter case.
  const auto starts = [&](std::string_view prefix) {
    // Only the text is lowered, so the prefixes passed in must be lower case.
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
  };
  if (starts("https://") || starts("http://")) return text.size() > 8 ? std::string(text) : std::string();
  if (starts("www.") && text.size() > 4) return "http://" + std::string(text);
  const size_t at = text.find('@');
  if (at != std::string_view::npos && at > 0 && text.find('.', at) != std::string_view::npos && text.back() != '.')
    return "mailto:" + std::string(text);
  return {};
}

}  // namespace duskmere::writers
