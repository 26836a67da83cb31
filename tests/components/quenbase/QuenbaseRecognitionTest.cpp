// Recognition of small pages: zones, letters with their attributes, spaces, guesses, the
// module's start and the recogniser pool shared by pages recognised on several threads.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Morlisk.h"
#include "QuenbaseTestSupport.h"

namespace {

using namespace quenbase;
using namespace quenbase_test;

// Results of a page read back through the engine's readers.
struct Read {
  std::vector<REC_ZONE> zones;
  std::vector<REC_LETTERITEM> letters;
  // One run of UTF-16 text shared by the letters, which point into it by index through guessFirst
  // and suggestionFirst. It holds zero characters between words, so it is kept by length and not
  // as a C string.
  std::u16string texts;

  // The end-of-line bit sits on a line's last letter, so the last line also gets its '\n'. A code
  // of 128 or more becomes '?'. Positions in this string run ahead of positions in letters by one
  // for each '\n' already passed.
  std::string Text() const {  // the letters' codes, lines ended by '\n'
    std::string text;
    for (const REC_LETTERITEM& l : letters) {
      text += static_cast<char>(l.info.code < 128 ? l.info.code : '?');
      if (l.info.dataBits & kLetterEndOfLine) text += '\n';
    }
    return text;
  }
};

// Copies the engine's three arrays and frees them, so the result stays valid after the page is
// recognised again or freed. Failures are recorded with EXPECT, so the arrays are still released
// and the test goes on.
Read ReadResults(HPAGE page) {
  Read read;
  REC_ZONE* zones = nullptr;
  REC_LETTERITEM* letters = nullptr;
  LPWSTR texts = nullptr;
  int zoneCount = 0, letterCount = 0, length = 0;
  EXPECT_EQ(kRecGetOCRZones(page, &zones, &zoneCount), REC_OK);
  EXPECT_EQ(kRecGetLetters(page, &letters, &letterCount), REC_OK);
  EXPECT_EQ(kRecGetLetterTexts(page, &texts, &length), REC_OK);
  // The pointers start null and the counts zero. Adding zero to a null pointer is allowed in C++,
  // so a page without results gives empty vectors here.
  read.zones.assign(zones, zones + zoneCount);
  read.letters.assign(letters, letters + letterCount);
  // The length is passed because the text has zeros inside it; without it the copy would end at
  // the first word. The empty literal stands in for a null pointer, which assign must not be
  // given.
  read.texts.assign(texts ? texts : u"", static_cast<size_t>(length));
  kRecFree(zones);
  kRecFree(letters);
  kRecFree(texts);
  return read;
}

// Goes through PNG in memory, so the picture enters by the engine's own decoder and brings its
// resolution with it. The caller owns the returned image and must hand it to Keep or free it.
HIMG Load(PIX* pix) {
  l_uint8* data = nullptr;
  size_t size = 0;
  EXPECT_EQ(pixWriteMemPng(&data, &size, pix, 0.0f), 0);
  HIMG img = nullptr;
  EXPECT_EQ(kRecDecodeImgM(0, data, size, &img), REC_OK);
  // The buffer was allocated by Leptonica, so it goes back through Leptonica's own release
  // function.
  lept_free(data);
  return img;
}

class RecognitionTest : public StartedEngine {
 protected:
  // Recognises a picture; the image is freed with the test.
  Read Recognize(PIX* pix, RECERR expected = REC_OK) {
    // Handed to Keep before recognition, so the image is freed even when the result is not the
    // expected one.
    HIMG img = Keep(Load(pix));
    EXPECT_EQ(kRecRecognizeW(0, img, nullptr), expected);
    return ReadResults(img);
  }
  // Takes over the image and returns the same handle, so that a Load can be wrapped in it. Add a
  // handle once and do not free it elsewhere, because TearDown frees each entry.
  HIMG Keep(HIMG img) {
    m_images.push_back(img);
    return img;
  }
  // Images are freed while the engine is still running, then the base class stops it. EXPECT is
  // needed here: an ASSERT would return at the first failure and leave the engine started for the
  // next test.
  void TearDown() override {
    for (HIMG img : m_images) EXPECT_EQ(kRecFreeImg(img), REC_OK);
    StartedEngine::TearDown();
  }

  std::vector<HIMG> m_images;
};

// Checking (the spell checker) on for the default session while it lives.
struct Checking {
  // An ASSERT that fails returns from the test body, so the switch back is left to the destructor.
  // As a local of the test it ends before TearDown, while the engine can still take the setting.
  Checking() { EXPECT_EQ(kRecSetSpell(0, 1), REC_OK); }
  ~Checking() { EXPECT_EQ(kRecSetSpell(0, 0), REC_OK); }
};

bool Has(const REC_LETTERITEM& letter, int32_t bit) { return (letter.info.dataBits & bit) != 0; }

// The suggestions attached to a letter.
std::vector<std::u16string> SuggestionsAt(const Read& read, size_t at) {
  std::vector<std::u16string> words;
  const REC_LETTERITEM& l = read.letters[at];
  const char16_t* text = read.texts.data() + l.suggestionFirst;
  // The words lie one after another, each closed by a zero, so the step is the word's length plus
  // one. With "small" at index 40 the next word starts at 46. The step runs after a word was
  // added, so back() is valid, and a count of zero gives an empty list.
  for (int32_t i = 0; i < l.suggestionCount; ++i, text += words.back().size() + 1) words.emplace_back(text);
  return words;
}

// Looks for the whole word at whatever place in the list, so a test does not depend on how the
// suggestions are ranked.
bool Suggests(const Read& read, size_t at, const std::u16string& word) {
  std::vector<std::u16string> words = SuggestionsAt(read, at);
  return std::find(words.begin(), words.end(), word) != words.end();
}

TEST_F(RecognitionTest, LettersOfAPageWithTheirZoneSpacesAndAttributes) {
  OwnedPix page = TextPage({"THE QUICK BROWN FOX", "jumps over 12 lazy dogs."});
  HIMG img = Keep(Load(page.get()));
  ASSERT_EQ(kRecRecognizeW(0, img, nullptr), REC_OK);
  Read read = ReadResults(img);
  // Has to be an ASSERT: the fixed positions used further down, and the neighbours read around a
  // space, are valid only for exactly this text.
  ASSERT_EQ(read.Text(), "THE QUICK BROWN FOX\njumps over 12 lazy dogs.\n");

  ASSERT_EQ(read.zones.size(), 1u);
  const REC_ZONE& zone = read.zones[0];
  EXPECT_EQ(zone.type, WT_FLOW);
  EXPECT_EQ(zone.firstLetter, 0);
  // With a single zone starting at letter 0, its count must cover the whole letter array.
  EXPECT_EQ(zone.letterCount, static_cast<int32_t>(read.letters.size()));
  EXPECT_GT(zone.box.right - zone.box.left, static_cast<LONG>(pixGetWidth(page.get()) / 2));

  int32_t lineHeight = 0;
  for (size_t i = 0; i < read.letters.size(); ++i) {
    const REC_LETTERITEM& l = read.letters[i];
    const REC_LETTER& info = l.info;
    SCOPED_TRACE(static_cast<char>(info.code));
    EXPECT_EQ(l.zone, 0);
    EXPECT_GE(info.left, zone.box.left);
    EXPECT_LE(info.left + info.width, zone.box.right);
    EXPECT_GE(info.top, zone.box.top);
    EXPECT_LE(info.top + info.height, zone.box.bottom);
    EXPECT_GE(info.confidence, 0);
    EXPECT_LE(info.confidence, 100);
    EXPECT_EQ(info.language, 0);
    EXPECT_EQ(info.foreColor, 0x000000);
    EXPECT_EQ(info.backColor, 0xFFFFFF);
    EXPECT_GT(info.fontSize, 5);
    EXPECT_LT(info.fontSize, 30);
    lineHeight = std::max(lineHeight, info.height);
    // Neither line begins or ends with a blank, so the letters at i - 1 and i + 1 exist and belong
    // to the same line.
    if (info.code == ' ') {
      // Between two words of a line, from the end of one to the start of the next.
      EXPECT_EQ(l.spaceKind, kSpaceBlank);
      EXPECT_EQ(l.spaceCount, 1);
      EXPECT_EQ(info.left, read.letters[i - 1].info.left + read.letters[i - 1].info.width);
      EXPECT_EQ(info.left + info.width, read.letters[i + 1].info.left);
      EXPECT_TRUE(Has(read.letters[i - 1], kLetterEndOfWord));
      continue;
    }
    EXPECT_EQ(l.spaceCount, 0);
    // The base line is inside the capitals' box and at or above the descenders' bottom.
    EXPECT_GT(info.base, 0);
    // Two pixels of tolerance let the base line fall just under the box of a letter without a
    // descender.
    EXPECT_LE(info.base, info.height + 2);
    // An ASSERT, since the next line uses guessFirst as an index, which means something only when
    // there is at least one guess.
    ASSERT_GE(l.guessCount, 1);
    EXPECT_EQ(read.texts[static_cast<size_t>(l.guessFirst)], static_cast<char16_t>(info.code));  // first guess first
  }
  // Line breaks are not letters, so the second line starts right after the 19 letters of the
  // first. For example letter(1, 11) is index 30, the '1' of "12".
  auto letter = [&](size_t line, size_t at) -> const REC_LETTERITEM& {
    size_t index = line == 0 ? at : std::string("THE QUICK BROWN FOX").size() + at;
    return read.letters[index];
  };
  EXPECT_TRUE(Has(letter(0, 2), kLetterEndOfWord));  // "THE"
  EXPECT_FALSE(Has(letter(0, 1), kLetterEndOfWord));
  EXPECT_TRUE(Has(letter(0, 18), kLetterEndOfLine));  // "FOX"
  EXPECT_FALSE(Has(letter(0, 18), kLetterEndOfPage));
  EXPECT_TRUE(Has(letter(0, 5), kLetterCertainWord));   // "QUICK" is in the dictionary
  EXPECT_FALSE(Has(letter(1, 11), kLetterCertainWord));  // "12" is not
  const REC_LETTERITEM& last = read.letters.back();
  // The page's last letter closes the word, line, paragraph, zone and page together, so it must
  // carry all five bits.
  for (int32_t bit : {kLetterEndOfWord, kLetterEndOfLine, kLetterEndOfParagraph, kLetterEndOfZone, kLetterEndOfPage}) {
    EXPECT_TRUE(Has(last, bit)) << bit;
  }
  // One flag per language. Exactly one may be set, and it must be the language that the letters
  // name by index 0.
  int32_t languages[kLanguageCount] = {};
  ASSERT_EQ(kRecGetPageLanguages(img, languages), REC_OK);
  EXPECT_EQ(languages[0], 1);
  EXPECT_EQ(std::count(std::begin(languages), std::end(languages), 1), 1);

  // A copy of the page carries its results; recognising again replaces them.
  HIMG copy = nullptr;
  ASSERT_EQ(kRecDuplicateImg(0, img, &copy), REC_OK);
  Keep(copy);
  EXPECT_EQ(ReadResults(copy).Text(), read.Text());
  // Results belong to their image: recognising a second page must leave those of the first as they
  // were.
  OwnedPix other = TextPage({"SECOND PAGE"});
  HIMG second = Keep(Load(other.get()));
  ASSERT_EQ(kRecRecognizeW(0, second, nullptr), REC_OK);
  EXPECT_EQ(ReadResults(second).Text(), "SECOND PAGE\n");
  EXPECT_EQ(ReadResults(img).Text(), read.Text());
}

// Text turned a quarter has lines running top to bottom: each of its blocks is vertical text,
// on a page read whole (one block) and on one read block by block (two columns).
TEST_F(RecognitionTest, TextTurnedAQuarterIsReadAsVerticalTextWholeOrBlockByBlock) {
  const std::vector<std::string> lines = {"THE QUICK BROWN FOX", "JUMPS OVER THE LAZY DOG", "AND RUNS INTO THE WOOD",
                                          "WHERE THE OWLS CALL"};
  OwnedPix column = TextPage(lines);
  const int width = static_cast<int>(pixGetWidth(column.get())), height = static_cast<int>(pixGetHeight(column.get()));
  // The two copies are stacked with a gap of 200 pixels, since the quarter turn then puts them
  // side by side as columns. A new one-bit picture is all zeros, which is white.
  OwnedPix columns(pixCreate(width, height * 2 + 200, 1));
  pixRasterop(columns.get(), 0, 0, width, height, PIX_SRC, column.get(), 0, 0);
  pixRasterop(columns.get(), 0, height + 200, width, height, PIX_SRC, column.get(), 0, 0);
  // A picture made with pixCreate has no resolution of its own, so it is given the 300 dpi that
  // TextPage sets on the single column.
  pixSetResolution(columns.get(), 300, 300);
  struct Case {
    const char* what;
    PIX* page;
    size_t blocks;
  };
  for (const Case& c : {Case{"one block", column.get(), 1}, Case{"two columns", columns.get(), 2}}) {
    SCOPED_TRACE(c.what);
    OwnedPix turned(pixRotateOrth(c.page, 1));
    const Read read = Recognize(turned.get());
    ASSERT_EQ(read.zones.size(), c.blocks);
    for (const REC_ZONE& zone : read.zones) EXPECT_EQ(zone.type, WT_VERTTEXT);
    // The words are not compared; the test asks for the number and type of the zones and for some
    // letters.
    EXPECT_FALSE(read.letters.empty());
  }
}

TEST_F(RecognitionTest, WithCheckingOnWordsMissingFromTheDictionaryGetSuggestionsOnTheirFirstLetter) {
  OwnedPix page = TextPage({"a smal mistake, (wrogn) again"});
  // The same picture is read first with checking off, which shows that the suggestions further
  // down come from the switch and not from the page.
  Read unchecked = Recognize(page.get());
  ASSERT_EQ(unchecked.Text(), "a smal mistake, (wrogn) again\n");
  for (const REC_LETTERITEM& l : unchecked.letters) EXPECT_EQ(l.suggestionCount, 0);  // checking is off
  Checking checking;
  Read read = Recognize(page.get());
  ASSERT_EQ(read.Text(), "a smal mistake, (wrogn) again\n");
  auto suggestions = [&](size_t at) { return SuggestionsAt(read, at); };
  // Position 2 is the 's' of "smal", after "a" and a space.
  std::vector<std::u16string> smal = suggestions(2);
  ASSERT_FALSE(smal.empty());
  EXPECT_LE(smal.size(), 5u);
  EXPECT_NE(std::find(smal.begin(), smal.end(), u"small"), smal.end());
  std::vector<std::u16string> wrogn = suggestions(17);  // after the bracket
  EXPECT_NE(std::find(wrogn.begin(), wrogn.end(), u"wrong"), wrogn.end());
  // None of these may carry suggestions: 0 is "a", 1 a space, 3 the second letter of "smal", 7 the
  // start of "mistake", 16 the bracket before "wrogn" and 24 the start of "again". The comma and
  // the brackets must not make a good word look unknown.
  for (size_t at : {0u, 1u, 3u, 7u, 16u, 24u}) EXPECT_TRUE(suggestions(at).empty()) << at;
}

TEST_F(RecognitionTest, ColouredLettersGetTheirColoursWhenColoursAreRetained) {
  // Red letters on yellow.
  OwnedPix page = TextPage({"COLOUR TEXT"}, 32, 0xff000000, 0xffff0000);
  struct Case {
    int retain;  // RETAINCOLOR
    int32_t fore, back;
  };
  // Leptonica keeps red in the highest byte and the engine in the lowest, so 0xff000000 comes back
  // as 0x0000FF and 0xffff0000 as 0x00FFFF. With the setting at 0 the same page must report black
  // on white.
  for (const Case& c : {Case{2, 0x0000FF, 0x00FFFF}, Case{1, 0x0000FF, 0x00FFFF}, Case{0, 0x000000, 0xFFFFFF}}) {
    SCOPED_TRACE(c.retain);
    ASSERT_EQ(kRecSetRetainColor(0, c.retain), REC_OK);
    Read read = Recognize(page.get());
    ASSERT_EQ(read.Text(), "COLOUR TEXT\n");
    for (const REC_LETTERITEM& l : read.letters) {
      // A space has no ink to take a colour from, so its colours are left out of the check.
      if (l.info.code == ' ') continue;
      SCOPED_TRACE(static_cast<char>(l.info.code));
      EXPECT_EQ(l.info.foreColor, c.fore);  // 0x00BBGGRR
      EXPECT_EQ(l.info.backColor, c.back);
    }
  }
}

TEST_F(RecognitionTest, BlankAndUnrecognisedPagesHaveNoLetters) {
  HIMG blank = nullptr;
  ASSERT_EQ(kRecCreateImg(0, 400, 200, 300, 300, 1, &blank), REC_OK);
  Keep(blank);
  // Reading results from a page that was never recognised is not an error: the readers return
  // REC_OK with nothing in them.
  Read never = ReadResults(blank);
  EXPECT_TRUE(never.letters.empty());
  EXPECT_TRUE(never.zones.empty());
  // Starts at 1 so that the zero expected below proves the call wrote to the array.
  int32_t languages[kLanguageCount] = {1};
  ASSERT_EQ(kRecGetPageLanguages(blank, languages), REC_OK);
  EXPECT_EQ(languages[0], 0);
  ASSERT_EQ(kRecRecognizeW(0, blank, nullptr), REC_OK);
  EXPECT_TRUE(ReadResults(blank).letters.empty());
}

TEST_F(RecognitionTest, BadArgumentsTimeOutsAndMissingLanguageData) {
  OwnedPix page = TextPage({"SOME WORDS ON A LINE", "AND MORE WORDS ON ANOTHER", "AND A THIRD LINE OF THEM"});
  HIMG img = Keep(Load(page.get()));
  // The last argument must be null; a text there is refused.
  EXPECT_EQ(kRecRecognizeW(0, img, u"zones"), API_PARAMETER_ERR);
  EXPECT_EQ(kRecRecognizeW(9, img, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(kRecRecognizeW(0, nullptr, nullptr), API_PARAMETER_ERR);
  REC_LETTERITEM* letters = nullptr;
  int count = 0;
  EXPECT_EQ(kRecGetLetters(img, nullptr, &count), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetLetters(img, &letters, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetPageLanguages(img, nullptr), API_PARAMETER_ERR);
  HIMG freed = nullptr;
  ASSERT_EQ(kRecDuplicateImg(0, img, &freed), REC_OK);
  ASSERT_EQ(kRecFreeImg(freed), REC_OK);
  // The stale handle must be recognised as such and refused. It was not given to Keep, because it
  // is already freed.
  EXPECT_EQ(kRecRecognizeW(0, freed, nullptr), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetLetters(freed, &letters, &count), API_PARAMETER_ERR);

  // A time-out far shorter than the recognition ends it without results.
  ASSERT_EQ(kRecRecognizeW(0, img, nullptr), REC_OK);
  ASSERT_EQ(kRecSetTimeOut(0, 1), REC_OK);
  EXPECT_EQ(kRecRecognizeW(0, img, nullptr), API_TIMEOUT_ERR);
  EXPECT_TRUE(ReadResults(img).letters.empty());
  // Zero lifts the limit again; the recognitions below need their full time.
  ASSERT_EQ(kRecSetTimeOut(0, 0), REC_OK);

  // Recognisers started from a folder without language data cannot start; the pool is
  // emptied by the engine's stop, so the next start looks again.
  ASSERT_EQ(kRecQuit(), REC_OK);
  ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK);
  ::setenv("TESSDATA_PREFIX", "/nonexistent/tessdata", 1);
  // The folder is changed after the engine's start and still counts, so recognisers are started by
  // the first recognition and not by kRecInitW.
  EXPECT_EQ(kRecRecognizeW(0, img, nullptr), OCR_LANGUAGE_ERR);
  ::unsetenv("TESSDATA_PREFIX");
  // Works without another restart, so a failed start must not be remembered in the pool.
  EXPECT_EQ(kRecRecognizeW(0, img, nullptr), REC_OK);
}

TEST(RecognitionModuleTest, TheModuleIsLoadedAtStartWithOneOpenMpThread) {
  // Noted before the start, because the start may set this variable itself. A value that was
  // already there belongs to the user and is not checked.
  bool chosen = std::getenv("OMP_THREAD_LIMIT") != nullptr;
  // RTLD_NOLOAD gives a handle only when the library is already in the process, so this asks
  // without loading. The handle still counts as a reference and has to be closed.
  void* runtime = ::dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (runtime) ::dlclose(runtime);
  ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK);
  if (!chosen && !runtime) {
    ASSERT_NE(std::getenv("OMP_THREAD_LIMIT"), nullptr);
    EXPECT_STREQ(std::getenv("OMP_THREAD_LIMIT"), "1");
  }
  void* module = ::dlopen(QUENBASE_TESS_MODULE, RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(module, nullptr);  // loaded from the engine's folder at the start
  if (module) ::dlclose(module);
  EXPECT_EQ(kRecQuit(), REC_OK);
}

TEST(RecognitionModuleTest, AnOpenMpRuntimeLoadedBeforeTheStartKeepsItsThreads) {
  void* module = ::dlopen(QUENBASE_TESS_MODULE, RTLD_LAZY | RTLD_NOLOAD);
  if (module) ::dlclose(module);
  // Both conditions last for the whole process and cannot be undone here, so the case can be
  // tested only when this test runs before any other start of the engine.
  if (module || std::getenv("OMP_THREAD_LIMIT")) GTEST_SKIP() << "the module was loaded by an earlier test";
  TempFolder folder;
  // The temporary stream closes at the end of the statement, so the settings are on disk before
  // MorliskInit reads them. The relative log name ends up beside this file.
  std::ofstream(folder.File("morlisk_log.ini")) << "[Log]\nEnabled=1\nLevel=6\nFile=trace.log\n";
  ASSERT_EQ(MorliskInit(folder.File("morlisk_log.ini").c_str()), 1);
  // Loads the runtime for real and keeps it open, so that it is present before the engine starts.
  // The log was opened earlier still, to catch the warning given during that start.
  void* runtime = ::dlopen("libgomp.so.1", RTLD_NOW);
  ASSERT_NE(runtime, nullptr);
  ASSERT_EQ(kRecInitW(u"Maker", u"Product"), REC_OK);
  EXPECT_EQ(std::getenv("OMP_THREAD_LIMIT"), nullptr);  // too late to take effect: only a warning
  MorliskRelease();
  std::stringstream trace;
  trace << std::ifstream(folder.File("trace.log")).rdbuf();
  EXPECT_NE(trace.str().find("OMP_THREAD_LIMIT=1 cannot take effect"), std::string::npos) << trace.str();
  OwnedPix page = TextPage({"STILL READ"});
  // There is no fixture here, so the image is freed by hand, before the engine is stopped.
  HIMG img = Load(page.get());
  EXPECT_EQ(kRecRecognizeW(0, img, nullptr), REC_OK);
  EXPECT_EQ(kRecFreeImg(img), REC_OK);
  EXPECT_EQ(kRecQuit(), REC_OK);
  ::dlclose(runtime);
}

TEST_F(RecognitionTest, PagesRecognisedOnSeveralThreadsAtOnceEachGetTheirOwnText) {
  const std::vector<std::vector<std::string>> texts = {{"FIRST PAGE OF FOUR", "alpha beta"},
                                                       {"SECOND PAGE HERE", "gamma delta"},
                                                       {"THIRD PAGE NOW", "epsilon zeta"},
                                                       {"FOURTH PAGE LAST", "theta iota"}};
  std::vector<HIMG> pages;
  for (const auto& lines : texts) {
    OwnedPix page = TextPage(lines);
    pages.push_back(Keep(Load(page.get())));
  }
  for (int round = 0; round < 2; ++round) {  // the second round reuses the started recognisers
    // Each thread writes its own element and the vector is not resized while they run, so no lock
    // is needed. The results are judged on the main thread after the joins.
    std::vector<RECERR> results(pages.size(), REC_OK);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < pages.size(); ++i) {
      // The index is captured by value because the loop changes it while the threads run.
      threads.emplace_back([&, i] { results[i] = kRecRecognizeW(0, pages[i], nullptr); });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(results[i], REC_OK);
      EXPECT_EQ(ReadResults(pages[i]).Text(), texts[i][0] + "\n" + texts[i][1] + "\n");
    }
  }
}

// A word checked once is not checked again: pages after the first take its suggestions
// from what was kept, each at its own place among the page's texts.
TEST_F(RecognitionTest, WordsSeenOnEarlierPagesGetTheSameSuggestionsOnLaterOnes) {
  const std::vector<std::string> texts = {"a smal mistake", "wrogn and smal", "smal wrogn"};
  std::vector<HIMG> pages;
  for (const std::string& line : texts) {
    OwnedPix page = TextPage({line});
    pages.push_back(Keep(Load(page.get())));
  }
  // Switched on before the first thread starts and off after the last has been joined, so the
  // shared setting does not change during a recognition.
  Checking checking;
  // In the first round pages sharing "smal" or "wrogn" may be checking the same word at the same
  // moment. In the second, the suggestions come from what the first round kept.
  for (int round = 0; round < 2; ++round) {  // at once, then with every word kept
    std::vector<std::thread> threads;
    for (HIMG page : pages) threads.emplace_back([page] { EXPECT_EQ(kRecRecognizeW(0, page, nullptr), REC_OK); });
    for (std::thread& t : threads) t.join();
    SCOPED_TRACE(round);
    std::vector<Read> read;
    for (HIMG page : pages) read.push_back(ReadResults(page));
    ASSERT_EQ(read[0].Text(), "a smal mistake\n");
    ASSERT_EQ(read[1].Text(), "wrogn and smal\n");
    ASSERT_EQ(read[2].Text(), "smal wrogn\n");
    EXPECT_TRUE(Suggests(read[0], 2, u"small"));
    EXPECT_TRUE(Suggests(read[1], 0, u"wrong"));
    // "wrogn and " takes ten letters, so "smal" starts at 10; on the third page "smal " takes
    // five, so "wrogn" starts at 5.
    EXPECT_TRUE(Suggests(read[1], 10, u"small"));
    EXPECT_TRUE(Suggests(read[2], 0, u"small"));
    EXPECT_TRUE(Suggests(read[2], 5, u"wrong"));
    // The whole lists must agree, order included, although the word stands at a different place on
    // each page.
    EXPECT_EQ(SuggestionsAt(read[0], 2), SuggestionsAt(read[2], 0));
    for (size_t at : {0u, 7u}) EXPECT_TRUE(SuggestionsAt(read[0], at).empty()) << at;  // "a", "mistake"
    EXPECT_TRUE(SuggestionsAt(read[1], 6).empty());                                     // "and"
  }
}

}  // namespace
