// Helpers shared by the VARIANT functions.
#pragma once

#include "tav/oleauto.h"

namespace tav::oleauto {

// Makes view a non-owning copy of src with one level of VT_BYREF removed (a by-reference
// VARIANT gives the variant it points at). E_INVALIDARG for a null reference or a
// reference to a variant that is itself by reference.
HRESULT Dereference(const VARIANT& src, VARIANT& view);

// Deep-copies src into out, which holds nothing yet. By-reference values copy the pointer.
HRESULT CopyValue(const VARIANT& src, VARIANT& out);

// Replaces *dest by the owned value in result (dest is cleared first). On failure result
// is freed and dest is left as it was.
HRESULT Assign(VARIANT* dest, VARIANT& result);

}  // namespace tav::oleauto
