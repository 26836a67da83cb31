// Error information: the object's fields and the per-thread slot.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform.h"

namespace {

// Checks that an error object gives back the fields set on it and that each thread keeps its own
// current error. MakeError builds an object through ICreateErrorInfo and hands over a single
// reference as IErrorInfo, and Take turns a returned BSTR into a std::u16string and frees it. The
// tests then follow that reference by the counts Release returns, as it moves between the caller
// and the slot. Each test must therefore balance its own references.
std::u16string Take(BSTR b) {
  std::u16string s(b, SysStringLen(b));
  SysFreeString(b);
  return s;
}

// The result is the caller's to release: QueryInterface adds a reference and the creation
// reference is dropped before returning, so the count is 1.
IErrorInfo* MakeError(const char16_t* description) {
  ICreateErrorInfo* create = nullptr;
  EXPECT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(description));
  IErrorInfo* info = nullptr;
  EXPECT_EQ(create->QueryInterface(IID_PPV_ARGS(&info)), S_OK);
  create->Release();
  return info;
}

TEST(ErrorInfo, FieldsReadBackAsSet) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  const GUID iid = IID_IDispatch;
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(u"Tavrelix.Engine"));
  create->SetDescription(const_cast<LPOLESTR>(u"went wrong"));
  create->SetHelpFile(nullptr);
  create->SetHelpContext(17);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_PPV_ARGS(&info)), S_OK);
  create->Release();

  GUID guid{};
  BSTR text = nullptr;
  DWORD context = 0;
  ASSERT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, iid);
  ASSERT_EQ(info->GetSource(&text), S_OK);
  EXPECT_EQ(Take(text), u"Tavrelix.Engine");
  ASSERT_EQ(info->GetDescription(&text), S_OK);
  EXPECT_EQ(Take(text), u"went wrong");
  // Take has already freed what text points to, so the null seen next can only have been written
  // by this call.
  ASSERT_EQ(info->GetHelpFile(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 17u);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(info->QueryInterface(IID_PPV_ARGS(&unknown)), S_OK);
  unknown->Release();
  // A count of 0 shows that the references taken through the other interfaces were all given back.
  EXPECT_EQ(info->Release(), 0u);
}

TEST(ErrorInfo, SlotIsPerThreadAndGetTakesIt) {
  IErrorInfo* info = MakeError(u"mine");
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);

  HRESULT other = E_FAIL;
  // Starts out non-null so that the null expected below proves the failed get wrote to it.
  IErrorInfo* seen = info;
  std::thread([&] { other = GetErrorInfo(0, &seen); }).join();
  EXPECT_EQ(other, S_FALSE);
  EXPECT_EQ(seen, nullptr) << "another thread has its own slot";

  IErrorInfo* got = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
  EXPECT_EQ(got, info);
  // One reference remains, the one from MakeError, and it is used again below.
  EXPECT_EQ(got->Release(), 1u) << "the slot's reference was handed over";
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE) << "taken";
  EXPECT_EQ(got, nullptr);

  // The slot holds its own reference; null clears it.
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  // This drops the test's own reference; the 1 left belongs to the slot.
  EXPECT_EQ(info->Release(), 1u);
  // Takes a reference back while the slot still keeps the object alive. Without it, clearing the
  // slot would free the object and the last Release would touch freed memory.
  info->AddRef();
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
  EXPECT_EQ(info->Release(), 0u);

  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ErrorInfo, ThreadEndReleasesItsSlot) {
  IErrorInfo* info = MakeError(u"left behind");
  // The join makes sure the thread has ended before the count is read.
  std::thread([&] { SetErrorInfo(0, info); }).join();
  EXPECT_EQ(info->Release(), 0u) << "the ended thread's reference was released";
}

}  // namespace
