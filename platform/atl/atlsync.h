// Critical sections, the scoped lock and the thread models that choose how an object
// counts its references and guards itself.
#pragma once

#include "atl/atldef.h"

ATL_BEGIN_NAMESPACE

// A re-entrant critical section with an explicit, fallible Init and Term.
class CComCriticalSection {
 public:
  CComCriticalSection() = default;
  CComCriticalSection(const CComCriticalSection&) = delete;
  CComCriticalSection& operator=(const CComCriticalSection&) = delete;

  HRESULT Lock() {
    EnterCriticalSection(&m_sec);
    return S_OK;
  }
  HRESULT Unlock() {
    LeaveCriticalSection(&m_sec);
    return S_OK;
  }
  // Spin count 0. A failure answers HRESULT_FROM_WIN32(GetLastError()); a last error of
  // 0 counts as success, as HRESULT_FROM_WIN32 maps it to S_OK.
  HRESULT Init() {
    if (InitializeCriticalSectionAndSpinCount(&m_sec, 0)) return S_OK;
    return HRESULT_FROM_WIN32(GetLastError());
  }
  HRESULT Term() {
    DeleteCriticalSection(&m_sec);
    return S_OK;
  }

  CRITICAL_SECTION m_sec{};
};

// Initialised on construction and deleted on destruction. Construction that cannot
// initialise throws std::bad_alloc (creators turn it into E_OUTOFMEMORY).
class CComAutoCriticalSection : public CComCriticalSection {
 public:
  CComAutoCriticalSection() {
    if (FAILED(CComCriticalSection::Init())) throw std::bad_alloc();
  }
  ~CComAutoCriticalSection() { CComCriticalSection::Term(); }

 private:
  HRESULT Init();  // not available: the constructor initialises
  HRESULT Term();
};

// Remembers whether Init succeeded and deletes the section only then (Term and the
// destructor are safe on a section whose Init failed or never ran).
class CComSafeDeleteCriticalSection : public CComCriticalSection {
 public:
  ~CComSafeDeleteCriticalSection() { Term(); }
  HRESULT Init() {
    HRESULT hr = CComCriticalSection::Init();
    m_bInitialized = SUCCEEDED(hr);
    return hr;
  }
  HRESULT Term() {
    if (!m_bInitialized) return S_OK;
    m_bInitialized = false;
    return CComCriticalSection::Term();
  }

 protected:
  bool m_bInitialized = false;
};

// As CComSafeDeleteCriticalSection, but only its destructor may delete it: an object's
// own section lives exactly as long as the object.
class CComAutoDeleteCriticalSection : public CComSafeDeleteCriticalSection {
 private:
  HRESULT Term();
};

// The lock of an object that needs none.
class CComFakeCriticalSection {
 public:
  HRESULT Lock() { return S_OK; }
  HRESULT Unlock() { return S_OK; }
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
};

// Holds a lock for a scope; Unlock may end it early.
template <class TLock>
class CComCritSecLock {
 public:
  explicit CComCritSecLock(TLock& cs, bool bInitialLock = true) : m_cs(cs) {
    if (bInitialLock) Lock();
  }
  ~CComCritSecLock() {
    if (m_bLocked) Unlock();
  }
  CComCritSecLock(const CComCritSecLock&) = delete;
  CComCritSecLock& operator=(const CComCritSecLock&) = delete;

  HRESULT Lock() {
    HRESULT hr = m_cs.Lock();
    if (SUCCEEDED(hr)) m_bLocked = true;
    return hr;
  }
  void Unlock() {
    m_cs.Unlock();
    m_bLocked = false;
  }

 private:
  TLock& m_cs;
  bool m_bLocked = false;
};

// Interlocked counts, no lock: for objects that guard nothing of their own.
class CComMultiThreadModelNoCS {
 public:
  static ULONG Increment(LONG* p) { return static_cast<ULONG>(InterlockedIncrement(p)); }
  static ULONG Decrement(LONG* p) { return static_cast<ULONG>(InterlockedDecrement(p)); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection AutoDeleteCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

// Interlocked counts and a real, re-entrant critical section.
class CComMultiThreadModel {
 public:
  static ULONG Increment(LONG* p) { return static_cast<ULONG>(InterlockedIncrement(p)); }
  static ULONG Decrement(LONG* p) { return static_cast<ULONG>(InterlockedDecrement(p)); }
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComAutoDeleteCriticalSection AutoDeleteCriticalSection;
  typedef CComCriticalSection CriticalSection;
  typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

// Plain counts for objects used by one thread at a time.
class CComSingleThreadModel {
 public:
  static ULONG Increment(LONG* p) { return static_cast<ULONG>(++*p); }
  static ULONG Decrement(LONG* p) { return static_cast<ULONG>(--*p); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection AutoDeleteCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
  typedef CComSingleThreadModel ThreadModelNoCS;
};

typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

ATL_END_NAMESPACE
