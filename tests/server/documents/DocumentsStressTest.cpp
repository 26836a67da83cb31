// Documents added and released on several threads while others list them: no document is
// handed out once its last reference is going, nothing crashes or leaks (run under the
// sanitizers), and the list ends empty.
#include <atomic>
#include <thread>

#include "DocumentsClient.h"

namespace {

using namespace documents_test;

TEST_F(DocumentsTest, AddingReleasingAndListingOnSeveralThreads) {
  constexpr int kWriters = 4, kReaders = 3, kRounds = 40;
  std::atomic<int> writersLeft{kWriters};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int round = 0; round < kRounds; ++round) {
        IDocument* document = nullptr;
        if (documents->Add(&document) != S_OK) {
          ++failures;
          continue;
        }
        LONG id = 0;
        document->get_UniqueID(&id);
        IDocument* found = nullptr;
        if (documents->ItemByUniqueID(id, &found) == S_OK && found != document) ++failures;  // a reader may have removed it
        if (found) found->Release();
        if (round % 3 == 0) document->Close();
        document->Release();
      }
      --writersLeft;
      CoUninitialize();
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&, r] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      while (writersLeft > 0) {
        LONG count = 0;
        documents->get_Count(&count);
        IDocument* item = nullptr;
        if (documents->get_Item(0, &item) == S_OK) {
          LONG id = 0;
          item->get_UniqueID(&id);
          if (r == 0) documents->Remove(Long(0));  // races with the writers' releases
          item->Release();
        }
        IUnknown* unknown = nullptr;
        if (documents->get__NewEnum(&unknown) == S_OK) {
          IEnumVARIANT* each = nullptr;
          unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&each));
          unknown->Release();
          VARIANT v;
          VariantInit(&v);
          ULONG fetched = 0;
          while (each && each->Next(1, &v, &fetched) == S_OK) VariantClear(&v);
          if (each) each->Release();
        }
      }
      CoUninitialize();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Count(), 0);
}

}  // namespace
