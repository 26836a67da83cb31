// GetRecordInfo: the IRecordInfo of a record of the system's type library, found through the
// class information of an object of the system, for returning arrays of records.
#pragma once

#include "platform.h"

// The record guidRecord of the type library that holds the class whose class information
// classInfo is. Passes on the failure of the first type-information call that fails.
HRESULT GetRecordInfo(IProvideClassInfo* classInfo, REFGUID guidRecord, IRecordInfo** ppRecordInfo);
// The same through the type information of an object's dual interface (for objects that
// offer no class information).
HRESULT GetRecordInfo(IDispatch* object, REFGUID guidRecord, IRecordInfo** ppRecordInfo);
