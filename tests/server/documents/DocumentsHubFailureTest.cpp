// Documents.Add when the hub cannot make the document's environment: the hub's result, and
// nothing listed, fired or left behind.
#include <dlfcn.h>

#include "DocumentsClient.h"

namespace {

using namespace documents_test;

TEST_F(DocumentsTest, ADocumentWithoutAnEnvironmentFailsAddAndLeavesNothingListed) {
  ASSERT_NE(EngineFolder().find("failing_hub_folder"), std::string::npos) << "the hub must be the test's own";
  // RTLD_NOLOAD finds only a library that is already loaded, so the switch below is thrown in the
  // same hub instance that the engine uses.
  void* hub = dlopen(HubPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(hub, nullptr);
  auto fail = reinterpret_cast<void (*)(HRESULT)>(dlsym(hub, "FailingHubFailEnvironments"));
  ASSERT_NE(fail, nullptr);
  const HRESULT kRefused = static_cast<HRESULT>(0x80040A02u);

  // Made before the failure, this document shows that a failed Add leaves existing entries alone:
  // the count stays 1.
  IDocument* kept = Add();
  fail(kRefused);
  // A non-null start value proves that Add itself clears the output when it fails.
  IDocument* document = reinterpret_cast<IDocument*>(1);
  EXPECT_EQ(documents->Add(&document), kRefused);
  EXPECT_EQ(document, nullptr);
  EXPECT_EQ(Count(), 1);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("KitDocument.FinalConstruct: Creating new Document failed! HRESULT = "), std::string::npos);
  EXPECT_NE(trace.find("Documents.Add: failed! HRESULT = "), std::string::npos);
  // With the failure switched off, the same collection must work again.
  fail(S_OK);
  EXPECT_EQ(documents->Add(&document), S_OK);
  EXPECT_EQ(Count(), 2);
  document->Release();
  kept->Release();
  EXPECT_EQ(Count(), 0);
  dlclose(hub);
}

}  // namespace
