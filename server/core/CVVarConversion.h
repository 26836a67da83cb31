// Values between the hub's data container (ICVVar) and automation variants: integers as
// VT_I4, booleans as VT_BOOL, narrow and wide texts as VT_BSTR, doubles as VT_R8, objects
// as VT_UNKNOWN, handles as VT_I8. A value never set, or of a kind without a variant form,
// gives VT_EMPTY.
#pragma once

#include "HubPtr.h"

// Fills *out (cleared first) from value. context is the object on whose behalf an object
// value is handed out (kept for the hub objects that will be wrapped for it).
HRESULT CVVarToVariant(DM::ICVVar* value, IUnknown* context, VARIANT* out);

// Stores in into value: VT_BYREF is followed; integers of every size as an integer,
// VT_BOOL as a boolean, VT_BSTR as wide text, real numbers as a double, objects as an object.
// Other types give DISP_E_TYPEMISMATCH. service makes any container object a value needs.
HRESULT VariantToCVVar(const VARIANT& in, DM::IDMDLMManager* service, DM::ICVVar* value);
