// What the pages tests share: a document of an initialised engine, its Pages collection,
// pages put into its hub document directly (without images), and small variant helpers.
#pragma once

#include <string>
#include <vector>

#include "DMPages.h"
#include "DocumentsClient.h"

namespace pages_test {

using namespace documents_test;

// Advises sink on the connection point iid of object; the cookie, 0 on failure.
inline DWORD Advise(IUnknown* object, IUnknown* sink, REFIID iid) {
  IConnectionPointContainer* container = Query<IConnectionPointContainer>(object, IID_IConnectionPointContainer);
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  if (container && SUCCEEDED(container->FindConnectionPoint(iid, &point))) {
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    point->Release();
  }
  if (container) container->Release();
  return cookie;
}
inline HRESULT Unadvise(IUnknown* object, REFIID iid, DWORD cookie) {
  IConnectionPointContainer* container = Query<IConnectionPointContainer>(object, IID_IConnectionPointContainer);
  IConnectionPoint* point = nullptr;
  HRESULT hr = container ? container->FindConnectionPoint(iid, &point) : E_NOINTERFACE;
  if (SUCCEEDED(hr)) {
    hr = point->Unadvise(cookie);
    point->Release();
  }
  if (container) container->Release();
  return hr;
}

// The GUID of the calling thread's error information, taken; GUID_NULL for none.
inline GUID ErrorGuid() {
  GUID guid = GUID_NULL;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    info->GetGUID(&guid);
    info->Release();
  }
  return guid;
}

// The identity of an object (its IUnknown).
inline IUnknown* Identity(IUnknown* object) {
  IUnknown* identity = nullptr;
  if (object && SUCCEEDED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
    identity->Release();
  return identity;
}

inline VARIANT Text(const OLECHAR* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}
inline VARIANT Double(double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}
inline VARIANT Object(IUnknown* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  return v;
}
inline VARIANT Omitted() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

// The elements of a one-dimensional array of longs; lower bound checked to be 0.
inline std::vector<LONG> Longs(SAFEARRAY* array) {
  std::vector<LONG> items;
  if (!array) return items;
  LONG lower = -1, upper = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(lower, 0);
  SafeArrayGetUBound(array, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    LONG value = 0;
    SafeArrayGetElement(array, &i, &value);
    items.push_back(value);
  }
  return items;
}

class PagesTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    document = Add();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->get_Pages(&pages), S_OK);
  }
  void TearDown() override {
    if (pages) pages->Release();
    if (document) document->Release();
    DocumentsTest::TearDown();
  }

  static DM::IP<DM::IDMPages> HubPages(IDocument* of) {
    DM::IP<DM::IDMPages> list;
    DM::IP<DM::IDMDocument> hub = HubDocumentOf(of);
    if (hub) {
      EXPECT_EQ(hub->GetPages(&list), S_OK);
    }
    return list;
  }
  // Appends count pages without image to the document's hub document; their ids.
  static std::vector<LONG> AddHubPages(IDocument* to, int count) {
    std::vector<LONG> ids;
    DM::IP<DM::IDMPages> list = HubPages(to);
    for (int i = 0; i < count; ++i) {
      DM::IP<DM::IDMPage> page;
      EXPECT_EQ(list->InsertImage(-1, nullptr, &page, nullptr), S_OK);
      LONG id = 0;
      if (page) page->GetUniqueID(&id);
      ids.push_back(id);
    }
    return ids;
  }
  IPage* Item(LONG index) {
    IPage* page = nullptr;
    EXPECT_EQ(pages->get_Item(index, &page), S_OK);
    return page;
  }
  // The unique ids of the pages in their order, read through the collection.
  std::vector<LONG> Order() {
    SAFEARRAY* ids = nullptr;
    EXPECT_EQ(pages->UniqueIDs(PS_NONE, PS_NONE, &ids), S_OK);
    std::vector<LONG> order = Longs(ids);
    if (ids) SafeArrayDestroy(ids);
    return order;
  }

  IDocument* document = nullptr;
  IPages* pages = nullptr;
};

}  // namespace pages_test
