// Recognition of engine pages and the readers of its results.
#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "EngineHandles.h"
#include "EngineState.h"
#include "MarkReader.h"
#include "Quenbase.h"
#include "pagedata/ZoneMask.h"
#include "pagedata/ZoningBytes.h"
#include "PageReading.h"
#include "PageReadingBlocks.h"
#include "RecognitionModule.h"
#include "RecognitionInput.h"
#include "RecognizerPool.h"
#include "SpellingSuggestions.h"
#include "languages/SingleLanguage.h"
#include "tav/win32.h"

namespace {

using namespace quenbase;

// The LANGUAGES value of a recogniser's language code ("eng", "chi_sim": its part before
// '_'), -1 when the engine has none.
int LanguageOfCode(const char* code) {
  int language = -1;
  if (kRecFindLanguageA(code, &language) == REC_OK) return language;
  std::string base(code);
  size_t cut = base.find('_');
  if (cut != std::string::npos && kRecFindLanguageA(base.substr(0, cut).c_str(), &language) == REC_OK) return language;
  return -1;
}

// The recogniser's languages for a session: its enabled languages ("eng+deu"), English
// when none is; OCR_LANGUAGE_ERR when one of them has no recognition data.
RECERR RecognitionLanguages(int sid, std::string& languages) {
  char buffer[1024] = {};
  const RECERR rc = kRecGetTesseractLanguagesA(sid, buffer, sizeof buffer);
  languages = rc == REC_OK ? buffer : "eng";
  return rc;
}

// The session's training data as the recogniser's user words file (UTF-8 path): empty when
// none is selected or the file cannot be read.
std::string TrainingWords(int sid) {
  char16_t path[4096] = {};
  if (kRecGetTrainingFileNameW(sid, path, 4096) != REC_OK || !path[0]) return {};
  std::string file = tav::ToUtf8(path);
  return ::access(file.c_str(), R_OK) == 0 ? file : std::string();
}

// Whether the pages of a session keep what recognition read as their II_OCR variant.
bool KeepsOcrImage(int sid) {
  HSETTING setting = 0;
  int keep = 0;
  return kRecSettingGetHandle(0, "Kernel.OcrMgr.Images.KeepOcrImage", &setting, nullptr) == REC_OK &&
         kRecSettingGetInt(sid, setting, &keep) == REC_OK && keep != 0;
}

// A copy of items in engine memory (null for none).
template <class Item, class Out>
RECERR CopyOut(const Item* items, size_t count, Out** out, int* size) {
  if (!out || !size) return API_PARAMETER_ERR;
  *out = nullptr;
  *size = 0;
  if (count == 0) return REC_OK;
  void* block = std::malloc(count * sizeof(Item));
  if (!block) return MEM_ALLOCATION_ERR;
  std::memcpy(block, items, count * sizeof(Item));
  *out = static_cast<Out*>(block);
  *size = static_cast<int>(count);
  return REC_OK;
}

// The results of a page; an empty set for a page never recognised.
RECERR FindResults(HPAGE page, std::shared_ptr<const PageResults>& results) {
  auto image = EngineHandles::Images().Find(page);
  if (!image) return API_PARAMETER_ERR;
  results = image->Results();
  if (!results) {
    static const PageResults kNone;
    results = std::shared_ptr<const PageResults>(&kNone, [](const PageResults*) {});
  }
  return REC_OK;
}

// The zone's part of the picture as 8-bit grey rows; false for a box outside the picture.
bool GreyRows(PIX* picture, const RECT& box, std::vector<uint8_t>& grey, int& width, int& height) {
  BOX* clip = boxCreate(box.left, box.top, box.right - box.left, box.bottom - box.top);
  PixPtr part(clip ? pixClipRectangle(picture, clip, nullptr) : nullptr);
  boxDestroy(&clip);
  PixPtr eight(part ? pixConvertTo8(part.get(), 0) : nullptr);
  if (!eight) return false;
  width = static_cast<int>(pixGetWidth(eight.get()));
  height = static_cast<int>(pixGetHeight(eight.get()));
  grey.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const l_int32 wpl = pixGetWpl(eight.get());
  const l_uint32* data = pixGetData(eight.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      grey[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(GET_DATA_BYTE(data + y * wpl, x));
  return true;
}

// The letters of one barcode: its text over its box (pixels of the page), certain.
void BarcodeLetters(const BarcodeRead& code, const RECT& box, int32_t zone, PageResults& results,
                    std::vector<REC_LETTERITEM>& letters) {
  const int32_t count = static_cast<int32_t>(code.text.size());
  const int32_t left = box.left + code.left, width = std::max(1, code.right - code.left);
  for (int32_t i = 0; i < count; ++i) {
    REC_LETTERITEM letter{};
    REC_LETTER& info = letter.info;
    info.left = left + width * i / count;
    info.width = std::max(1, width * (i + 1) / count - width * i / count);
    info.top = box.top + code.top;
    info.height = std::max(1, code.bottom - code.top);
    info.base = info.height;
    info.code = code.text[static_cast<size_t>(i)];
    info.confidence = 100;
    info.dataBits = kLetterCertainWord | (i + 1 == count ? kLetterEndOfWord : 0);
    info.language = info.language2 = -1;
    info.foreColor = 0x000000;
    info.backColor = 0xFFFFFF;
    letter.zone = zone;
    letter.guessFirst = static_cast<int32_t>(results.texts.size());
    letter.guessCount = 1;
    results.texts += code.text[static_cast<size_t>(i)];
    letters.push_back(letter);
  }
}

// Puts the letters of zone i, read by the engine itself, in the zone's place (the recogniser
// left that zone empty).
void PlaceZoneLetters(size_t i, std::vector<REC_LETTERITEM>& letters, PageResults& results) {
  if (letters.empty()) return;
  letters.back().info.dataBits |= kLetterEndOfZone;
  REC_ZONE& zone = results.zones[i];
  const bool last = static_cast<size_t>(zone.firstLetter) == results.letters.size();
  if (last && !results.letters.empty()) results.letters.back().info.dataBits &= ~kLetterEndOfPage;
  if (last) letters.back().info.dataBits |= kLetterEndOfPage;
  results.letters.insert(results.letters.begin() + zone.firstLetter, letters.begin(), letters.end());
  zone.letterCount = static_cast<int32_t>(letters.size());
  for (size_t k = i + 1; k < results.zones.size(); ++k) results.zones[k].firstLetter += zone.letterCount;
}

// The letter of a mark zone: 'X' over the box when marked, else a space, certain as far as
// the fill is from the threshold.
REC_LETTERITEM MarkLetter(const MarkRead& mark, const RECT& box, int32_t zone, PageResults& results) {
  REC_LETTERITEM letter{};
  REC_LETTER& info = letter.info;
  info.left = box.left;
  info.top = box.top;
  info.width = std::max<int32_t>(1, box.right - box.left);
  info.height = std::max<int32_t>(1, box.bottom - box.top);
  info.base = info.height;
  info.code = mark.marked ? u'X' : u' ';
  info.confidence = mark.confidence;
  info.dataBits = kLetterEndOfWord | (mark.confidence >= 80 ? kLetterCertainWord : 0);
  info.language = info.language2 = -1;
  info.foreColor = 0x000000;
  info.backColor = 0xFFFFFF;
  letter.zone = zone;
  letter.guessFirst = static_cast<int32_t>(results.texts.size());
  letter.guessCount = 1;
  results.texts += static_cast<char16_t>(info.code);
  return letter;
}

// Reads the zones the engine reads itself, barcodes and optical marks, into their places.
RECERR ReadEngineZones(int sid, PIX* picture, const REC_READZONE* zones, int count, PageResults& results) {
  for (int i = 0; i < count && static_cast<size_t>(i) < results.zones.size(); ++i) {
    std::vector<REC_LETTERITEM> letters;
    if (ReadsMarks(zones[i])) {
      MarkRead mark;
      RECERR rc = MarkReader::Read(sid, picture, zones[i].box, mark);
      if (rc == API_PARAMETER_ERR) continue;  // a box off the picture has no mark
      if (rc != REC_OK) return rc;
      letters.push_back(MarkLetter(mark, zones[i].box, i, results));
    } else if (ReadsBarcodes(zones[i])) {
      std::vector<uint8_t> grey;
      int width = 0, height = 0;
      if (!GreyRows(picture, zones[i].box, grey, width, height)) continue;
      std::vector<BarcodeRead> found;
      RECERR rc = ReadBarcodes(sid, grey.data(), width, height, width, found);
      if (rc != REC_OK) return rc;
      for (const BarcodeRead& code : found) BarcodeLetters(code, zones[i].box, i, results, letters);
    }
    PlaceZoneLetters(static_cast<size_t>(i), letters, results);
  }
  return REC_OK;
}

// Whether the session's default filling method or recognition module is the barcode
// reader's: a page read by its layout is then searched for barcodes, not text.
bool ReadsBarcodePage(int sid) {
  int filling = 0, module = 0;
  kRecGetDefaultFillingMethod(sid, &filling);
  kRecGetDefaultRecognitionModule(sid, &module);
  REC_READZONE defaults{};
  defaults.filling = filling >= 0 && filling < 31 ? 1 << filling : 0;
  defaults.module = module >= 0 && module < 31 ? 1 << module : 0;
  return ReadsBarcodes(defaults);
}

// The barcodes found over the whole picture, each an OCR zone over its box with its letters.
RECERR ReadBarcodePage(int sid, PIX* picture, PageResults& results) {
  const RECT whole{0, 0, static_cast<LONG>(pixGetWidth(picture)), static_cast<LONG>(pixGetHeight(picture))};
  std::vector<uint8_t> grey;
  int width = 0, height = 0;
  if (!GreyRows(picture, whole, grey, width, height)) return MEM_ALLOCATION_ERR;
  std::vector<BarcodeRead> found;
  RECERR rc = ReadBarcodes(sid, grey.data(), width, height, width, found);
  if (rc != REC_OK) return rc;
  for (const BarcodeRead& code : found) {
    const auto zone = static_cast<int32_t>(results.zones.size());
    std::vector<REC_LETTERITEM> letters;
    BarcodeLetters(code, whole, zone, results, letters);
    if (!letters.empty()) letters.back().info.dataBits |= kLetterEndOfZone;
    results.zones.push_back(REC_ZONE{RECT{code.left, code.top, code.right, code.bottom}, WT_FLOW,
                                     static_cast<int32_t>(results.letters.size()), static_cast<int32_t>(letters.size())});
    results.letters.insert(results.letters.end(), letters.begin(), letters.end());
  }
  if (!results.letters.empty()) results.letters.back().info.dataBits |= kLetterEndOfPage;
  return REC_OK;
}

// Ignore zones whitened on the recogniser's copy: no zone they overlap reads what they cover.
void BlankIgnoredZones(PIX* picture, const REC_READZONE* zones, int count) {
  l_uint32 white = 0;
  if (pixGetBlackOrWhiteVal(picture, L_GET_WHITE_VAL, &white) != 0) return;
  for (int i = 0; i < count; ++i) {
    if (zones[i].type != WT_IGNORE) continue;
    const RECT& r = zones[i].box;
    if (r.right <= r.left || r.bottom <= r.top) continue;
    BOX* box = boxCreate(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (box) pixSetInRectArbitrary(picture, box, white);
    boxDestroy(&box);
  }
}

// Recognises a page, by its layout or by the zones given, and keeps the results with it.
RECERR Recognize(int sid, HPAGE page, const REC_READZONE* zones, int zoneCount) {
  const auto started = std::chrono::steady_clock::now();
  int timeOut = 0;
  RECERR rc = EngineState::Instance().GetTimeOut(sid, &timeOut);
  if (rc != REC_OK) return rc;
  auto image = EngineHandles::Images().Find(page);
  if (!image) return API_PARAMETER_ERR;
  const TessModuleEntry* entry = nullptr;
  rc = RecognitionModule::Instance().Entry(&entry);
  if (rc != REC_OK) return rc;

  // The reading is a private picture: the recognition runs without the image's lock.
  RecognitionInput input;
  rc = input.Make(sid, *image);
  if (rc != REC_OK) return rc;
  std::vector<REC_READZONE> readZones(zones, zones + zoneCount);
  for (REC_READZONE& zone : readZones) zone.box = input.ToReading(zone.box);
  if (zones) BlankIgnoredZones(input.Picture(), readZones.data(), zoneCount);

  // Spelling is the checking subsystem's, off unless the session turns checking on; the
  // page's dictionary of the spelling language is then made while it is recognised.
  int checking = 0;
  rc = kRecGetSpell(sid, &checking);
  if (rc != REC_OK) return rc;
  int spellLanguage = 0;
  DictionaryPool* dictionaries = nullptr;
  if (checking && (rc = SpellingSuggestions::Dictionaries(sid, spellLanguage, dictionaries)) != REC_OK) return rc;
  std::optional<DictionaryPool::Reservation> spelling;
  if (checking) spelling.emplace(*dictionaries);
  std::string plus;  // what FILTER_PLUS adds
  if (zones) {
    char16_t text[512] = {};
    if (kRecGetFilterPlus(sid, text, static_cast<int>(std::size(text))) == REC_OK) plus = tav::ToUtf8(text);
  }
  auto results = std::make_shared<PageResults>();
  if (!zones && ReadsBarcodePage(sid)) {
    rc = ReadBarcodePage(sid, input.Picture(), *results);
  } else {
    std::string languages;
    rc = RecognitionLanguages(sid, languages);
    if (rc != REC_OK) return rc;
    const std::string userWords = TrainingWords(sid);
    RecognitionRequest request;
    request.picture = input.Picture();
    request.colours = input.Colours();
    request.thresholding = input.Thresholding();
    request.timeOut = timeOut;
    request.languageOf = LanguageOfCode;
    request.zones = zoneCount > 0 ? readZones.data() : zones;  // zones with no zone read nothing
    request.zoneCount = zoneCount;
    const PageReadingOptions reading = PageReadingOf(sid);
    request.reading = &reading;
    request.filterPlus = plus.c_str();
    // The recognisers are given back before the spelling check.
    const auto read = [&](const std::string& list, PageResults& out) -> RECERR {
      if (!zones && !reading.readNothing) return ReadPageBlocks(entry, list, userWords, request, out);
      RecognizerPool::Lease lease;
      RECERR done = RecognizerPool::Instance().Acquire(entry, list, userWords, lease);
      if (done != REC_OK || !zones) return done;
      return entry->recognize(lease.Recognizer(), request, out);
    };
    rc = read(languages, *results);
    const std::string single = rc == REC_OK ? SingleLanguageOf(sid, languages, *results, LanguageOfCode) : "";
    if (!single.empty()) {
      results = std::make_shared<PageResults>();
      rc = read(single, *results);
    }
  }
  if (rc == REC_OK && !zones) ApplyZoningBytes(sid, *results);
  if (rc == REC_OK && !zones) PutRejectionSymbols(sid, *results);  // zones bring their own reading
  if (rc == REC_OK && zones) rc = ReadEngineZones(sid, input.Picture(), readZones.data(), zoneCount, *results);
  if (rc == REC_OK) input.ToPage(*results);
  if (rc == REC_OK && KeepsOcrImage(sid)) rc = image->KeepReading(input.TakePageSized());
  if (rc == REC_OK && checking) SpellingSuggestions::Instance().Add(*results, sid, spellLanguage, *dictionaries);
  results->times.full = Milliseconds(std::chrono::steady_clock::now() - started);
  image->SetResults(rc == REC_OK ? std::move(results) : nullptr);
  return rc;
}

}  // namespace

RECERR kRecRecognizeW(int sid, HPAGE page, LPCWSTR reserved) {
  if (reserved) return API_PARAMETER_ERR;
  return Recognize(sid, page, nullptr, 0);
}

RECERR kRecRecognizeZonesW(int sid, HPAGE page, const REC_READZONE* zones, int count) {
  if (count < 0 || (count > 0 && !zones)) return API_PARAMETER_ERR;
  return Recognize(sid, page, zones, count);
}

RECERR kRecGetRecognitionThreads(int* threads) {
  if (!threads) return API_PARAMETER_ERR;
  *threads = RecognizerPool::Threads();
  return REC_OK;
}

RECERR kRecGetOCRZones(HPAGE page, REC_ZONE** zones, int* count) {
  if (!zones || !count) return API_PARAMETER_ERR;
  std::shared_ptr<const PageResults> results;
  RECERR rc = FindResults(page, results);
  if (rc != REC_OK) return rc;
  return CopyOut(results->zones.data(), results->zones.size(), zones, count);
}

RECERR kRecGetLetters(HPAGE page, REC_LETTERITEM** letters, int* count) {
  if (!letters || !count) return API_PARAMETER_ERR;
  std::shared_ptr<const PageResults> results;
  RECERR rc = FindResults(page, results);
  if (rc != REC_OK) return rc;
  return CopyOut(results->letters.data(), results->letters.size(), letters, count);
}

RECERR kRecGetLetterTexts(HPAGE page, LPWSTR* text, int* length) {
  if (!text || !length) return API_PARAMETER_ERR;
  std::shared_ptr<const PageResults> results;
  RECERR rc = FindResults(page, results);
  if (rc != REC_OK) return rc;
  return CopyOut(results->texts.data(), results->texts.size(), text, length);
}

RECERR kRecGetRecognitionTimes(HPAGE page, REC_TIMES* times) {
  if (!times) return API_PARAMETER_ERR;
  std::shared_ptr<const PageResults> results;
  RECERR rc = FindResults(page, results);
  if (rc != REC_OK) return rc;
  *times = results->times;
  return REC_OK;
}

RECERR kRecGetPageLanguages(HPAGE page, int32_t* languages) {
  if (!languages) return API_PARAMETER_ERR;
  std::shared_ptr<const PageResults> results;
  RECERR rc = FindResults(page, results);
  if (rc != REC_OK) return rc;
  std::memcpy(languages, results->languages.data(), sizeof(int32_t) * results->languages.size());
  return REC_OK;
}
