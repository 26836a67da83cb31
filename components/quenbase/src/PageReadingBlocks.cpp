// A page read part by part on several recognisers.
#include "PageReadingBlocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quenbase {
namespace {

// Appends a part's results to the page's: its zone, its letters tied to it and pointing into
// the page's texts, its languages and times. A band after the first of its block adds its
// letters to the block's zone: the letter before them ends its line, not the zone, and ends
// its paragraph unless the band's first line goes on with it.
void Append(PageResults& page, PageResults& part, bool inBlock, bool continuesParagraph) {
  const auto zoneBase = static_cast<int32_t>(page.zones.size()) - (inBlock ? 1 : 0);
  const auto textBase = static_cast<int32_t>(page.texts.size());
  if (inBlock && !page.letters.empty() && page.letters.back().zone == zoneBase && !part.letters.empty()) {
    int32_t& bits = page.letters.back().info.dataBits;
    bits &= ~kLetterEndOfZone;
    if (continuesParagraph) bits &= ~kLetterEndOfParagraph;
  }
  if (!inBlock) page.zones.insert(page.zones.end(), part.zones.begin(), part.zones.end());
  for (REC_LETTERITEM& letter : part.letters) {
    letter.zone += zoneBase;
    letter.guessFirst += textBase;
    letter.info.dataBits &= ~kLetterEndOfPage;
  }
  page.letters.insert(page.letters.end(), part.letters.begin(), part.letters.end());
  page.texts += part.texts;
  for (size_t i = 0; i < page.languages.size(); ++i) page.languages[i] |= part.languages[i];
  page.times.decomposition += part.times.decomposition;
  page.times.recognition += part.times.recognition;
}

// The parts of a page and what each gave; a part is taken by one recogniser. Helpers take
// their recognisers while the layout is analysed and wait for its parts; the page's own
// recogniser calls in one more between parts when a recogniser has become free, as when the
// other pages of a document are done.
struct PartWork {
  const TessModuleEntry* entry;
  const std::string& languages;
  const std::string& userWords;
  const RecognitionRequest& request;
  std::chrono::steady_clock::time_point deadline;
  std::vector<REC_ZONE> blocks{};
  std::vector<LayoutPart> parts{};
  std::vector<PageResults> read{};
  std::vector<RECERR> codes{};
  std::unique_ptr<bool[]> continues{};
  std::atomic<size_t> next{0};
  std::atomic<size_t> readers{1};  // the page's own recogniser and the helpers not yet done
  std::mutex lock{};
  std::condition_variable known{};
  bool laidOut = false;  // blocks and parts are known
  std::vector<std::jthread> helpers{};  // last: joined before the rest goes

  static void LaidOut(void* self) { static_cast<PartWork*>(self)->Publish(); }

  // Makes the parts known to the helpers (once: again does nothing).
  void Publish() {
    {
      std::lock_guard guard(lock);
      if (laidOut) return;
      read.resize(parts.size());
      codes.assign(parts.size(), REC_OK);
      continues = std::make_unique<bool[]>(parts.size());
      laidOut = true;
    }
    known.notify_all();
  }

  // A helper: a recogniser of its own while one is free, the parts others have not taken.
  void Help() {
    {
      RecognizerPool::Lease own;
      if (RecognizerPool::Instance().TryAcquire(entry, languages, userWords, own)) {
        {
          std::unique_lock guard(lock);
          known.wait(guard, [&] { return laidOut; });
        }
        Run(own.Recognizer(), true);
      }
    }
    --readers;
  }

  // Starts count more helpers (called by the page's own thread only); a thread that cannot
  // start leaves its parts to the others.
  void CallHelpers(long count) {
    for (long i = 0; i < count; ++i) {
      ++readers;
      try {
        helpers.emplace_back([this] { Help(); });
      } catch (const std::system_error&) {
        --readers;
        return;
      }
    }
  }

  // Reads parts until none is left; a helper stops early for a page waiting for a recogniser.
  void Run(void* recognizer, bool helping) {
    while (!helping || !RecognizerPool::Instance().Wanted()) {
      const size_t i = next++;
      if (i >= parts.size()) return;
      // One more helper while there are at least as many parts left as readers.
      if (!helping && parts.size() - (i + 1) >= readers && RecognizerPool::Instance().HasRoom()) CallHelpers(1);
      RecognitionRequest one = request;
      one.block = &blocks[static_cast<size_t>(parts[i].block)];
      one.part = &parts[i];
      one.continues = &continues[i];
      one.laidOut = nullptr;
      if (request.timeOut > 0) {
        one.timeOut = Milliseconds(deadline - std::chrono::steady_clock::now());
        if (one.timeOut <= 0) {
          codes[i] = API_TIMEOUT_ERR;
          continue;
        }
      }
      codes[i] = entry->recognize(recognizer, one, read[i]);
    }
  }
};

// Helpers started before the layout is known: about one per inch and a half of the page's
// height, what a column of text gives in bands, within the engine's recognition threads.
long HelpersAhead(PIX* picture) {
  const int dpi = std::max(1, static_cast<int>(pixGetYRes(picture)));
  return std::min<long>(RecognizerPool::Threads() - 1, pixGetHeight(picture) * 2L / (3L * dpi));
}

}  // namespace

RECERR ReadPageBlocks(const TessModuleEntry* entry, const std::string& languages, const std::string& userWords,
                      const RecognitionRequest& request, PageResults& results) {
  const auto started = std::chrono::steady_clock::now();
  PartWork work{entry, languages, userWords, request, started + std::chrono::milliseconds(request.timeOut)};
  RecognizerPool::Lease lease;  // given back before the helpers are joined
  RECERR rc = REC_OK;
  if (entry->laysOutAlone(request)) {
    // The layout needs no recogniser: it is analysed while the page's own starts.
    RECERR laid = REC_OK;
    rc = RecognizerPool::Instance().AcquireWhile(entry, languages, userWords, lease, [&] {
      work.CallHelpers(HelpersAhead(request.picture));
      laid = entry->layOut(request, results, work.blocks, work.parts);
      work.Publish();
    });
    if (rc == REC_OK) rc = laid;
    if (rc == REC_OK && work.parts.empty()) return entry->recognize(lease.Recognizer(), request, results);
  } else {
    rc = RecognizerPool::Instance().Acquire(entry, languages, userWords, lease);
    if (rc == REC_OK) {
      work.CallHelpers(HelpersAhead(request.picture));
      RecognitionRequest laying = request;
      laying.laidOut = &PartWork::LaidOut;
      laying.laidOutContext = &work;
      rc = entry->readLayout(lease.Recognizer(), laying, results, work.blocks, work.parts);
    }
    work.Publish();
  }
  if (rc != REC_OK || work.parts.empty()) return rc;
  const long wanted = std::min<long>(static_cast<long>(work.parts.size()), RecognizerPool::Threads()) - 1;
  work.CallHelpers(wanted - static_cast<long>(work.helpers.size()));
  work.Run(lease.Recognizer(), false);
  work.helpers.clear();
  const std::vector<LayoutPart>& parts = work.parts;
  size_t p = 0;
  for (size_t b = 0; b < work.blocks.size(); ++b) {
    if (work.blocks[b].type == WT_GRAPHIC) results.zones.push_back(work.blocks[b]);  // a zone without letters
    for (; p < parts.size() && static_cast<size_t>(parts[p].block) == b; ++p) {
      if (work.codes[p] != REC_OK) return work.codes[p];
      Append(results, work.read[p], !parts[p].first, work.continues[p]);
    }
  }
  PlaceLettersInZones(results);
  return REC_OK;
}

}  // namespace quenbase
