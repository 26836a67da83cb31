/*
 * Checks how result codes become names and texts, and how the calls that fill a caller's buffer
 * report a bad or short one. Name and Text wrap the two lookup calls so that the table and range
 * tests can compare plain strings. The later tests call the engine directly, because they look at
 * return codes, reported sizes and bytes that must stay untouched. Nothing is shared between the
 * tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Quenbase.h"
#include "tav/win32.h"

namespace {

using namespace quenbase;

std::string Name(RECERR code) {
  LPCSTR name = nullptr;
  return kRecGetErrorInfo(code, &name) == REC_OK && name ? name : "<none>";
}

// The result code is ignored. The buffer starts zeroed, so a call that writes nothing comes back
// as an empty string.
std::string Text(RECERR code) {
  char buffer[1024] = {};
  int size = sizeof buffer;
  kRecGetErrorUITextA(code, 0, 0, buffer, &size);
  return buffer;
}

RECERR Code(uint32_t value) { return static_cast<RECERR>(value); }

TEST(QuenbaseErrors, NamedCodesHaveTheirNamesAndTexts) {
  struct Case {
    uint32_t code;
    const char* name;
    const char* text;
  };
  // Values starting with 0x8 have error names here, those starting with 0x0004 warning names. A
  // null text means the wording is not pinned and only has to be non-empty.
  const Case cases[] = {
      {0x00000000, "REC_OK", "No error."},
      {0x8004C001, "TAVR_E_NOTALLOWED", "Operation not allowed."},
      {0x8004C003, "TAVR_E_ENGINEINITFAILED", "Engine not initialized."},
      {0x8004C012, "TAVR_E_CONVERTERNOTFOUND", "Converter not found."},
      {0x0004C013, "TAVR_W_ZONEINVALID", "Some zones have incorrect attributes."},
      {0x8004C405, "API_PROCESS_ABORTED_ERR", nullptr},
      {0x8004C407, "API_MODULEMISSING_ERR", nullptr},
      {0x8004C408, "API_MODULELOAD_ERR", nullptr},
      {0x8004C409, "API_MODULEENTRY_ERR", nullptr},
      {0x8004C524, "RSD_BADPAPERSOURCE", nullptr},
      {0x0004C529, "RSD_WARNPAPERSIZE", nullptr},
      {0x8004D002, "SPL_NOINIT_ERR", nullptr},
      {0x0004D00B, "SPL_NOMORE_WARN", nullptr},
      {0x8004D907, "STSMN_NOTFOUND_ERR", nullptr},
      {0x8004DC0B, "DOCUMENT_ZOP_NOTFOUND_ERR", "Zone not found."},
      {0x8004DC0D, "DOCUMENT_ZOP_NEEDOCR_ERR", "OCR needed."},
      {0x8004DD01, "WORKFLOW_START_ERR", "The starting of the active workflow has failed."},
      {0x8004DD07, "WORKFLOW_INACTIVE_ERR", "The workflow is inactive but the method needs an active one."},
      {0x8004DD0C, "WORKFLOW_PARAMNOTFOUND_ERR", "Parameter not found."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Name(Code(c.code)), c.name) << std::hex << c.code;
    if (c.text)
      EXPECT_EQ(Text(Code(c.code)), c.text) << c.name;
    else
      EXPECT_FALSE(Text(Code(c.code)).empty()) << c.name;
  }
}

TEST(QuenbaseErrors, EveryCodeOfTheServerAndWorkflowRangesIsKnown) {
  for (uint32_t code = 0x8004C001; code <= 0x8004C012; ++code) {
    // rfind with position 0 matches only at the start, so a result of 0 means the name has this
    // prefix.
    EXPECT_EQ(Name(Code(code)).rfind("TAVR_E_", 0), 0u) << std::hex << code;
    EXPECT_FALSE(Text(Code(code)).empty()) << std::hex << code;
  }
  for (uint32_t code = 0x8004DD01; code <= 0x8004DD0C; ++code) {
    EXPECT_EQ(Name(Code(code)).rfind("WORKFLOW_", 0), 0u) << std::hex << code;
    EXPECT_FALSE(Text(Code(code)).empty()) << std::hex << code;
  }
}

TEST(QuenbaseErrors, UnknownCodeGivesNoNameAndAnEmptyText) {
  // Starts non-null to show that a failed lookup clears the caller's pointer.
  LPCSTR name = "stale";
  EXPECT_EQ(kRecGetErrorInfo(Code(0x8004C0FF), &name), API_PARAMETER_ERR);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(kRecGetErrorInfo(REC_OK, nullptr), API_PARAMETER_ERR);

  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  int size = sizeof buffer;
  EXPECT_EQ(kRecGetErrorUITextA(Code(0x8004C0FF), 0, 0, buffer, &size), API_PARAMETER_ERR);
  EXPECT_EQ(buffer[0], '\0');
  // An empty text still needs one byte, its terminator.
  EXPECT_EQ(size, 1);
}

TEST(QuenbaseErrors, SmallBufferIsTruncatedAndTerminated) {
  const std::string full = "Engine not initialized.";
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // Eight bytes hold seven characters and the terminator, so "Engine " is left and buffer[8] is
  // the first byte that must keep its 'x'. The size comes back as 24: 23 characters plus the
  // terminator.
  int size = 8;
  EXPECT_EQ(kRecGetErrorUITextA(TAVR_E_ENGINEINITFAILED, 0, 0, buffer, &size), API_BUFFERSIZE_ERR);
  EXPECT_STREQ(buffer, full.substr(0, 7).c_str());
  EXPECT_EQ(buffer[8], 'x') << "nothing is written past the given size";
  EXPECT_EQ(size, static_cast<int>(full.size() + 1));

  size = static_cast<int>(full.size() + 1);
  char exact[32];
  EXPECT_EQ(kRecGetErrorUITextA(TAVR_E_ENGINEINITFAILED, 0, 0, exact, &size), REC_OK);
  EXPECT_EQ(exact, full);

  size = 0;
  EXPECT_EQ(kRecGetErrorUITextA(TAVR_E_ENGINEINITFAILED, 0, 0, buffer, &size), API_PARAMETER_ERR);
  EXPECT_EQ(size, static_cast<int>(full.size() + 1)) << "a zero size asks for the size needed";
  EXPECT_EQ(kRecGetErrorUITextA(TAVR_E_ENGINEINITFAILED, 0, 0, buffer, nullptr), API_PARAMETER_ERR);
  size = -4;
  EXPECT_EQ(kRecGetErrorUITextA(TAVR_E_ENGINEINITFAILED, 0, 0, buffer, &size), API_PARAMETER_ERR);
  EXPECT_EQ(buffer[8], 'x');
}

TEST(QuenbasePaths, DllPathIsTheFolderOfTheEngineLibrary) {
  // The capacity passed is counted in char16_t elements, not in bytes.
  char16_t path[520] = {};
  ASSERT_EQ(kRecGetDllPathW(path, 520), REC_OK);
  std::string folder = tav::ToUtf8(path);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(folder + "libQuenbase.so")) << folder;

  // Only three of the four elements are offered, so the last one shows a write past the limit.
  char16_t small[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(kRecGetDllPathW(small, 3), API_BUFFERSIZE_ERR);
  EXPECT_EQ(small[0], u'\0') << "a path that does not fit is not cut";
  EXPECT_EQ(small[3], u'd');
  EXPECT_EQ(kRecGetDllPathW(nullptr, 520), API_PARAMETER_ERR);
  EXPECT_EQ(kRecGetDllPathW(small, 0), API_PARAMETER_ERR);
}

}  // namespace
