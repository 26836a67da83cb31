/*
 * Reads and edits the items of one user-dictionary section through the engine, using the session
 * and section name set by Init. Calls that work by position first turn the name into an index with
 * SectionIndex, while adding and deleting pass the name itself. Items handed to clients are built
 * by MakeItem as separate copies, so changes to the dictionary go through the collection. Init
 * must come before the other calls, since the session starts at -1.
 */
#include "UDItems.h"

#include "../core/FuncTrace.h"
#include "ChildItems.h"
#include "LanguageOwner.h"
#include "Quenbase.h"

namespace {

using ItemText = WCHAR[quenbase::kItemTextUnits];

}  // namespace

CUDItems::CUDItems() { TAV_RECORD(morlisk::kInformation, "CUDItems.CUDItems Return ", 0); }
CUDItems::~CUDItems() { TAV_RECORD(morlisk::kInformation, "CUDItems.~CUDItems Return ", 0); }

HRESULT CUDItems::SectionIndex(const CFuncTrace& _tavTrace, int& index) const {
  index = -1;
  const HRESULT hr = kRecGetSectionIndexA(m_session, m_section.c_str(), &index);
  if (FAILED(hr)) TAV_ERROR(": function kRecGetSectionIndex failed! RECERR=", hr);
  return hr;
}

HRESULT CUDItems::MakeItem(const OLECHAR* text, ITEMATTRIBUTE attribute, IUDItem** out) {
  bool copied = true;
  // The initializer gives no result back here, so a failed text copy is carried out in copied; the
  // finished object is then released and the out pointer nulled before E_OUTOFMEMORY is returned.
  HRESULT hr = tav::languages::MakeChild<CUDItem>(this, out, [&](CUDItem& item) { copied = item.Init(text, attribute); });
  if (SUCCEEDED(hr) && !copied) {
    (*out)->Release();
    *out = nullptr;
    hr = E_OUTOFMEMORY;
  }
  return hr;
}

STDMETHODIMP CUDItems::get__NewEnum(IUnknown** NewEnum) {
  TAV_TRACE("UDItems.get__NewEnum", "LPUNKNOWN=0x%x", NewEnum);
  const HRESULT hr = tav::languages::NewChildEnum(_tavTrace, NewEnum, [&](CEnum::Items& items) {
    int index = -1, count = 0;
    // Engine failures inside this lambda are logged but answered with S_OK: a section that cannot
    // be found adds no items, and a single item that cannot be read is skipped.
    if (FAILED(SectionIndex(_tavTrace, index))) return S_OK;
    HRESULT rc = kRecGetItemCount(m_session, index, &count);
    if (FAILED(rc)) {
      TAV_ERROR(": function kRecGetItemCount failed! RECERR=", rc);
      return S_OK;
    }
    for (int i = 0; i < count; ++i) {
      ItemText text = {};
      int attribute = 0;
      rc = kRecGetSectItem(m_session, index, i, text, sizeof text, &attribute);
      if (FAILED(rc)) {
        TAV_ERROR(": function kRecGetSectItem failed! RECERR=", rc);
        continue;
      }
      IUDItem* item = nullptr;
      rc = MakeItem(text, static_cast<ITEMATTRIBUTE>(attribute), &item);
      if (FAILED(rc)) {
        TAV_ERROR(": CreateInstance(CUDItem) failed! hr = ", rc);
        continue;
      }
      tav::languages::AppendChild(items, item);
    }
    return S_OK;
  }, ": CreateInstance(IID_IEnumVARIANT) has been failed! ");
  TAV_RETURN(hr);
}

STDMETHODIMP CUDItems::get_Item(LONG Index, IUDItem** Item) {
  TAV_TRACE("UDItems.get_Item", "Index=%i, LPIUDITEM=0x%x", Index, Item);
  // The pointer must come in as null: a live one would be overwritten and its reference lost.
  if (!Item || *Item) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  int index = -1;
  HRESULT hr = SectionIndex(_tavTrace, index);
  if (FAILED(hr)) TAV_RETURN(hr);
  ItemText text = {};
  int attribute = 0;
  // A position without an item is answered with a warning that FAILED does not catch, hence the
  // separate test below before text is used.
  hr = kRecGetSectItem(m_session, index, Index, text, sizeof text, &attribute);
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecGetSectItem failed! RECERR=", hr);
    TAV_RETURN(hr);
  }
  if (hr == quenbase::SPL_NOMORE_WARN) TAV_RETURN(DISP_E_BADINDEX);  // no item there
  hr = MakeItem(text, static_cast<ITEMATTRIBUTE>(attribute), Item);
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CUDItem) failed! hr = ", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUDItems::get_Count(LONG* Count) {
  TAV_TRACE("UDItems.get_Count", "outCount=0x%x", Count);
  if (!Count) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  int index = -1;
  HRESULT hr = SectionIndex(_tavTrace, index);
  if (FAILED(hr)) TAV_RETURN(hr);
  int count = 0;
  // Count is written even when the engine fails, and the failure code is still returned.
  hr = kRecGetItemCount(m_session, index, &count);
  *Count = count;
  if (FAILED(hr)) TAV_ERROR(": function kRecGetItemCount failed! RECERR=", hr);
  TAV_VALUE("Count", *Count);
  TAV_RETURN(hr);
}

STDMETHODIMP CUDItems::get_NewIndex(LONG* NewIndex) {
  TAV_TRACE("UDItems.get_NewIndex", "NewIndex=0x%x", NewIndex);
  if (!NewIndex) {
    TAV_INVALID_PARAMETER();
    TAV_RETURN(E_POINTER);
  }
  int index = -1;
  HRESULT hr = SectionIndex(_tavTrace, index);
  if (FAILED(hr)) TAV_RETURN(hr);
  int position = 0;
  hr = kRecGetLastInsertPos(m_session, index, &position);
  *NewIndex = position;
  if (FAILED(hr)) TAV_ERROR(": function kRecGetLastInsertPos failed! RECERR=", hr);
  TAV_VALUE("NewIndex", *NewIndex);
  TAV_RETURN(hr);
}

STDMETHODIMP CUDItems::get_Engine(IEngine** Engine) {
  TAV_TRACE("UDItems.get_Engine", "LPIENGINE=0x%x", Engine);
  TAV_RETURN(tav::languages::OwnerEngine(GetUnknown(), Engine));
}

STDMETHODIMP CUDItems::Add(BSTR Item, ITEMATTRIBUTE Flag, IUDItem** NewItem) {
  TAV_TRACE("UDItems.Add", "Item=%ws, ITEMATTRIBUTE=%i, LPIUDITEM=0x%x", Item, Flag, NewItem);
  if (!NewItem || *NewItem) {
    TAV_ERROR(": UDItem parameter is invalid!");
    TAV_RETURN(E_POINTER);
  }
  if (!Item) {
    TAV_ERROR(": Item parameter is invalid!");
    TAV_RETURN(E_INVALIDARG);
  }
  HRESULT hr = kRecAddItemUDA(m_session, m_section.c_str(), Item, Flag);
  if (FAILED(hr)) {
    TAV_ERROR(": function kRecAddItemUD failed! RECERR=", hr);
    TAV_RETURN(hr);
  }
  // The dictionary is changed before the object is made, and the object copies the arguments
  // instead of reading the entry back. If making it fails, the new entry stays in the dictionary
  // though the call returns an error.
  hr = MakeItem(Item, Flag, NewItem);
  if (FAILED(hr)) TAV_ERROR(": CreateInstance(CUDItem) failed! hr = ", hr);
  TAV_RETURN(FAILED(hr) ? hr : S_OK);
}

// A text is the item's text (with Attribute); anything else is the item's position, whose
// own text and attribute are then removed.
STDMETHODIMP CUDItems::Remove(VARIANT Item, ITEMATTRIBUTE Attribute) {
  TAV_TRACE("UDItems.Remove", "Item=%i, Attribute=%i", Item.vt, Attribute);
  HRESULT hr = S_OK;
  // The variant's type alone decides: the string "5" deletes the item whose text is 5, while the
  // integer 5 deletes the item at position 5. Attribute counts only in the first case.
  if (Item.vt == VT_BSTR) {
    hr = kRecDeleteItemUDA(m_session, m_section.c_str(), Item.bstrVal ? Item.bstrVal : u"", Attribute);
  } else {
    ATL::CComVariant position;
    hr = position.ChangeType(VT_INT, &Item);
    if (FAILED(hr)) {
      TAV_ERROR(": CComVariant.ChangeType failed! hr = ", hr);
      TAV_RETURN(hr);
    }
    int index = -1;
    hr = SectionIndex(_tavTrace, index);
    if (FAILED(hr)) TAV_RETURN(hr);
    ItemText text = {};
    int attribute = 0;
    hr = kRecGetSectItem(m_session, index, position.intVal, text, sizeof text, &attribute);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecGetSectItem failed! RECERR=", hr);
      TAV_RETURN(hr);
    }
    if (hr == quenbase::SPL_NOMORE_WARN) TAV_RETURN(DISP_E_BADINDEX);  // no item there
    hr = kRecDeleteItemUDA(m_session, m_section.c_str(), text, attribute);
  }
  if (FAILED(hr)) TAV_ERROR(": function kRecDeleteItemUD failed! RECERR=", hr);
  TAV_RETURN(hr);
}

STDMETHODIMP CUDItems::RemoveAll() {
  TAV_TRACE("UDItems.RemoveAll", "");
  int index = -1;
  HRESULT hr = SectionIndex(_tavTrace, index);
  if (FAILED(hr)) TAV_RETURN(hr);
  // Position 0 is read each time because the next item moves there after a delete. With three
  // items there are three rounds of read and delete, then a fourth read whose nonzero answer ends
  // the loop and is returned.
  for (;;) {
    ItemText text = {};
    int attribute = 0;
    hr = kRecGetSectItem(m_session, index, 0, text, sizeof text, &attribute);
    if (FAILED(hr)) TAV_ERROR(": function kRecGetSectItem failed! RECERR=", hr);
    if (hr != 0) break;
    hr = kRecDeleteItemUDA(m_session, m_section.c_str(), text, attribute);
    if (FAILED(hr)) {
      TAV_ERROR(": function kRecDeleteItemUD failed! RECERR=", hr);
      break;
    }
  }
  TAV_RETURN(hr);
}
