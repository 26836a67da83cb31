// The functions through which a document's custom data reaches the client data of its hub
// document. Each kind of custom data (CD_TYPE) has a key; -1 stands for the document's own
// items ("ENGINE", the name maps and the data maps). The item name is the one the store
// uses: for the kinds with items, the "%06d" key of the client's name in the name map.
#pragma once

#include <string>

#include "ByteHolder.h"
#include "DMDocument.h"

namespace CustomDataHandler {

constexpr LONG kDocumentItems = -1;

// The key of a kind, or null (kinds 5 and 6 and every unknown one).
const OLECHAR* KeyFromType(LONG type);

HRESULT CDCount(DM::IP<DM::IDMDocument> document, LONG type, LONG* count);
HRESULT CDRemove(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name);
// The item holds the bytes, the array's bytes (VT_UI1, one dimension), or the map's stored
// form: all of it, replacing what it held.
HRESULT CDSetData(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, const ByteHolder& bytes);
HRESULT CDSetData(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, const VARIANT& data);
HRESULT CDSetData(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, DM::IP<DM::ICVC_Map> map);
// A missing item gives E_FAIL; an empty one empty data. The map form adds the stored entries.
HRESULT CDGetData(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, ByteHolder& bytes);
HRESULT CDGetData(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, VARIANT* data);
HRESULT CDGetData(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, DM::IP<DM::ICVC_Map> map);
// The file's bytes as the item (nothing stored when the file cannot be read), and back.
HRESULT CDImport(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, const OLECHAR* fileName);
HRESULT CDExport(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, const OLECHAR* fileName);
// The item's full path in the hub's store; a missing item is made with create, else
// DISP_E_BADINDEX.
HRESULT CDFullName(DM::IP<DM::IDMDocument> document, LONG type, const OLECHAR* name, std::u16string& fullPath,
                   bool create);
// The name of the index-th item of the kind, in the store's walk order.
HRESULT CDName(DM::IP<DM::IDMDocument> document, LONG type, LONG index, std::u16string& itemName);

}  // namespace CustomDataHandler
