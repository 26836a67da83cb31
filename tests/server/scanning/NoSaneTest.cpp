// Scanning when SANE offers no device: its configuration (SANE_CONFIG_DIR, read once per
// process) names no backend. The collection is made, lists nothing and fails cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "../engine/EngineClient.h"

using namespace engine_test;

namespace {

// Points SANE at an empty folder before the engine is created, then asks the scanners collection
// for its count, an item, the selection and an enumeration. An empty collection is an ordinary
// object here: it counts and enumerates with success codes, and only asking for a particular
// scanner gives an error.
TEST(ScanningWithoutSane, NoScannerIsListedAndNothingFails) {
  const auto empty = g_folder / "no_sane";
  std::filesystem::create_directories(empty);
  setenv("SANE_CONFIG_DIR", empty.c_str(), 1);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  IEngine* engine = nullptr;
  ASSERT_EQ(CreateEngine(&engine), S_OK);
  ASSERT_EQ(InitEngine(engine, u"Brindlemoor", u"Tests"), S_OK);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(engine->get_Scanners(&dispatch), S_OK);
  IScanners* scanners = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IID_IScanners, reinterpret_cast<void**>(&scanners)), S_OK);
  dispatch->Release();
  // Starts at -1 so that the 0 below shows the call wrote it.
  LONG count = -1;
  EXPECT_EQ(scanners->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  VARIANT first;
  VariantInit(&first);
  first.vt = VT_I4;
  first.lVal = 0;
  IScanner* scanner = nullptr;
  EXPECT_EQ(scanners->get_Item(first, &scanner), DISP_E_BADINDEX);
  EXPECT_EQ(scanners->get_Selected(nullptr, &scanner), E_NOINTERFACE);
  EXPECT_EQ(scanner, nullptr);
  IUnknown* items = nullptr;
  ASSERT_EQ(scanners->get__NewEnum(&items), S_OK);
  IEnumVARIANT* enumerator = nullptr;
  ASSERT_EQ(items->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
  VARIANT item;
  VariantInit(&item);
  // S_FALSE is COM's answer when fewer items came than were asked for, here none.
  EXPECT_EQ(enumerator->Next(1, &item, nullptr), S_FALSE);
  enumerator->Release();
  items->Release();
  scanners->Release();
  engine->Release();
  CoUninitialize();
}

}  // namespace
