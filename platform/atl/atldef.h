// Common ground of the class library: the platform headers it stands on, the visibility
// rule for its own code, and the few types every other header shares.
#pragma once

#include <new>
#include <utility>

#include "platform.h"

// Every module (shared library or program) that uses the class library gets its own copy
// of the library's code and data: the module object, the object map, type-information
// caches. Keeping them hidden stops the dynamic linker from merging one module's copies
// with another's. Platform headers are included above, outside the hidden region.
#define ATL_BEGIN_NAMESPACE _Pragma("GCC visibility push(hidden)") namespace ATL {
#define ATL_END_NAMESPACE } _Pragma("GCC visibility pop")

ATL_BEGIN_NAMESPACE

// A creator function: makes an object (pv is the outer unknown, the owner, or the creator
// of a class factory) and returns its interface riid in *ppv.
typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);

// An interface-map function: pv is the object that owns the map, dw the entry's data.
typedef HRESULT(WINAPI _ATL_CREATORARGFUNC)(void* pv, REFIID riid, LPVOID* ppv, DWORD_PTR dw);

// The guard written over an object's reference count while it is torn down, so that an
// AddRef/Release pair during FinalRelease cannot start a second destruction.
inline constexpr LONG kDestructionGuard = static_cast<LONG>(0xC0000001u);

inline bool InlineIsEqualUnknown(REFGUID rguid) { return rguid == IID_IUnknown; }

ATL_END_NAMESPACE
