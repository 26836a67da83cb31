// A page read block by block on several recognisers.
#include "PageReadingBlocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quenbase {
namespace {

// Appends a block's results to the page's: its zones, its letters tied to them and pointing
// into the page's texts, its languages and times.
void Append(PageResults& page, PageResults& block) {
  const auto zoneBase = static_cast<int32_t>(page.zones.size());
  const auto textBase = static_cast<int32_t>(page.texts.size());
  page.zones.insert(page.zones.end(), block.zones.begin(), block.zones.end());
  for (REC_LETTERITEM& letter : block.letters) {
    letter.zone += zoneBase;
    letter.guessFirst += textBase;
    letter.info.dataBits &= ~kLetterEndOfPage;
  }
  page.letters.insert(page.letters.end(), block.letters.begin(), block.letters.end());
  page.texts += block.texts;
  for (size_t i = 0; i < page.languages.size(); ++i) page.languages[i] |= block.languages[i];
  page.times.decomposition += block.times.decomposition;
  page.times.recognition += block.times.recognition;
}

// The blocks of a page and what each gave; a block is taken by one recogniser.
struct BlockWork {
  const TessModuleEntry* entry;
  const RecognitionRequest& request;
  const std::vector<REC_ZONE>& blocks;
  std::chrono::steady_clock::time_point deadline;
  std::vector<PageResults> read;
  std::vector<RECERR> codes;
  std::atomic<size_t> next{0};

  void Run(void* recognizer) {
    for (size_t i; (i = next++) < blocks.size();) {
      if (!HoldsText(blocks[i])) continue;
      RecognitionRequest one = request;
      one.block = &blocks[i];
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

}  // namespace

RECERR ReadPageBlocks(const TessModuleEntry* entry, RecognizerPool::Lease& lease, const std::string& languages,
                      const std::string& userWords, const RecognitionRequest& request, PageResults& results) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<REC_ZONE> blocks;
  RECERR rc = entry->readLayout(lease.Recognizer(), request, results, blocks);
  if (rc != REC_OK || blocks.empty()) return rc;
  BlockWork work{entry, request, blocks, started + std::chrono::milliseconds(request.timeOut),
                 std::vector<PageResults>(blocks.size()), std::vector<RECERR>(blocks.size(), REC_OK)};
  // Helpers for the blocks beyond the first, each with a recogniser of its own while one is
  // free; a helper that gets none leaves its blocks to the others.
  const auto readable = std::count_if(blocks.begin(), blocks.end(), HoldsText);
  std::vector<std::thread> helpers;
  const long helping = std::min<long>(readable, RecognizerPool::Threads()) - 1;
  for (long i = 0; i < helping; ++i) {
    try {
      helpers.emplace_back([&] {
        RecognizerPool::Lease own;
        if (RecognizerPool::Instance().TryAcquire(entry, languages, userWords, own)) work.Run(own.Recognizer());
      });
    } catch (const std::system_error&) {  // no more threads: the page's recogniser reads the rest
      break;
    }
  }
  work.Run(lease.Recognizer());
  for (std::thread& helper : helpers) helper.join();
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (work.codes[i] != REC_OK) return work.codes[i];
    if (HoldsText(blocks[i]))
      Append(results, work.read[i]);
    else if (blocks[i].type == WT_GRAPHIC)  // a picture is a zone without letters
      results.zones.push_back(blocks[i]);
  }
  PlaceLettersInZones(results);
  return REC_OK;
}

}  // namespace quenbase
