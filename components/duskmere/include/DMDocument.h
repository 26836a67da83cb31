// Hub documents: the document manager of an environment, the hub documents it makes, their
// properties and statistics. Pages are in DMPages.h, client data in DMClientData.h.
#pragma once

#include "DMClientData.h"
#include "Duskmere.h"

namespace DM {

struct IDMPages;

// The record a text search fills for its current match (4648 bytes, little-endian): page
// (index), position (the match's first letter on its page), the number of valid letters,
// the context text (up to 256 UTF-16 units, zero-ended when shorter), a rectangle per text
// unit (pixels of the page's current image; 0 for a space the hub put between words), the
// match's start and length in the text, and 1 when it matched fuzzily.
struct DMFindTextContext {
  BYTE reserved[16];
  LONG page;
  LONG position;
  LONG validLetters;
  char16_t text[256];
  RECT rects[256];
  LONG textStart;
  LONG textLength;
  LONG fuzzy;
};
static_assert(sizeof(DMFindTextContext) == 4648);

// A text search over a document's letters, at its current match.
struct IDMFindText : IUnknown {
  STDMETHOD(GetContext)(void* record) = 0;   // 3: fills a DMFindTextContext
  STDMETHOD(Next)() = 0;                     // 4: S_OK on the next match, S_FALSE when there is none
  // Marks (set 1) or unmarks (0) the current match: 0 highlight, 1 strike out, 2 redaction.
  // Marks are kept in the document's client data ("TAVRMK", "MARKS") and saved with it.
  // DISP_E_BADINDEX when the match's page has left the document.
  STDMETHOD(Process)(LONG action, LONG set) = 0;  // 5
  // Fills the boxes of the letters marked for redaction black in the current image and
  // removes those letters ("PImageChanged" per page changed).
  STDMETHOD(Redact)() = 0;                   // 6
};

// The statistics record (48 bytes, twelve 32-bit fields, times in milliseconds).
struct DMStatisticsData {
  LONG suspectWords;
  LONG characters;
  LONG words;
  LONG recognitionTime;
  LONG zones;
  LONG tables;
  LONG graphics;
  LONG rejectedCharacters;
  LONG loadTime;
  LONG preprocessTime;
  LONG decompositionTime;
  LONG fullRecognitionTime;
};
static_assert(sizeof(DMStatisticsData) == 48);

// The thumbnail record (24 bytes): size, resolution, bytes per row and a colour-format code
// (0x301 1 bpp, 0x802 4 bpp, 0x1002 8 bpp, 0x3103 24 bpp, 0x3003 others).
struct DMThumbInfo {
  LONG Width;
  LONG Height;
  LONG DPIX;
  LONG DPIY;
  LONG BytesPerLine;
  LONG ColorFormat;
};
static_assert(sizeof(DMThumbInfo) == 24);
using THUMB_INFO = DMThumbInfo;

// Statistics of a page, or the totals of a document (the sum over its pages).
struct IDMStatistics : IUnknown {
  // Fills a DMStatisticsData record.
  STDMETHOD(GetData)(void* record) = 0;  // 3
};

// The eight document properties: wide texts, empty until set (a null text sets empty).
struct IDMDocProperties : IUnknown {
  STDMETHOD(GetTitle)(IP<ICVVar>* value) = 0;            // 3
  STDMETHOD(SetTitle)(const OLECHAR* value) = 0;         // 4
  STDMETHOD(GetSubject)(IP<ICVVar>* value) = 0;          // 5
  STDMETHOD(SetSubject)(const OLECHAR* value) = 0;       // 6
  STDMETHOD(GetAuthor)(IP<ICVVar>* value) = 0;           // 7
  STDMETHOD(SetAuthor)(const OLECHAR* value) = 0;        // 8
  STDMETHOD(GetManager)(IP<ICVVar>* value) = 0;          // 9
  STDMETHOD(SetManager)(const OLECHAR* value) = 0;       // 10
  STDMETHOD(GetCompany)(IP<ICVVar>* value) = 0;          // 11
  STDMETHOD(SetCompany)(const OLECHAR* value) = 0;       // 12
  STDMETHOD(GetCategory)(IP<ICVVar>* value) = 0;         // 13
  STDMETHOD(SetCategory)(const OLECHAR* value) = 0;      // 14
  STDMETHOD(GetKeywords)(IP<ICVVar>* value) = 0;         // 15
  STDMETHOD(SetKeywords)(const OLECHAR* value) = 0;      // 16
  STDMETHOD(GetComments)(IP<ICVVar>* value) = 0;         // 17
  STDMETHOD(SetComments)(const OLECHAR* value) = 0;      // 18
};

// A hub document. Its events ("DocMan" sender) are raised on the environment it was made
// with, on the thread that made the change, after the document's lock is left. After Close
// the document keeps its data readable; a second Close succeeds and does nothing.
struct IDMDocument : IUnknown {
  // Raises "EndCloseDoc" with "Document" (the document), removes the working file.
  STDMETHOD(Close)(LONG flags) = 0;                                              // 3
  STDMETHOD(GetFileName)(IP<ICVVar>* name, LONG flags) = 0;                      // 4: empty until saved/opened
  STDMETHOD(GetWorkingFileName)(IP<ICVVar>* name, LONG flags) = 0;               // 5
  STDMETHOD(GetModified)(LONG* modified) = 0;                                    // 6
  STDMETHOD(SetModified)(LONG modified) = 0;                                     // 7: 0 or 1
  STDMETHOD(GetTitle)(IP<ICVVar>* title) = 0;                                    // 8
  STDMETHOD(SetTitle)(const OLECHAR* title) = 0;                                 // 9
  STDMETHOD(EnableUIMode)(bool enable) = 0;                                      // 10
  STDMETHOD(GetActive)(LONG* active) = 0;                                        // 11
  // With the manager in "all active" mode, SetActive(false) is refused (done = 0,
  // E_ACCESSDENIED); in "one active" mode SetActive(true) deactivates the others.
  STDMETHOD(SetActive)(bool active, LONG* done) = 0;                             // 12
  STDMETHOD(SetSessionId)(int sid) = 0;                                          // 13
  STDMETHOD(GetSessionId)(int* sid) = 0;                                         // 14
  STDMETHOD(GetDocProperties)(IP<IDMDocProperties>* properties) = 0;             // 15
  STDMETHOD(GetClientDatas)(IP<IDMClientDatas>* datas) = 0;                      // 16
  STDMETHOD(GetPages)(IP<IDMPages>* pages) = 0;                                  // 17
  // Keeps the record and colour, raises "ThumbImgChanged".
  STDMETHOD(SetThumbnailImgInfo)(const DMThumbInfo* info, OLE_COLOR background) = 0;  // 18
  STDMETHOD(CleanBuffers)() = 0;                                                 // 19
  // Raises (sender, "CDChanged") with the map's entries as the event's values.
  STDMETHOD(SendCDChangeEvent)(const char* sender, IP<ICVC_Map> change) = 0;     // 20
  // Text search from page (index) and position (0 its first letter, -1 its end) for any of
  // the words (null-terminated list); flags 1 whole word, 2 match case, 4 fuzzy (edit
  // distance 1 for words of 4 letters or more), 8 backward; environment: words of context
  // either side. result: an IDMFindText at the first match, or null (S_OK) when none.
  STDMETHOD(FindText)(LONG page, LONG position, const OLECHAR** words, LONG flags, LONG environment,
                      IP<IUnknown>* result) = 0;                                 // 21
  // Negative when no page is active.
  STDMETHOD(GetActivePageIndex)(LONG* index) = 0;                                // 22
  STDMETHOD(GetActivePageID)(LONG* id) = 0;                                      // 23
  // Sets PS_ACTIVE on that page only (-1: none); raises "ActPChanged" and "PSChanged".
  STDMETHOD(SetActivePageIndex)(LONG index, LONG flags) = 0;                     // 24
  STDMETHOD(SetActivePageID)(LONG id, LONG flags) = 0;                           // 25
  STDMETHOD(GetStatistics)(IP<IDMStatistics>* statistics) = 0;                   // 26
  STDMETHOD(GetThumbnailImgInfo)(DMThumbInfo* info, OLE_COLOR* background) = 0;  // 27

  // The page list as the pages side asks for it (one added reference).
  HRESULT GetPages(IDMPages** pages);
};

// The document manager of an environment: makes hub documents and keeps which are active.
struct IDMDocManager : IUnknown {
  STDMETHOD(Init)() = 0;                                                                  // 3
  STDMETHOD(Uninit)() = 0;                                                                // 4: closes the documents left
  STDMETHOD(CreateDocument)(IP<IDuskmere> environment, IP<IDMDocument>* document, int sid) = 0;  // 5
  STDMETHOD(SetTempPath)(const OLECHAR* folder) = 0;                                      // 6: working files go there
  STDMETHOD(SetActiveDocumentMode)(bool all) = 0;                                         // 7
  STDMETHOD(GetActiveDocumentMode)(LONG* mode) = 0;                                       // 8: 0 one, 1 all
};

// Result of reading a file that is no hub document file (or is damaged).
inline constexpr HRESULT DM_E_BADDOCUMENTFILE = static_cast<HRESULT>(0x8004DD20u);
// Result of reading a hub document file of a later format.
inline constexpr HRESULT DM_E_DOCUMENTVERSION = static_cast<HRESULT>(0x8004DD21u);

}  // namespace DM

TAV_INTERFACE_ID(DM::IDMStatistics, "5B0E3C30-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMFindText, "5B0E3C33-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMDocProperties, "5B0E3C31-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMDocument, "5B0E3C32-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMDocManager, "20EF2044-B611-4E55-8AAA-8BC5E8B7DA74");

namespace DM {
inline constexpr IID IID_IDMDocManager = IidOf<IDMDocManager>();
inline constexpr CLSID CLSID_DMDocManager = tav::MakeGuid("70917D33-4AE8-4EAA-92FA-46E2055A608E");
}  // namespace DM
