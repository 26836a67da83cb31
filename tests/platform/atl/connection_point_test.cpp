// Connection points: cookies, slot reuse, refusals, enumeration and the container.
#include <gtest/gtest.h>

#include <vector>

#include "test_interfaces.h"

using namespace ATL;

namespace {

// ITestEvents is the interface the source calls out on, so it appears in the connection point map
// and not in the COM map; clients reach it through the container.
class CSource : public CComObjectRootEx<CComMultiThreadModel>,
                public ITestA,
                public IConnectionPointContainerImpl<CSource>,
                public IConnectionPointImpl<CSource, &IID_ITestEvents> {
 public:
  BEGIN_COM_MAP(CSource)
  COM_INTERFACE_ENTRY(ITestA)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CSource)
  CONNECTION_POINT_ENTRY(IID_ITestEvents)
  END_CONNECTION_POINT_MAP()

  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
};

class CSink : public CComObjectRootEx<CComMultiThreadModel>, public ITestEvents {
 public:
  BEGIN_COM_MAP(CSink)
  COM_INTERFACE_ENTRY(ITestEvents)
  END_COM_MAP()
  STDMETHOD(Ping)(LONG) override { return S_OK; }
};

// It lacks ITestEvents, so the connection point has to refuse it as a sink.
class CNotASink : public CComObjectRootEx<CComMultiThreadModel>, public ITestB {
 public:
  BEGIN_COM_MAP(CNotASink)
  COM_INTERFACE_ENTRY(ITestB)
  END_COM_MAP()
  STDMETHOD(GetB)(LONG*) override { return S_OK; }
};

template <class T, class I>
CComPtr<I> Make() {
  CComPtr<I> p;
  EXPECT_EQ(CComCreator<CComObject<T>>::CreateInstance(nullptr, IidOf<I>(), reinterpret_cast<void**>(&p)), S_OK);
  return p;
}

class ConnectionPoint : public ::testing::Test {
 protected:
  // Each test starts with a fresh source and its single connection point. The point counts on the
  // source, so both members must be released before the source can go away.
  void SetUp() override {
    source = Make<CSource, ITestA>();
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(source->QueryInterface(&container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_ITestEvents, &point), S_OK);
  }
  CComPtr<ITestA> source;
  CComPtr<IConnectionPoint> point;
};

TEST_F(ConnectionPoint, CookiesCountFromOneAndFreedSlotsAreReused) {
  std::vector<CComPtr<ITestEvents>> sinks;
  for (DWORD expected = 1; expected <= 5; ++expected) {  // the fifth grows the array to 8
    sinks.push_back(Make<CSink, ITestEvents>());
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sinks.back(), &cookie), S_OK);
    EXPECT_EQ(cookie, expected);
    // One reference is the vector's and the other is held by the connection point.
    EXPECT_EQ(RefCount(sinks.back()), 2u);
  }
  // Freeing cookie 2 leaves a hole among five connections. The next Advise fills it and gets 2
  // again; the one after finds slots 1 to 5 taken and gets 6. The same sink may be connected
  // twice, each time with its own cookie.
  EXPECT_EQ(point->Unadvise(2), S_OK);
  EXPECT_EQ(RefCount(sinks[1]), 1u);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sinks[1], &cookie), S_OK);
  EXPECT_EQ(cookie, 2u);
  ASSERT_EQ(point->Advise(sinks[1], &cookie), S_OK);
  EXPECT_EQ(cookie, 6u);
}

TEST_F(ConnectionPoint, RefusesBadSinksAndUnknownCookies) {
  CComPtr<ITestEvents> sink = Make<CSink, ITestEvents>();
  CComPtr<ITestB> notSink = Make<CNotASink, ITestB>();
  // A start value other than 0 shows that a refused Advise resets the cookie.
  DWORD cookie = 77;
  EXPECT_EQ(point->Advise(notSink, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(RefCount(notSink), 1u);
  cookie = 77;
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(point->Advise(sink, nullptr), E_POINTER);

  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
  // With one connection made, 0 is no valid cookie, 2 names a slot that is not in use and 99 lies
  // far outside the array.
  for (DWORD unknown : {0u, 2u, 99u}) EXPECT_EQ(point->Unadvise(unknown), CONNECT_E_NOCONNECTION) << unknown;
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  // A cookie is good for one Unadvise; a second success would release the sink twice.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST_F(ConnectionPoint, EnumeratesItsConnectionsInSlotOrder) {
  CComPtr<ITestEvents> sinks[3] = {Make<CSink, ITestEvents>(), Make<CSink, ITestEvents>(), Make<CSink, ITestEvents>()};
  DWORD cookie = 0;
  for (auto& sink : sinks) ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
  // This leaves cookies 1 and 3 with an empty slot between them, which the enumeration has to step
  // over.
  ASSERT_EQ(point->Unadvise(2), S_OK);

  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  EXPECT_EQ(point->EnumConnections(nullptr), E_POINTER);
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  // Three were asked for and two exist, hence S_FALSE. The two entries are still valid, and their
  // references belong to the caller.
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, 1u);
  EXPECT_EQ(data[1].dwCookie, 3u);
  // IsEqualObject compares COM identities, so it holds even if pUnk is not the same pointer as the
  // ITestEvents one.
  EXPECT_TRUE(sinks[0].IsEqualObject(data[0].pUnk));
  EXPECT_TRUE(sinks[2].IsEqualObject(data[1].pUnk));
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();

  // The snapshot holds its sinks, and its clone starts where it stands.
  EXPECT_EQ(RefCount(sinks[0]), 3u);
  // The three references are the test's, the connection point's and the enumerator's. After Reset
  // and Skip(1) the position is at the second entry; the clone copies it and so delivers cookie 3
  // first. The original is released beforehand to show that the clone does not depend on it.
  ASSERT_EQ(connections->Reset(), S_OK);
  ASSERT_EQ(connections->Skip(1), S_OK);
  CComPtr<IEnumConnections> clone;
  ASSERT_EQ(connections->Clone(&clone), S_OK);
  connections.Release();
  ASSERT_EQ(clone->Next(1, data, nullptr), S_OK);
  EXPECT_EQ(data[0].dwCookie, 3u);
  data[0].pUnk->Release();
  clone.Release();
  // With both enumerators gone, only the references of the test and the connection point remain.
  EXPECT_EQ(RefCount(sinks[0]), 2u);
}

TEST_F(ConnectionPoint, PointLivesInItsOwner) {
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, IID_ITestEvents);
  EXPECT_EQ(RefCount(source), 2u);  // the point's reference counts on the owner
  // Although it counts on its owner, the point is a COM object with its own identity: its IUnknown
  // is itself, and the owner's interfaces cannot be queried from it. The way back is
  // GetConnectionPointContainer.
  CComPtr<IUnknown> identity;
  ASSERT_EQ(point->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(static_cast<void*>(identity.p), static_cast<void*>(point.p));
  identity.Release();
  CComPtr<ITestA> notThere;
  EXPECT_EQ(point->QueryInterface(&notThere), E_NOINTERFACE);

  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(point->GetConnectionPointContainer(&container), S_OK);
  EXPECT_TRUE(container.IsEqualObject(source));
  IConnectionPoint* other = reinterpret_cast<IConnectionPoint*>(1);
  EXPECT_EQ(container->FindConnectionPoint(IID_Unused, &other), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(other, nullptr);

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* listed[2] = {};
  ULONG fetched = 0;
  // Two were asked for, but the map has one entry, so the result is S_FALSE with one pointer to
  // release.
  EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(listed[0], point.p);
  listed[0]->Release();
}

TEST_F(ConnectionPoint, ReleasingTheOwnerReleasesItsSinks) {
  CComPtr<ITestEvents> sink = Make<CSink, ITestEvents>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
  EXPECT_EQ(RefCount(sink), 2u);
  // The point's reference would keep the source alive, so both have to go. The source's
  // destruction then gives up its reference to the sink, taking that count from 2 to 1.
  point.Release();
  source.Release();
  EXPECT_EQ(RefCount(sink), 1u);
}

}  // namespace

namespace {

TEST_F(ConnectionPoint, AtlAdviseFindsThePointByInterface) {
  CComPtr<ITestEvents> sink = Make<CSink, ITestEvents>();
  DWORD cookie = 0;
  // AtlAdvise queries the source for its container, finds the point for the interface and advises
  // the sink in one call.
  ASSERT_EQ(AtlAdvise(source, sink, IID_ITestEvents, &cookie), S_OK);
  EXPECT_EQ(cookie, 1u);
  EXPECT_EQ(AtlAdvise(source, sink, IID_Unused, &cookie), CONNECT_E_NOCONNECTION);
  // The literal 1 is the cookie of the first connection, so this does not depend on what the
  // failed call above left in the variable.
  EXPECT_EQ(AtlUnadvise(source, IID_ITestEvents, 1), S_OK);
  EXPECT_EQ(AtlUnadvise(source, IID_ITestEvents, 1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(RefCount(sink), 1u);
}

// A table-strong stream unmarshals any number of times until it is freed.
TEST(MarshalStream, UnmarshalsRepeatedlyUntilFreed) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    // The inner scope makes the smart pointer let go of its object before CoUninitialize runs.
    CComPtr<ITestEvents> sink = Make<CSink, ITestEvents>();
    IStream* stream = nullptr;
    ASSERT_EQ(AtlMarshalPtrInProc(sink, IID_ITestEvents, &stream), S_OK);
    for (int i = 0; i < 3; ++i) {
      // Declared inside the loop, the pointer is empty on each pass and gives back its reference
      // before the next one.
      CComPtr<IUnknown> unmarshalled;
      ASSERT_EQ(AtlUnmarshalPtr(stream, IID_ITestEvents, &unmarshalled), S_OK);
      EXPECT_TRUE(sink.IsEqualObject(unmarshalled));
    }
    // Freeing also drops the reference the marshalled data held on the sink, which the count of 1
    // confirms.
    EXPECT_EQ(AtlFreeMarshalStream(stream), S_OK);
    EXPECT_EQ(RefCount(sink), 1u);
    EXPECT_EQ(AtlMarshalPtrInProc(sink, IID_ITestEvents, nullptr), E_POINTER);
  }
  CoUninitialize();
}

}  // namespace
