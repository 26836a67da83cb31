/*
 * Turns the engine's recognition results into hub data and stores them on the page. Take reads
 * zones, letters and letter texts into engine-owned blocks, converts them, and then follows one of
 * two paths: with a layout the letters are retargeted to its zones, without one the tables are
 * looked for. Statistics are counted from the final zones and letters before these are moved into
 * the page. TakeZones is the short form, which replaces zones only. Letters refer to zones by
 * position, so the order of the zone list must hold until the letters have been retargeted.
 */
#include "EngineResults.h"

#include <cstring>

#include "Document.h"
#include "Page.h"
#include "QuenbaseRecognition.h"
#include "WordCheck.h"
#include "ZoneDefaults.h"

namespace duskmere {
namespace {

// Take copies letters with memcpy, so both structures must keep the same layout; this catches a
// difference in size only.
static_assert(sizeof(REC_LETTER) == sizeof(DM::DMLetterInfo), "the engine's letters are the hub's");

// Rounds to the nearest twip by adding half the divisor: 1 pixel at 300 dpi gives (1440 + 150) /
// 300 = 5, for 4.8. The 64-bit product keeps large coordinates from overflowing. dpi must be above
// zero, which the callers ensure with their fallback of 300.
LONG Twips(LONG pixels, LONG dpi) { return static_cast<LONG>((pixels * 1440LL + dpi / 2) / dpi); }

// The engine's result blocks, freed with kRecFree.
template <class T>
struct Block {
  T* data = nullptr;
  int count = 0;
  // Frees the block on every way out, including the early returns after a failed read.
  ~Block() { kRecFree(data); }
};

DM::DMStatisticsData Count(const std::vector<ZoneData>& zones, const std::vector<LetterData>& letters) {
  DM::DMStatisticsData stats{};
  for (const ZoneData& zone : zones) {
    ++stats.zones;
    if (zone.type == DM::DM_WT_TABLE) ++stats.tables;
    if (zone.type == DM::DM_WT_GRAPHIC) ++stats.graphics;
  }
  bool suspect = false;
  for (const LetterData& l : letters) {
    // Spaces and tabs count neither as characters nor towards words, so an end-of-word mark on one
    // of them is ignored.
    bool space = l.info.code == 32 || l.info.code == 9 || l.spaceCount > 0;
    if (!space) ++stats.characters;
    if (!space && l.info.confidence < 50) ++stats.rejectedCharacters;
    // One letter without the certain mark makes the whole word suspect. The flag is kept until the
    // word's last letter and then cleared: with words of 3 and 2 letters and only the second
    // letter uncertain, words is 2 and suspectWords is 1.
    if (!space && !(l.info.dataBits & quenbase::kLetterCertainWord)) suspect = true;
    if (!space && (l.info.dataBits & quenbase::kLetterEndOfWord)) {
      ++stats.words;
      if (suspect) ++stats.suspectWords;
      suspect = false;
    }
  }
  return stats;
}

// The engine's zones as hub zones in TWIPS, with the defaults of collection sid.
std::vector<ZoneData> ZonesOf(int sid, const REC_ZONE* read, int count, LONG dpiX, LONG dpiY) {
  // One hub zone for each engine zone at the same index, because the letters' zone numbers point
  // into this list.
  std::vector<ZoneData> zones(static_cast<size_t>(count));
  const ZoneDefaults defaults = ZoneDefaults::Of(sid);
  for (int i = 0; i < count; ++i) {
    const REC_ZONE& z = read[i];
    RECT box{Twips(z.box.left, dpiX), Twips(z.box.top, dpiY), Twips(z.box.right, dpiX), Twips(z.box.bottom, dpiY)};
    ZoneData& zone = zones[static_cast<size_t>(i)];
    // The defaults go in first, so that the type and region read from the engine are written over
    // them.
    defaults.ApplyTo(zone);
    zone.type = OneBit(z.type, 8) ? z.type : DM::DM_WT_FLOW;
    zone.shape->region.Set(box);
    // A table starts as a single cell covering the whole box.
    if (zone.type == DM::DM_WT_TABLE) zone.table = TableData::Regular(box, 1, 1);
  }
  return zones;
}

}  // namespace

namespace {

// The letters of the engine's zones moved to the layout's zones and cells (a zone read by
// several rectangles gathers their letters); the end-of-zone mark on each zone's last letter.
void Retarget(const ZoneLayout& layout, std::vector<LetterData>& letters) {
  const auto zones = static_cast<LONG>(layout.targets.size());
  for (LetterData& l : letters) {
    // Letters that belong to no zone the layout knows keep their zone and marks from the engine.
    if (l.zone < 0 || l.zone >= zones) continue;
    const auto [zone, cell] = layout.targets[static_cast<size_t>(l.zone)];
    l.zone = zone;
    l.cell = cell;
    l.info.dataBits &= ~quenbase::kLetterEndOfZone;
    if (cell < 0) continue;
    // Each table letter is first marked as the end of its cell; the second loop takes the mark off
    // where the same cell goes on. For letters in cells 3, 3, 4 of one zone, the second and third
    // keep it.
    l.info.dataBits |= quenbase::kLetterInTable | quenbase::kLetterEndOfCell;
  }
  for (size_t i = 0; i < letters.size(); ++i) {
    // A zone ends where the next letter names another zone. This needs the new zone numbers of all
    // letters, hence a second loop, and joins neighbouring engine zones that share a target.
    const bool last = i + 1 == letters.size() || letters[i + 1].zone != letters[i].zone;
    if (letters[i].cell >= 0 && !last && letters[i + 1].cell == letters[i].cell)
      letters[i].info.dataBits &= ~quenbase::kLetterEndOfCell;
    if (last && letters[i].zone >= 0) letters[i].info.dataBits |= quenbase::kLetterEndOfZone;
  }
}

// The page's layout as its background zones: copies of the zones found.
std::vector<ZoneData> Copies(const std::vector<ZoneData>& zones) {
  std::vector<ZoneData> copies;
  copies.reserve(zones.size());
  for (const ZoneData& zone : zones) copies.push_back(zone.Clone());
  return copies;
}

}  // namespace


long EngineResults::TakeZones(Page* page, void* recognised) {
  int sid = page->Sid();
  IMG_INFO info{};
  RECERR rc = kRecGetImgInfo(sid, static_cast<HIMG>(recognised), quenbase::II_CURRENT, &info);
  Block<REC_ZONE> zonesRead;
  if (rc >= 0) rc = kRecGetOCRZones(static_cast<HIMG>(recognised), &zonesRead.data, &zonesRead.count);
  if (rc < 0) return rc;
  // An image without a resolution is taken as 300 dpi, which also keeps Twips from dividing by
  // zero.
  LONG dpiX = info.DPIX > 0 ? info.DPIX : 300, dpiY = info.DPIY > 0 ? info.DPIY : 300;
  std::vector<ZoneData> zones = ZonesOf(sid, zonesRead.data, zonesRead.count, dpiX, dpiY);
  // The copies must be made before the next call moves the zones away.
  page->SetZoneList(2, Copies(zones));
  page->SetZoneList(0, std::move(zones));
  return S_OK;
}

long EngineResults::Take(Page* page, const ZoneLayout* layout, const TableEvidence* tables) {
  int sid = page->Sid();
  DM::HENGINEPAGE handle = nullptr;
  page->GetHPage(&handle);
  // The handle stays the page's; only the blocks read below are freed here.
  if (!handle) return E_FAIL;
  IMG_INFO info{};
  RECERR rc = kRecGetImgInfo(sid, handle, quenbase::II_CURRENT, &info);
  Block<REC_ZONE> zonesRead;
  Block<REC_LETTERITEM> lettersRead;
  Block<char16_t> texts;
  // Each read runs only if the one before succeeded, so rc holds the first failure and nothing on
  // the page has changed by then.
  if (rc >= 0) rc = kRecGetOCRZones(handle, &zonesRead.data, &zonesRead.count);
  if (rc >= 0) rc = kRecGetLetters(handle, &lettersRead.data, &lettersRead.count);
  if (rc >= 0) rc = kRecGetLetterTexts(handle, &texts.data, &texts.count);
  if (rc < 0) return rc;
  LONG dpiX = info.DPIX > 0 ? info.DPIX : 300, dpiY = info.DPIY > 0 ? info.DPIY : 300;

  std::vector<ZoneData> zones = ZonesOf(sid, zonesRead.data, zonesRead.count, dpiX, dpiY);
  std::u16string_view all(texts.data ? texts.data : u"", static_cast<size_t>(texts.count));
  std::vector<LetterData> letters(static_cast<size_t>(lettersRead.count));
  for (int i = 0; i < lettersRead.count; ++i) {
    const REC_LETTERITEM& item = lettersRead.data[i];
    LetterData& l = letters[static_cast<size_t>(i)];
    std::memcpy(&l.info, &item.info, sizeof l.info);
    // A zone number outside the list becomes -1, no zone, so later code can index with any number
    // that is not negative.
    l.zone = item.zone >= 0 && item.zone < zonesRead.count ? item.zone : -1;
    l.spaceCount = item.spaceCount;
    l.spaceKind = item.spaceKind;
    // The guesses are a slice of the shared text and are taken only when the slice lies wholly
    // inside it.
    if (item.guessFirst >= 0 && item.guessCount > 0 && static_cast<size_t>(item.guessFirst) + item.guessCount <= all.size())
      l.guesses = all.substr(static_cast<size_t>(item.guessFirst), static_cast<size_t>(item.guessCount));
    size_t at = item.suggestionFirst >= 0 ? static_cast<size_t>(item.suggestionFirst) : all.size();
    // Suggestions follow one another, each ended by a null character. With "cat", null, "car",
    // null from position 0 and a count of 2, the slices start at 0 and 4. The loop also stops at
    // the end of the text if the count promises more.
    for (int k = 0; k < item.suggestionCount && at < all.size(); ++k) {
      size_t end = all.find(u'\0', at);
      if (end == std::u16string_view::npos) end = all.size();
      l.suggestions.emplace_back(all.substr(at, end - at));
      at = end + 1;
    }
  }
  if (layout) {
    Retarget(*layout, letters);
    // The engine's zones were needed only for their numbers; after retargeting, the letters count
    // in the layout's zones, so the list has to change with them.
    zones.clear();
    for (const ZoneData& zone : layout->zones) zones.push_back(zone.Clone());
  }
  WordCheck::Submit(page, lettersRead.data, letters, zones);  // letters still one for one with the engine's
  std::vector<ZoneData> background;
  if (!layout) {
    // Measuring is skipped when the caller brings its own evidence.
    const TableEvidence measured = tables ? TableEvidence{} : TableReading::Measure(sid, handle);
    TableReading::Apply(sid, handle, tables ? *tables : measured, dpiX, dpiY, zones, letters);
    // Copied after the tables are applied, so that the background has them too.
    background = Copies(zones);
  }
  DM::DMStatisticsData stats = Count(zones, letters);
  const DM::DMStatisticsData before = page->Statistics();
  // Count starts from zeroed statistics, so the times of the earlier steps have to be carried
  // over.
  stats.loadTime = before.loadTime;
  stats.preprocessTime = before.preprocessTime;
  REC_TIMES times{};
  // Missing times do not fail the call; the three fields then stay zero.
  if (kRecGetRecognitionTimes(handle, &times) >= 0) {
    stats.decompositionTime = times.decomposition;
    stats.recognitionTime = times.recognition;
    stats.fullRecognitionTime = times.full;
  }
  page->SetRecognition(std::move(zones), std::move(letters));
  if (!layout) page->SetZoneList(2, std::move(background));  // after the state change of the recognition
  page->SetStatistics(stats);
  // The document's totals changed with the page's.
  if (DM::IP<DM::IDMDocument> owner = page->Owner()) {
    EventBatch events;
    events.Add("PStatisticsChanged").Set("Index", LONG{-1});
    Document::From(owner.get())->Raise(events);
  }
  return S_OK;
}

}  // namespace duskmere
