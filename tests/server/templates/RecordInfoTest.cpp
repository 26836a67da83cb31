// GetRecordInfo: a record of the type library that holds an object's class.
#include <gtest/gtest.h>

#include "RecordInfo.h"
#include "TemplateEvents.h"

namespace {

constexpr GUID kTestRect = tav::MakeGuid("0D5B3C35-4444-4C7E-9D0B-2E61A4C7F301");

// Class information of the test library's coclass, as an object of the system answers it.
struct ClassInfo final : IProvideClassInfo {
  ITypeInfo* type = nullptr;
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetClassInfo(ITypeInfo** ppTI) override {
    *ppTI = type;
    if (type) type->AddRef();
    return type ? S_OK : E_FAIL;
  }
};

TEST(RecordInfo, FindsTheRecordThroughTheClassAndPassesFailuresOn) {
  ITypeLib* library = nullptr;
  ASSERT_EQ(LoadTypeLib(TEMPLATE_EVENTS_TLB, &library), S_OK);
  ClassInfo info;
  ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_TemplateSource, &info.type), S_OK);
  library->Release();

  IRecordInfo* record = nullptr;
  ASSERT_EQ(GetRecordInfo(&info, kTestRect, &record), S_OK);
  ULONG size = 0;
  EXPECT_EQ(record->GetSize(&size), S_OK);
  EXPECT_EQ(size, sizeof(TESTRECT));
  record->Release();

  EXPECT_EQ(GetRecordInfo(&info, GUID_NULL, &record), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(GetRecordInfo(&info, kTestRect, nullptr), E_POINTER);
  info.type->Release();
  info.type = nullptr;
  EXPECT_EQ(GetRecordInfo(&info, kTestRect, &record), E_FAIL);
}

}  // namespace
