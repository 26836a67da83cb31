// The table and graphics bytes of a session's page description applied to a page's layout.
#include "ZoningBytes.h"

#include "Quenbase.h"

namespace quenbase {
namespace {

// Whether a zone's letters are all spaces (none included).
bool OnlySpaces(const PageResults& results, const REC_ZONE& zone) {
  for (int32_t i = zone.firstLetter; i < zone.firstLetter + zone.letterCount; ++i) {
    const int32_t code = results.letters[static_cast<size_t>(i)].info.code;
    if (code != u' ' && code != u'\t') return false;
  }
  return true;
}

}  // namespace

void ApplyZoningBytes(int sid, PageResults& results) {
  int description = 0;
  if (kRecGetPageDescription(sid, &description) != REC_OK) return;
  const bool tables = DescriptionFindsTables(description), graphics = DescriptionFindsGraphics(description);
  if (tables && graphics) return;
  std::vector<int32_t> position(results.zones.size(), -1);  // a zone's new index, -1 when it goes
  std::vector<REC_ZONE> kept;
  for (size_t i = 0; i < results.zones.size(); ++i) {
    REC_ZONE zone = results.zones[i];
    if (!tables && zone.type == WT_TABLE) zone.type = WT_FLOW;
    if (!graphics && zone.type == WT_GRAPHIC) {
      if (OnlySpaces(results, zone)) continue;
      zone.type = WT_FLOW;
    }
    position[i] = static_cast<int32_t>(kept.size());
    kept.push_back(zone);
  }
  std::vector<REC_LETTERITEM> letters;
  letters.reserve(results.letters.size());
  for (REC_LETTERITEM& letter : results.letters) {
    const bool tied = letter.zone >= 0 && static_cast<size_t>(letter.zone) < position.size();
    if (tied && position[static_cast<size_t>(letter.zone)] < 0) continue;
    if (tied) letter.zone = position[static_cast<size_t>(letter.zone)];
    if (!tables) letter.info.dataBits &= ~kLetterInTable;
    letters.push_back(letter);
  }
  // Each zone's letters stay together, so its first is where the first tied to it now is.
  for (REC_ZONE& zone : kept) zone.firstLetter = static_cast<int32_t>(letters.size());
  for (size_t i = letters.size(); i-- > 0;)
    if (letters[i].zone >= 0) kept[static_cast<size_t>(letters[i].zone)].firstLetter = static_cast<int32_t>(i);
  if (!letters.empty()) letters.back().info.dataBits |= kLetterEndOfPage;
  results.zones = std::move(kept);
  results.letters = std::move(letters);
}

}  // namespace quenbase
