// The hub's link list: the components registered as inputs (link type 1) or outputs (2) of
// workflows. Made by the component service: CreateInstance(CLSID_DMLinkList, IDMObject,
// IDMLinkList or IUnknown) gives the list; CreateInstance(CLSID_DMLinkList, a link's own
// IID) gives that link's object.
#pragma once

#include "CVVar.h"
#include "Duskmere.h"

namespace DM {

inline constexpr LONG kLinkInput = 1;
inline constexpr LONG kLinkOutput = 2;

// Capability bits of a link.
inline constexpr LONG kLinkReads = 1;
inline constexpr LONG kLinkWrites = 2;

struct IDMLinkEntry : IUnknown {
  STDMETHOD(GetIID)(const GUID** iid) = 0;  // 3: valid while the entry lives
};

// Stands on the first link when made.
struct IDMLinkIterator : IUnknown {
  STDMETHOD(IsValid)() = 0;                              // 3: S_OK on a link, S_FALSE past the last
  STDMETHOD(Next)() = 0;                                 // 4: S_FALSE when it moved past the last
  STDMETHOD(GetCurrent)(IP<IDMLinkEntry>* entry) = 0;    // 5: DISP_E_BADINDEX past the last
};

struct IDMLinkCollection : IUnknown {
  STDMETHOD(GetIterator)(IP<IDMLinkIterator>* iterator) = 0;  // 3
  STDMETHOD(GetCount)(LONG* count) = 0;                       // 4
};

struct IDMLinkList : IUnknown {
  // The links of one direction (kLinkInput, kLinkOutput) that answer linkInterface (IID_IDMLink).
  STDMETHOD(GetLinks)(REFIID linkInterface, IP<IDMLinkCollection>* links, LONG type) = 0;  // 3
};

// One link. Texts come in the language last set (English only here); the two bitmaps of an
// icon (32x32 large, 16x16 small) are 32-bit bitmap sections the caller frees with DeleteObject:
// the colour one and a mask whose opaque pixels are white.
struct IDMLink : IUnknown {
  STDMETHOD(SetLanguage)(LONG language) = 0;                    // 3
  STDMETHOD(GetLargeImage)(HBITMAP* colour, HBITMAP* mask) = 0;  // 4
  STDMETHOD(GetSmallImage)(HBITMAP* colour, HBITMAP* mask) = 0;  // 5
  STDMETHOD(GetName)(IP<ICVVar>* name) = 0;                     // 6: wide text
  STDMETHOD(GetDescription)(IP<ICVVar>* description) = 0;       // 7: wide text
  STDMETHOD(GetCapabilities)(LONG* capabilities) = 0;           // 8: kLinkReads, kLinkWrites
};

}  // namespace DM

TAV_INTERFACE_ID(DM::IDMLinkEntry, "A91D5E00-3C7B-4F2A-8D6E-0B4C2F7A1E5D");
TAV_INTERFACE_ID(DM::IDMLinkIterator, "A91D5E01-3C7B-4F2A-8D6E-0B4C2F7A1E5D");
TAV_INTERFACE_ID(DM::IDMLinkCollection, "A91D5E02-3C7B-4F2A-8D6E-0B4C2F7A1E5D");
TAV_INTERFACE_ID(DM::IDMLinkList, "A91D5E03-3C7B-4F2A-8D6E-0B4C2F7A1E5D");
TAV_INTERFACE_ID(DM::IDMLink, "A91D5E04-3C7B-4F2A-8D6E-0B4C2F7A1E5D");

namespace DM {
inline constexpr IID IID_IDMLink = IidOf<IDMLink>();
inline constexpr IID IID_IDMLinkList = IidOf<IDMLinkList>();
inline constexpr CLSID CLSID_DMLinkList = tav::MakeGuid("C0B8E1A4-5D27-4F63-9E8A-71D4B2C6A950");
}  // namespace DM
