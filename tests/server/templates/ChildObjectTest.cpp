// Tear-off and cached tear-off children of a test owner.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CachedTearOffObject.h"
#include "TearOffObject.h"

namespace {

struct IOwnerFace : IUnknown {};
struct IChildFace : IUnknown {};
struct ICollectionFace : IUnknown {};

}  // namespace
TAV_INTERFACE_ID(IOwnerFace, "0D5B3C21-3333-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(IChildFace, "0D5B3C22-3333-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(ICollectionFace, "0D5B3C23-3333-4C7E-9D0B-2E61A4C7F301");

namespace {

using namespace ATL;

std::vector<std::string> g_log;             // order of teardown steps
// Counts FinalConstruct calls, failed ones included. It is atomic because the caching test
// requests the collection from two threads.
std::atomic<int> g_collectionsMade{0};
HRESULT g_childConstructResult = S_OK;       // what the next FinalConstruct answers
HRESULT g_collectionConstructResult = S_OK;

// The children name their owner as a template argument, while the owner's map names
// TestCollection, so the owner is declared here and defined after them.
class TestOwner;

class TestChild : public IChildFace, public CComTearOffObjectBase<TestOwner, CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(TestChild)
  COM_INTERFACE_ENTRY(IChildFace)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct() { return g_childConstructResult; }
  // Logged apart from the destructor so that a test can see what happens between the two steps.
  void FinalRelease() { g_log.push_back("child FinalRelease"); }
  ~TestChild() { g_log.push_back("child destroyed"); }
};

class TestCollection : public ICollectionFace, public CComTearOffObjectBase<TestOwner, CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(TestCollection)
  COM_INTERFACE_ENTRY(ICollectionFace)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widens a creation race
    // Counted before the result is returned, so a refused construction followed by a good one
    // gives 2.
    ++g_collectionsMade;
    return g_collectionConstructResult;
  }
  ~TestCollection() { g_log.push_back("collection destroyed"); }
};


class TestOwner : public IOwnerFace, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // ICollectionFace is not a base of this class. Requests for it go to the creator, which keeps
  // the child it made in m_pCollection for later requests.
  BEGIN_COM_MAP(TestOwner)
  COM_INTERFACE_ENTRY(IOwnerFace)
  COM_INTERFACE_ENTRY_CACHE_CREATOR(IidOf<ICollectionFace>(), CCachedTearOffObject<TestCollection>, m_pCollection)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  void FinalRelease() {
    // Gives up the cache's reference before the owner's destructor runs, which puts "collection
    // destroyed" ahead of "owner destroyed" in the log. The pointer is null if no collection was
    // requested or its creation failed.
    if (m_pCollection) m_pCollection->Release();
    m_pCollection = nullptr;
  }
  ~TestOwner() { g_log.push_back("owner destroyed"); }

  IUnknown* m_pCollection = nullptr;
};

// Reads the reference count through the value Release returns. The caller must already hold a
// reference, otherwise the Release here would be the last one and destroy the object.
ULONG Count(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

class ChildObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_collectionsMade = 0;
    g_childConstructResult = g_collectionConstructResult = S_OK;
    CComObject<TestOwner>* made = nullptr;
    ASSERT_EQ(CComObject<TestOwner>::CreateInstance(&made), S_OK);
    owner = made;
    // CreateInstance hands back an object with a count of zero, so this is the fixture's own
    // reference, the 1 in the counts the tests expect.
    owner->AddRef();
  }
  void TearDown() override {
    // Tests that drop this reference themselves set owner to null, which prevents a second
    // release.
    if (owner) owner->Release();
  }
  CComObject<TestOwner>* owner = nullptr;
};

TEST_F(ChildObjects, TearOffCreationFailuresLeaveTheOwnerAsItWas) {
  // Starts as a non-null value so that the null check below proves the failed call cleared it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CTearOffObject<TestChild>::CreateInstance(owner, IidOf<IChildFace>(), nullptr), E_POINTER);
  // Creation refuses an interface that only the owner has, although a living child does answer for
  // it, as the next test shows.
  EXPECT_EQ(CTearOffObject<TestChild>::CreateInstance(owner, IidOf<IOwnerFace>(), &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  g_childConstructResult = E_ACCESSDENIED;
  EXPECT_EQ(CTearOffObject<TestChild>::CreateInstance(owner, IidOf<IChildFace>(), &p), E_ACCESSDENIED);
  EXPECT_EQ(p, nullptr);
  // The refused attempts must not leave a reference on the owner behind.
  EXPECT_EQ(Count(owner), 1u);
  g_childConstructResult = S_FALSE;  // any success code counts as success
  ASSERT_EQ(CTearOffObject<TestChild>::CreateInstance(owner, IidOf<IChildFace>(), &p), S_OK);
  static_cast<IChildFace*>(p)->Release();
}

TEST_F(ChildObjects, TearOffHasItsOwnIdentityAnswersTheOwnersInterfacesAndKeepsItAlive) {
  IChildFace *a = nullptr, *b = nullptr;
  ASSERT_EQ(CTearOffObject<TestChild>::CreateInstance(owner, IID_PPV_ARGS(&a)), S_OK);
  ASSERT_EQ(CTearOffObject<TestChild>::CreateInstance(owner, IID_PPV_ARGS(&b)), S_OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(Count(a), 1u);
  // One reference from the fixture and one from each of the two children: 1 + 2 = 3.
  EXPECT_EQ(Count(owner), 3u);

  IUnknown* unknown = nullptr;
  ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, a);  // the child's own first interface, not the owner's
  unknown->Release();
  IOwnerFace* face = nullptr;
  ASSERT_EQ(a->QueryInterface(IID_PPV_ARGS(&face)), S_OK);
  EXPECT_EQ(face, static_cast<IOwnerFace*>(owner));
  face->Release();

  // Takes the owner from 3 references to 2, and the next line to 1, the one held by a. The log now
  // ends with the entries of b, so it is cleared before a is released.
  b->Release();
  owner->Release();  // the client's last reference; a keeps the owner alive
  owner = nullptr;
  EXPECT_TRUE(g_log.empty() || g_log.back() != "owner destroyed");
  g_log.clear();
  a->Release();
  // The owner goes between the two child steps: FinalRelease can still use the owner, but the
  // child's destructor runs after a last reference to it was dropped.
  EXPECT_EQ(g_log, (std::vector<std::string>{"child FinalRelease", "owner destroyed", "child destroyed"}));
}

TEST_F(ChildObjects, CachedChildIsMadeOnceSharesTheOwnersCountAndLivesWithIt) {
  ICollectionFace* collections[2] = {nullptr, nullptr};
  // Both threads ask while the cache may still be empty. The sleep in FinalConstruct makes it
  // likely that the second request arrives during the first construction.
  std::thread other([&] { owner->QueryInterface(IID_PPV_ARGS(&collections[1])); });
  ASSERT_EQ(owner->QueryInterface(IID_PPV_ARGS(&collections[0])), S_OK);
  other.join();
  ASSERT_NE(collections[1], nullptr);
  EXPECT_EQ(collections[0], collections[1]);
  EXPECT_EQ(g_collectionsMade, 1);
  // The fixture's reference plus one for each collection pointer gives 3. The cache's own
  // reference is not among them; if it were, the owner would keep itself alive.
  EXPECT_EQ(Count(owner), 3u);  // the collection's references are the owner's
  collections[1]->Release();

  IUnknown* unknown = nullptr;
  ASSERT_EQ(collections[0]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, collections[0]);
  unknown->Release();
  IOwnerFace* face = nullptr;
  ASSERT_EQ(collections[0]->QueryInterface(IID_PPV_ARGS(&face)), S_OK);
  EXPECT_EQ(face, static_cast<IOwnerFace*>(owner));
  face->Release();

  collections[0]->Release();  // the client's last reference does not destroy it
  EXPECT_TRUE(g_log.empty());
  owner->Release();
  owner = nullptr;
  EXPECT_EQ(g_log, (std::vector<std::string>{"collection destroyed", "owner destroyed"}));
}

TEST_F(ChildObjects, FailedCachedCreationLeavesTheCacheEmptyForTheNextRequest) {
  g_collectionConstructResult = E_ACCESSDENIED;
  ICollectionFace* collection = nullptr;
  EXPECT_EQ(owner->QueryInterface(IID_PPV_ARGS(&collection)), E_ACCESSDENIED);
  EXPECT_EQ(collection, nullptr);
  EXPECT_EQ(owner->m_pCollection, nullptr);
  // The refused child is destroyed at once, not kept until the owner goes.
  EXPECT_EQ(g_log, std::vector<std::string>{"collection destroyed"});
  EXPECT_EQ(Count(owner), 1u);

  g_collectionConstructResult = S_OK;
  ASSERT_EQ(owner->QueryInterface(IID_PPV_ARGS(&collection)), S_OK);
  // The failed attempt and this successful one make 2, so the earlier error was not remembered.
  EXPECT_EQ(g_collectionsMade, 2);
  collection->Release();
}

}  // namespace
