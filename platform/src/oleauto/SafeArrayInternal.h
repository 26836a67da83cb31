// Helpers shared by the safe-array functions.
//
// Memory of a descriptor: 16 hidden bytes, then the SAFEARRAY with cDims bounds. The
// hidden bytes hold the interface IID (FADF_HAVEIID) from their start, the IRecordInfo*
// (FADF_RECORD) in their last 8 bytes and the element VARTYPE (FADF_HAVEVARTYPE) in their
// last 4. A vector made by SafeArrayCreateVector (FADF_CREATEVECTOR) has its data in the
// same block, after the descriptor.
// rgsabound lists the dimensions last first: rgsabound[cDims - 1] is the first
// dimension given to SafeArrayCreate, whose index varies fastest in memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "tav/oleauto.h"

namespace tav::oleauto {

inline constexpr size_t kHiddenBytes = 16;

// Arrays hold at most this many bytes of data (sizes are computed in 64 bits).
inline constexpr uint64_t kMaxArrayBytes = 0xFFFFFFFFull;

inline std::atomic_ref<ULONG> LockCount(SAFEARRAY* psa) { return std::atomic_ref<ULONG>(psa->cLocks); }

inline uint8_t* HiddenBytes(SAFEARRAY* psa) { return reinterpret_cast<uint8_t*>(psa) - kHiddenBytes; }

IRecordInfo* RecordInfoOf(SAFEARRAY* psa);

// True when the array's data is the vector data in the descriptor's own block.
bool HasInlineData(const SAFEARRAY* psa);

// The number of elements and the bytes they take, false when too large.
bool CountElements(const SAFEARRAY* psa, uint64_t& count, uint64_t& bytes);

// Frees what elements [first, first + count) of data own (strings, references, variants,
// records) and zeroes them.
void ClearElements(SAFEARRAY* psa, void* data, uint64_t first, uint64_t count);

}  // namespace tav::oleauto
