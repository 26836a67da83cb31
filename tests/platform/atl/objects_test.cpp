// Object roots, shells, interface maps, tear-offs, aggregation and class factories.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "test_interfaces.h"

using namespace ATL;

// Two interfaces that share ITestB as their base.
struct IFaceX : ITestB {
  STDMETHOD(X)() = 0;
};
TAV_INTERFACE_ID(IFaceX, "5B1E0A01-0000-4000-8000-00000000B001");
// A class that derives from both contains ITestB twice, so a cast to it must name the path, as
// CMapped does with COM_INTERFACE_ENTRY2.
struct IFaceY : ITestB {
  STDMETHOD(Y)() = 0;
};
TAV_INTERFACE_ID(IFaceY, "5B1E0A01-0000-4000-8000-00000000B002");

namespace {

// Two interfaces, IUnknown answered by ITestA. FinalRelease makes a stray AddRef/Release
// pair, which must not start a second destruction.
class CSimple : public CComObjectRootEx<CComMultiThreadModel>, public ITestA, public ITestB {
 public:
  BEGIN_COM_MAP(CSimple)
  COM_INTERFACE_ENTRY(ITestA)
  COM_INTERFACE_ENTRY(ITestB)
  END_COM_MAP()

  CSimple() { ++alive; }
  virtual ~CSimple() { --alive; }
  // The creators offer no way to pass arguments to the object, so a test chooses the result
  // beforehand through the static field.
  HRESULT FinalConstruct() { return finalConstructResult; }
  void FinalRelease() {
    ++finalReleases;
    // The count is recorded before the stray pair, and the test compares it with
    // kDestructionGuard. Because it stands that high, the Release below cannot bring it to zero
    // again.
    countInFinalRelease = m_dwRef;
    AddRef();
    Release();
  }
  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
  STDMETHOD(GetB)(LONG* value) override {
    *value = 2;
    return S_OK;
  }

  // The counters are static and outlive a test, so the fixture clears them before each one.
  static void Reset() {
    alive = 0;
    finalReleases = 0;
    finalConstructResult = S_OK;
    countInFinalRelease = 0;
  }
  static inline int alive = 0;
  static inline int finalReleases = 0;
  static inline HRESULT finalConstructResult = S_OK;
  static inline LONG countInFinalRelease = 0;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { CSimple::Reset(); }
  // An object still alive here means that a reference was leaked somewhere in the test.
  void TearDown() override { EXPECT_EQ(CSimple::alive, 0); }
};

// Module locks (above the starting level) with the object's count at 1, 2, then 1 again.
struct ShellCase {
  const char* shell;
  // The creators share one signature, so the table can drive each shell through the same steps.
  _ATL_CREATORFUNC* create;
  LONG locksAt1, locksAt2, locksAgainAt1;
};

TEST_F(ShellTest, CountsAndModuleLocksFollowTheShell) {
  // CComObject locks the module for its whole life. The no-lock shell never does. The cached shell
  // treats its first reference as the cache's own and locks only while there is a second one,
  // hence 0, 1, 0.
  const ShellCase cases[] = {
      {"CComObject", CComCreator<CComObject<CSimple>>::CreateInstance, 1, 1, 1},
      {"CComObjectNoLock", CComCreator<CComObjectNoLock<CSimple>>::CreateInstance, 0, 0, 0},
      {"CComObjectCached", CComCreator<CComObjectCached<CSimple>>::CreateInstance, 0, 1, 0},
  };
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.shell);
    // Other parts of the process may hold locks already, so only differences from this level are
    // compared.
    const LONG base = ModuleLocks();
    ITestA* a = nullptr;
    ASSERT_EQ(c.create(nullptr, IidOf<ITestA>(), reinterpret_cast<void**>(&a)), S_OK);
    EXPECT_EQ(RefCount(a), 1u);
    EXPECT_EQ(ModuleLocks() - base, c.locksAt1);
    ITestB* b = nullptr;
    ASSERT_EQ(a->QueryInterface(&b), S_OK);
    // The count is read through the first pointer although the second was just handed out: the
    // interfaces of one object share one count.
    EXPECT_EQ(RefCount(a), 2u);
    EXPECT_EQ(ModuleLocks() - base, c.locksAt2);
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(ModuleLocks() - base, c.locksAgainAt1);
    EXPECT_EQ(CSimple::alive, 1);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(CSimple::alive, 0);
    EXPECT_EQ(CSimple::finalReleases, 1);
    EXPECT_EQ(CSimple::countInFinalRelease, kDestructionGuard);
    EXPECT_EQ(ModuleLocks(), base);
    // Without this the next shell would start with finalReleases at 1, and its check for exactly
    // one call would fail.
    CSimple::Reset();
  }
}

TEST_F(ShellTest, CreateInstanceStartsAtZero) {
  const LONG base = ModuleLocks();
  CComObject<CSimple>* p = nullptr;
  ASSERT_EQ(CComObject<CSimple>::CreateInstance(&p), S_OK);
  // Unlike CComCreator, this CreateInstance returns a plain object pointer with no reference on
  // it, so the caller must call AddRef before using it as a COM object.
  EXPECT_EQ(p->m_dwRef, 0);
  // The module lock is taken on construction and not with the first reference.
  EXPECT_EQ(ModuleLocks(), base + 1);
  EXPECT_EQ(p->AddRef(), 1u);
  // The count goes from 1 back to 0, which destroys the object and frees the lock, so p must not
  // be used any more.
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(ModuleLocks(), base);
  EXPECT_EQ(CComObject<CSimple>::CreateInstance(nullptr), E_POINTER);
}

TEST_F(ShellTest, FailedFinalConstructDestroysTheHalfMadeObject) {
  const LONG base = ModuleLocks();
  // E_ABORT is not a code the creators give by themselves here, so seeing it shows that the result
  // of FinalConstruct is passed on.
  CSimple::finalConstructResult = E_ABORT;

  CComObject<CSimple>* p = reinterpret_cast<CComObject<CSimple>*>(1);
  EXPECT_EQ(CComObject<CSimple>::CreateInstance(&p), E_ABORT);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CSimple::alive, 0);
  // FinalRelease runs even though FinalConstruct failed, so a class has to cope there with members
  // that were never set.
  EXPECT_EQ(CSimple::finalReleases, 1);

  void* pv = reinterpret_cast<void*>(1);
  // The second way of creating an object has to clean up in the same manner and clear its out
  // pointer too.
  EXPECT_EQ(CComCreator<CComObject<CSimple>>::CreateInstance(nullptr, IidOf<ITestA>(), &pv), E_ABORT);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(CSimple::alive, 0);
  EXPECT_EQ(ModuleLocks(), base);
}

TEST_F(ShellTest, CreatorRefusesUnknownInterfaceAndNullOut) {
  void* pv = reinterpret_cast<void*>(1);
  // The object is built first and queried afterwards, so the refusal has to destroy it again;
  // alive at 0 confirms that.
  EXPECT_EQ(CComCreator<CComObject<CSimple>>::CreateInstance(nullptr, IID_Unused, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(CSimple::alive, 0);
  EXPECT_EQ(CComCreator<CComObject<CSimple>>::CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  // This creator makes no object and simply returns the code given as its template argument.
  EXPECT_EQ(CComFailCreator<E_ABORT>::CreateInstance(nullptr, IID_IUnknown, &pv), E_ABORT);
}

// FinalConstruct hands out an interface of the object and drops it again.
class CProtected : public CComObjectRootEx<CComMultiThreadModel>, public ITestA {
 public:
  BEGIN_COM_MAP(CProtected)
  COM_INTERFACE_ENTRY(ITestA)
  END_COM_MAP()
  DECLARE_PROTECT_FINAL_CONSTRUCT()

  HRESULT FinalConstruct() {
    // The macro above raises the count to 1 for the duration of this method. The query then takes
    // it to 2, and the smart pointer's destructor back to 1. Without the raise it would fall from
    // 1 to 0, destroying the object inside its own FinalConstruct.
    countInFinalConstruct = m_dwRef;
    CComPtr<ITestA> self;
    return QueryInterface(IidOf<ITestA>(), reinterpret_cast<void**>(&self));
  }
  STDMETHOD(GetA)(LONG* value) override {
    *value = 7;
    return S_OK;
  }
  // The start value of -1 cannot be a count, so it would show that FinalConstruct had not run.
  static inline LONG countInFinalConstruct = -1;
};

TEST(ProtectFinalConstruct, CountIsRaisedWhileFinalConstructRuns) {
  CComObject<CProtected>* p = nullptr;
  ASSERT_EQ(CComObject<CProtected>::CreateInstance(&p), S_OK);
  EXPECT_EQ(CProtected::countInFinalConstruct, 1);
  // The protection is taken away again without destroying the object, and the usual starting count
  // of 0 is back.
  EXPECT_EQ(p->m_dwRef, 0);
  p->AddRef();
  LONG value = 0;
  p->GetA(&value);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(p->Release(), 0u);
}

// ---------------------------------------------------------------------------
// Interface maps.

inline constexpr IID IID_Blind = tav::MakeGuid("5B1E0A01-0000-4000-8000-00000000B003");
inline constexpr IID IID_Refused = tav::MakeGuid("5B1E0A01-0000-4000-8000-00000000B004");

class CMapBase : public CComObjectRootEx<CComSingleThreadModel>, public ITestA {
 public:
  BEGIN_COM_MAP(CMapBase)
  COM_INTERFACE_ENTRY(ITestA)
  END_COM_MAP()
  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
};

// ITestB is reached through IFaceY; ITestA through the base's map; IID_Blind through a
// fall-through function; IID_Refused is refused before the fall-through sees it.
class CMapped : public CMapBase, public IFaceX, public IFaceY {
 public:
  // The order matters, because the map is searched from top to bottom. The first entry also
  // answers IUnknown. The blind entry is asked about whatever the earlier ones did not settle, so
  // it has to stand last, after the refusal and the chained base map.
  BEGIN_COM_MAP(CMapped)
  COM_INTERFACE_ENTRY(IFaceX)
  COM_INTERFACE_ENTRY(IFaceY)
  COM_INTERFACE_ENTRY2(ITestB, IFaceY)
  COM_INTERFACE_ENTRY_FUNC(IID_Refused, 0, Refuse)
  COM_INTERFACE_ENTRY_CHAIN(CMapBase)
  COM_INTERFACE_ENTRY_FUNC_BLIND(42, FallThrough)
  END_COM_MAP()

  STDMETHOD(GetB)(LONG* value) override {
    *value = 2;
    return S_OK;
  }
  STDMETHOD(X)() override { return S_OK; }
  STDMETHOD(Y)() override { return S_OK; }

  // An entry function may return any failure code, and since this entry names its interface, that
  // code is the result of the whole query.
  static HRESULT WINAPI Refuse(void*, REFIID, void**, DWORD_PTR) { return E_ACCESSDENIED; }
  // The void pointer is the CMapped object itself, so it is cast back to that class before
  // converting to an interface; a direct cast to IFaceX would skip the pointer adjustment. The
  // last argument is the number given in the map entry.
  static HRESULT WINAPI FallThrough(void* pv, REFIID iid, void** ppv, DWORD_PTR dw) {
    // Counted before the test below, so requests it refuses are included; the failure test relies
    // on this.
    ++fallThroughCalls;
    if (iid != IID_Blind || dw != 42) return E_NOINTERFACE;
    *ppv = static_cast<IFaceX*>(static_cast<CMapped*>(pv));
    // The map does not count for entry functions, so the function has to add the caller's
    // reference itself.
    static_cast<IFaceX*>(*ppv)->AddRef();
    return S_OK;
  }
  static inline int fallThroughCalls = 0;
};

TEST(InterfaceMap, EntriesAnswerTheirInterfaces) {
  CComObject<CMapped>* p = nullptr;
  ASSERT_EQ(CComObject<CMapped>::CreateInstance(&p), S_OK);
  // This reference belongs to the test. Without it the first query and release pair would bring
  // the count from 1 to 0 and destroy the object.
  p->AddRef();
  struct {
    const char* what;
    const IID& iid;
    void* expected;
  } cases[] = {
      {"IUnknown is the first entry", IID_IUnknown, static_cast<IFaceX*>(p)},
      {"plain entry", IidOf<IFaceY>(), static_cast<IFaceY*>(p)},
      {"ENTRY2 goes through IFaceY", IidOf<ITestB>(), static_cast<ITestB*>(static_cast<IFaceY*>(p))},
      {"chained base map", IidOf<ITestA>(), static_cast<ITestA*>(p)},
      {"blind function", IID_Blind, static_cast<IFaceX*>(p)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    void* out = nullptr;
    ASSERT_EQ(p->QueryInterface(c.iid, &out), S_OK);
    EXPECT_EQ(out, c.expected);
    // The cast picks one of several IUnknown bases, since the conversion would otherwise be
    // ambiguous. The count of 2 is the test's reference plus the one just queried.
    EXPECT_EQ(RefCount(static_cast<IFaceX*>(p)), 2u);
    static_cast<IUnknown*>(out)->Release();
  }
  EXPECT_EQ(p->Release(), 0u);
}

TEST(InterfaceMap, FailuresClearTheOutPointerAndKeepTheCount) {
  CComObject<CMapped>* p = nullptr;
  ASSERT_EQ(CComObject<CMapped>::CreateInstance(&p), S_OK);
  p->AddRef();
  // The other map test uses the same static counter, so it is set to a known value here.
  CMapped::fallThroughCalls = 0;

  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(p->QueryInterface(IID_Unused, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // No entry knows this interface, so the walk reached the blind function, which was called once
  // and declined.
  EXPECT_EQ(CMapped::fallThroughCalls, 1);

  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(p->QueryInterface(IID_Refused, &out), E_ACCESSDENIED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CMapped::fallThroughCalls, 1);  // a failing matched entry ends the walk

  EXPECT_EQ(p->QueryInterface(IidOf<ITestA>(), nullptr), E_POINTER);
  // The refused queries left no reference behind; only the test's own remains.
  EXPECT_EQ(RefCount(static_cast<IFaceX*>(p)), 1u);
  EXPECT_EQ(p->Release(), 0u);
}

// The free-threaded marshaler aggregated on the controlling unknown.
class CFreeThreaded : public CComObjectRootEx<CComMultiThreadModel>, public ITestA {
 public:
  // IMarshal is not implemented here: the aggregate entry passes the request to the marshaler's
  // inner unknown, and the pointer that comes back counts on this object.
  BEGIN_COM_MAP(CFreeThreaded)
  COM_INTERFACE_ENTRY(ITestA)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  HRESULT FinalConstruct() { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &m_pUnkMarshaler); }
  // The marshaler's inner unknown has a count of its own, so it must be released here. The null
  // check covers a failed FinalConstruct, after which this method still runs.
  void FinalRelease() {
    if (m_pUnkMarshaler) m_pUnkMarshaler->Release();
    m_pUnkMarshaler = nullptr;
  }
  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
  IUnknown* m_pUnkMarshaler = nullptr;
};

TEST(InterfaceMap, AggregateEntryDelegatesToTheMarshaler) {
  CComPtr<ITestA> a;
  ASSERT_EQ((CComCreator<CComObject<CFreeThreaded>>::CreateInstance(nullptr, IidOf<ITestA>(),
                                                                    reinterpret_cast<void**>(&a))),
            S_OK);
  CComPtr<IMarshal> marshal;
  ASSERT_EQ(a->QueryInterface(&marshal), S_OK);
  CLSID cls{};
  // For use inside one process the marshaler names its own class, which shows that the request
  // really reached it.
  EXPECT_EQ(marshal->GetUnmarshalClass(IidOf<ITestA>(), a, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &cls), S_OK);
  EXPECT_EQ(cls, CLSID_InProcFreeMarshaler);
  // The marshaler was aggregated on the controlling unknown, so it reports the same identity as
  // ITestA.
  EXPECT_TRUE(marshal.IsEqualObject(a));
}

// ---------------------------------------------------------------------------
// Tear-offs.

class CTearOwner;
// The part and its owner name each other, so the owner is only declared at this point and defined
// below. The base class keeps the part's link to its owner.
class CTearPart : public CComTearOffObjectBase<CTearOwner>, public ITestC {
 public:
  BEGIN_COM_MAP(CTearPart)
  COM_INTERFACE_ENTRY(ITestC)
  END_COM_MAP()
  CTearPart() { ++alive; }
  virtual ~CTearPart() { --alive; }
  STDMETHOD(GetC)(LONG* value) override {
    *value = 3;
    return S_OK;
  }
  static inline int alive = 0;
};

class CTearOwner : public CComObjectRootEx<CComMultiThreadModel>, public ITestA {
 public:
  BEGIN_COM_MAP(CTearOwner)
  COM_INTERFACE_ENTRY(ITestA)
  COM_INTERFACE_ENTRY_TEAR_OFF(IidOf<ITestC>(), CTearPart)
  END_COM_MAP()
  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
};

TEST(TearOff, EachRequestMakesAnObjectThatHoldsItsOwner) {
  CComPtr<ITestA> owner;
  ASSERT_EQ((CComCreator<CComObject<CTearOwner>>::CreateInstance(nullptr, IidOf<ITestA>(),
                                                                 reinterpret_cast<void**>(&owner))),
            S_OK);
  CComPtr<ITestC> c1, c2;
  ASSERT_EQ(owner->QueryInterface(&c1), S_OK);
  ASSERT_EQ(owner->QueryInterface(&c2), S_OK);
  // The plain tear-off entry remembers nothing, so two requests give two objects.
  EXPECT_NE(c1.p, c2.p);
  EXPECT_EQ(CTearPart::alive, 2);
  // One reference is the test's and each of the two parts holds one, so the owner cannot disappear
  // before them. Each part also has a separate count for its own clients.
  EXPECT_EQ(RefCount(owner), 3u);
  EXPECT_EQ(RefCount(c1), 1u);

  CComPtr<ITestA> back;
  // ITestA is missing from the part's map, so the request is answered by the owner.
  ASSERT_EQ(c1->QueryInterface(&back), S_OK);
  EXPECT_EQ(back.p, owner.p);
  back.Release();

  // The last release of a part destroys it and gives back its hold on the owner, which takes the
  // owner's count from 3 down to 1.
  c1.Release();
  c2.Release();
  EXPECT_EQ(CTearPart::alive, 0);
  EXPECT_EQ(RefCount(owner), 1u);
}

class CCacheOwner;
class CCachedPart : public CComTearOffObjectBase<CCacheOwner>, public ITestC {
 public:
  BEGIN_COM_MAP(CCachedPart)
  COM_INTERFACE_ENTRY(ITestC)
  END_COM_MAP()
  CCachedPart() { ++alive; }
  virtual ~CCachedPart() { --alive; }
  // Slow, so that concurrent first requests overlap; fails once when asked to.
  HRESULT FinalConstruct() {
    // Attempts are counted here, failed ones included, whereas alive counts the parts that
    // currently exist.
    ++creations;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (failNext) {
      // The flag clears itself, so only one attempt fails and the next can succeed.
      failNext = false;
      return E_ABORT;
    }
    return S_OK;
  }
  STDMETHOD(GetC)(LONG* value) override {
    *value = 3;
    return S_OK;
  }
  // Two threads could run the constructor at once if the cache did not prevent it, so these
  // counters are atomic and can record such a mistake reliably.
  static inline std::atomic<int> alive{0};
  static inline std::atomic<int> creations{0};
  static inline bool failNext = false;
};

class CCacheOwner : public CComObjectRootEx<CComMultiThreadModel>, public ITestA {
 public:
  // The cached part is aggregated on this object, so the entry needs GetControllingUnknown, which
  // the macro after the map provides, and a member to keep the part in.
  BEGIN_COM_MAP(CCacheOwner)
  COM_INTERFACE_ENTRY(ITestA)
  COM_INTERFACE_ENTRY_CACHED_TEAR_OFF(IidOf<ITestC>(), CCachedPart, m_pCached)
  END_COM_MAP()
  DECLARE_GET_CONTROLLING_UNKNOWN()

  void FinalRelease() {
    // The owner holds the part's inner unknown and must give it up here. That reference does not
    // count on the owner, so it does not stop the owner from reaching this point. The member is
    // null if ITestC was never asked for.
    if (m_pCached) m_pCached->Release();
    m_pCached = nullptr;
  }
  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
  IUnknown* m_pCached = nullptr;
};

class CachedTearOff : public ::testing::Test {
 protected:
  // The creation count is static, so it is cleared before each test; making the owner does not yet
  // create a part.
  void SetUp() override {
    CCachedPart::creations = 0;
    ASSERT_EQ((CComCreator<CComObject<CCacheOwner>>::CreateInstance(nullptr, IidOf<ITestA>(),
                                                                    reinterpret_cast<void**>(&owner))),
              S_OK);
  }
  void TearDown() override {
    // The owner is released explicitly, since the check below has to run after its destruction and
    // the fixture's members are destroyed only later.
    owner.Release();
    EXPECT_EQ(CCachedPart::alive, 0);
  }
  CComPtr<ITestA> owner;
};

TEST_F(CachedTearOff, CreatedOnceWhenTwoThreadsAskAtOnce) {
  // Both threads wait for this flag so that their first requests overlap during the part's slow
  // construction. Each writes to its own array element, so the results need no lock.
  std::atomic<bool> go{false};
  ITestC* got[2] = {nullptr, nullptr};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      owner->QueryInterface(&got[i]);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  // The slower thread must receive the part that the other one made, not a second one.
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(CCachedPart::creations, 1);
  EXPECT_EQ(CCachedPart::alive, 1);
  // These references count on the owner, so they have to be returned or it would survive TearDown.
  got[0]->Release();
  got[1]->Release();
}

TEST_F(CachedTearOff, SharesTheOwnersCountAndIdentityAndLivesWithTheOwner) {
  CComPtr<ITestC> c;
  ASSERT_EQ(owner->QueryInterface(&c), S_OK);
  // The part is aggregated, so its interface counts on the owner: the test's reference and this
  // one make 2. A plain tear-off would have a count of its own.
  EXPECT_EQ(RefCount(owner), 2u);
  c.Release();
  EXPECT_EQ(RefCount(owner), 1u);
  EXPECT_EQ(CCachedPart::alive, 1);  // kept by the owner

  ASSERT_EQ(owner->QueryInterface(&c), S_OK);
  // The second request is served from the cache, so the number of creations stays at 1.
  EXPECT_EQ(CCachedPart::creations, 1);
  CComPtr<IUnknown> identity;
  // Asked for IUnknown, the part gives the owner's, so a client sees one object and can get from
  // ITestC back to ITestA.
  ASSERT_EQ(c->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_TRUE(owner.IsEqualObject(identity));
  CComPtr<ITestA> a;
  ASSERT_EQ(c->QueryInterface(&a), S_OK);
  EXPECT_EQ(a.p, owner.p);
}

TEST_F(CachedTearOff, FailedCreationIsTriedAgain) {
  CCachedPart::failNext = true;
  ITestC* c = reinterpret_cast<ITestC*>(1);
  // The code from FinalConstruct reaches the client, and nothing is cached. The next request
  // therefore builds a second part, which makes two attempts in all. The singleton factory further
  // down behaves differently and keeps its first failure.
  EXPECT_EQ(owner->QueryInterface(&c), E_ABORT);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(CCachedPart::alive, 0);
  EXPECT_EQ(RefCount(owner), 1u);
  ASSERT_EQ(owner->QueryInterface(&c), S_OK);
  EXPECT_EQ(CCachedPart::creations, 2);
  c->Release();
}

// ---------------------------------------------------------------------------
// Aggregation.

class CAggregatable : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CAggregatable>,
                      public ITestA {
 public:
  // CComCoClass supplies the creator types used in the tests below; with no macro to change them,
  // the class may be created alone or inside an outer object.
  BEGIN_COM_MAP(CAggregatable)
  COM_INTERFACE_ENTRY(ITestA)
  END_COM_MAP()
  CAggregatable() { ++alive; }
  virtual ~CAggregatable() { --alive; }
  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
  static inline int alive = 0;
};

class CNotAggregatable : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CNotAggregatable>,
                         public ITestA {
 public:
  // The macro after this map replaces the creator with one that refuses an outer object, whichever
  // interface is asked for.
  BEGIN_COM_MAP(CNotAggregatable)
  COM_INTERFACE_ENTRY(ITestA)
  END_COM_MAP()
  DECLARE_NOT_AGGREGATABLE(CNotAggregatable)
  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
};

// An outer object written by hand: it answers IUnknown and ITestB itself and asks its
// inner unknown for everything else.
class COuter : public ITestB {
 public:
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IidOf<ITestB>()) {
      *ppv = static_cast<ITestB*>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++count; }
  // The object is on the stack, so a count of zero must not delete it.
  STDMETHOD_(ULONG, Release)() override { return --count; }
  STDMETHOD(GetB)(LONG* value) override {
    *value = 20;
    return S_OK;
  }
  ULONG count = 1;
  // Filled by an aggregated creation and released by the test; until then, unknown interfaces are
  // refused.
  IUnknown* inner = nullptr;
};

TEST(Aggregation, ContainedObjectForwardsCountsAndQueriesToTheOuter) {
  COuter outer;
  ASSERT_EQ(CAggregatable::_CreatorClass::CreateInstance(static_cast<ITestB*>(&outer), IID_IUnknown,
                                                        reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  // The contained object points to its outer without counting, so creating it leaves the outer
  // count at 1.
  EXPECT_EQ(outer.count, 1u);
  EXPECT_EQ(RefCount(outer.inner), 1u);

  ITestA* a = nullptr;
  ASSERT_EQ(outer.QueryInterface(IidOf<ITestA>(), reinterpret_cast<void**>(&a)), S_OK);
  EXPECT_EQ(outer.count, 2u);  // the inner's interface counts on the outer
  EXPECT_EQ(RefCount(outer.inner), 1u);
  a->AddRef();
  EXPECT_EQ(outer.count, 3u);
  a->Release();

  IUnknown* identity = nullptr;
  // From the contained interface, both IUnknown and ITestB lead to the outer object, so a client
  // cannot tell that two objects are involved.
  ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(static_cast<ITestB*>(&outer)));
  identity->Release();
  ITestB* b = nullptr;
  ASSERT_EQ(a->QueryInterface(&b), S_OK);
  EXPECT_EQ(b, static_cast<ITestB*>(&outer));
  b->Release();

  // The inner unknown keeps its own identity.
  IUnknown* innerIdentity = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerIdentity)), S_OK);
  EXPECT_EQ(innerIdentity, outer.inner);
  innerIdentity->Release();

  // This reference counts on the outer object, so it is returned first, taking that count from 2
  // to 1. Releasing the inner unknown afterwards destroys the contained object, and a would then
  // be a dangling pointer.
  a->Release();
  EXPECT_EQ(outer.count, 1u);
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(CAggregatable::alive, 0);
}

TEST(Aggregation, FactoryRefusesWhatCannotBeAggregated) {
  COuter outer;
  CComPtr<IClassFactory> factory;
  // The first argument is not an outer object here: a class factory's creator takes the creator
  // function of the class in that place, and the factory calls it for each new instance.
  ASSERT_EQ(CAggregatable::_ClassFactoryCreatorClass::CreateInstance(
                reinterpret_cast<void*>(CAggregatable::_CreatorClass::CreateInstance), IID_IClassFactory,
                reinterpret_cast<void**>(&factory)),
            S_OK);
  void* pv = reinterpret_cast<void*>(1);
  // The class can be aggregated, but with an outer object only IUnknown may be requested, so
  // ITestA is refused.
  EXPECT_EQ(factory->CreateInstance(static_cast<ITestB*>(&outer), IidOf<ITestA>(), &pv), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IidOf<ITestA>(), nullptr), E_POINTER);

  CComPtr<IClassFactory> plain;
  ASSERT_EQ(CNotAggregatable::_ClassFactoryCreatorClass::CreateInstance(
                reinterpret_cast<void*>(CNotAggregatable::_CreatorClass::CreateInstance), IID_IClassFactory,
                reinterpret_cast<void**>(&plain)),
            S_OK);
  // Here even IUnknown is refused, because the class itself forbids aggregation. Creation without
  // an outer object still works, as the next call shows.
  EXPECT_EQ(plain->CreateInstance(static_cast<ITestB*>(&outer), IID_IUnknown, &pv), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(pv, nullptr);
  CComPtr<ITestA> a;
  EXPECT_EQ(plain->CreateInstance(nullptr, IidOf<ITestA>(), reinterpret_cast<void**>(&a)), S_OK);
  EXPECT_EQ(outer.count, 1u);
}

TEST(Aggregation, PolyObjectWithoutOuterIsItsOwnOuter) {
  CComPtr<ITestA> a;
  // CComPolyObject handles both cases with one class. Without an outer object, the shell is the
  // controlling unknown for the object it contains.
  ASSERT_EQ((CComCreator<CComPolyObject<CAggregatable>>::CreateInstance(nullptr, IidOf<ITestA>(),
                                                                        reinterpret_cast<void**>(&a))),
            S_OK);
  EXPECT_EQ(RefCount(a), 1u);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // IUnknown comes from the shell and ITestA from the contained object, so the pointers differ.
  // They still share one count, which is 2 with both held.
  EXPECT_NE(static_cast<void*>(identity.p), static_cast<void*>(a.p));
  EXPECT_EQ(RefCount(a), 2u);
}

// ---------------------------------------------------------------------------
// Class factories.

class CSingle : public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CSingle>, public ITestA {
 public:
  // The factory chosen by the macro after this map creates one object and hands the same one to
  // each client.
  BEGIN_COM_MAP(CSingle)
  COM_INTERFACE_ENTRY(ITestA)
  END_COM_MAP()
  DECLARE_CLASSFACTORY_SINGLETON(CSingle)
  CSingle() { ++constructed; }
  HRESULT FinalConstruct() { return failConstruct ? E_ABORT : S_OK; }
  STDMETHOD(GetA)(LONG* value) override {
    *value = 1;
    return S_OK;
  }
  // Counts constructor calls over the life of the process, so the tests reset it before making a
  // factory.
  static inline int constructed = 0;
  static inline bool failConstruct = false;
};

// No creator function is passed, because the singleton factory builds its object itself. Each call
// here makes a new factory, so one test's object or remembered failure does not reach another.
CComPtr<IClassFactory> MakeSingletonFactory() {
  CComPtr<IClassFactory> factory;
  EXPECT_EQ(CSingle::_ClassFactoryCreatorClass::CreateInstance(nullptr, IID_IClassFactory,
                                                               reinterpret_cast<void**>(&factory)),
            S_OK);
  return factory;
}

TEST(SingletonFactory, ReturnsOneObjectAndRefusesAggregation) {
  CSingle::constructed = 0;
  const LONG base = ModuleLocks();
  CComPtr<IClassFactory> factory = MakeSingletonFactory();
  CComPtr<ITestA> a1, a2;
  ASSERT_EQ(factory->CreateInstance(nullptr, IidOf<ITestA>(), reinterpret_cast<void**>(&a1)), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IidOf<ITestA>(), reinterpret_cast<void**>(&a2)), S_OK);
  EXPECT_EQ(a1.p, a2.p);
  EXPECT_EQ(CSingle::constructed, 1);
  // Two clients cause one lock: the factory's own reference takes none, and the lock appears when
  // the first client is added.
  EXPECT_EQ(ModuleLocks(), base + 1);  // clients hold the object

  COuter outer;
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(static_cast<ITestB*>(&outer), IID_IUnknown, &pv), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(pv, nullptr);

  a1.Release();
  a2.Release();
  EXPECT_EQ(ModuleLocks(), base);  // only the factory holds it now
  // The object outlived its clients, so it is handed out again and the constructor does not run a
  // second time.
  ASSERT_EQ(factory->CreateInstance(nullptr, IidOf<ITestA>(), reinterpret_cast<void**>(&a1)), S_OK);
  EXPECT_EQ(CSingle::constructed, 1);
}

TEST(SingletonFactory, FailedCreationIsRemembered) {
  CSingle::constructed = 0;
  CSingle::failConstruct = true;
  CComPtr<IClassFactory> factory = MakeSingletonFactory();
  void* pv = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IidOf<ITestA>(), &pv), E_ABORT);
  // From here on the class could be created, so the second E_ABORT can only be the stored result
  // of the first attempt; constructed at 1 confirms that no new attempt was made. Another try
  // needs another factory.
  CSingle::failConstruct = false;
  EXPECT_EQ(factory->CreateInstance(nullptr, IidOf<ITestA>(), &pv), E_ABORT);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(CSingle::constructed, 1);
}

TEST(ClassFactory, LockServerHoldsTheModule) {
  const LONG base = ModuleLocks();
  CComPtr<IClassFactory> factory = MakeSingletonFactory();
  // A factory alone does not lock the module, so a client that wants the module to stay must call
  // LockServer and later undo it with a matching call.
  EXPECT_EQ(ModuleLocks(), base);
  factory->LockServer(TRUE);
  EXPECT_EQ(ModuleLocks(), base + 1);
  factory->LockServer(FALSE);
  EXPECT_EQ(ModuleLocks(), base);
}

}  // namespace
