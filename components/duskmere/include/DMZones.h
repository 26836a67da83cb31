// Zones and letters of a hub page: three zone lists per page (OCR, user, background), each
// zone with its shape (a rectilinear region in TWIPS) and, for tables, its grid and cells;
// and the page's letters in reading order, each tied to its OCR zone and table cell.
#pragma once

#include "DMPages.h"

namespace DM {

// Zone type bits (exactly one per zone or cell).
enum DMZoneType : LONG {
  DM_WT_AUTO = 1, DM_WT_IGNORE = 2, DM_WT_GRAPHIC = 4, DM_WT_FLOW = 8, DM_WT_TABLE = 16,
  DM_WT_FORM = 32, DM_WT_VERTTEXT = 64, DM_WT_LEFTTEXT = 128, DM_WT_RIGHTTEXT = 256,
};

// Results of zone operations.
inline constexpr HRESULT DOCUMENT_ZOP_ERR = static_cast<HRESULT>(0x8004DC0Au);
inline constexpr HRESULT DOCUMENT_ZOP_NOTFOUND_ERR = static_cast<HRESULT>(0x8004DC0Bu);
inline constexpr HRESULT DOCUMENT_ZOP_SHAPE_ERR = static_cast<HRESULT>(0x8004DC0Cu);
inline constexpr HRESULT DOCUMENT_ZOP_NEEDOCR_ERR = static_cast<HRESULT>(0x8004DC0Du);

// Which letters a call means (16 bytes): kind 0 the page, 1 an OCR zone (zone = its index in
// the OCR list), 2 a table cell (cell = its number; with zone -1 numbered over every OCR
// table in list order, then in each table's cell order); letter -1 all, k the k-th.
struct DMLetterScope {
  LONG kind;
  LONG zone;
  LONG cell;
  LONG letter;
};
static_assert(sizeof(DMLetterScope) == 16);

// One letter (56 bytes; box in pixels of the page image). base: baseline from the box top;
// code: UTF-16 of the first guess; font bits 0 italic .. 11 inverted; data bits 0 end of
// word, 1 end of line, 2 end of paragraph, 3 end of cell, 4 end of zone, 5 end of page,
// 6 certain word, 7 in table, 8 end of row; colours 0x00BBGGRR.
struct DMLetterInfo {
  LONG left;
  LONG top;
  LONG width;
  LONG height;
  LONG base;
  LONG code;
  LONG confidence;
  LONG fontSize;
  LONG fontBits;
  LONG dataBits;
  LONG language;
  LONG language2;
  LONG foreColor;
  LONG backColor;
};
static_assert(sizeof(DMLetterInfo) == 56);

// A grid line of a table (orientation 1: between columns, 0: between rows; position in TWIPS
// from the table's left/top; line: the column or row it splits (Add), or the number of the
// line (Move, Remove: line k lies between column or row k - 1 and k); first..last: the rows
// or columns it spans).
struct DMGridLine {
  LONG orientation;
  LONG position;
  LONG line;
  LONG first;
  LONG last;
};

// A rectilinear region: non-overlapping rectangles in bands from top to bottom.
struct IDMZoneShape : IUnknown {
  STDMETHOD(GetBoundingRect)(RECT* rect) = 0;            // 3: all 0 when empty
  STDMETHOD(GetRectCount)(LONG* count) = 0;              // 4
  STDMETHOD(GetRect)(LONG index, RECT* rect) = 0;        // 5: DISP_E_BADINDEX
  // The outline: clockwise from the top-left vertex, one closed loop per boundary.
  STDMETHOD(GetPointCount)(LONG* count) = 0;             // 6
  STDMETHOD(GetPoint)(LONG index, POINT* point) = 0;     // 7
  STDMETHOD(Clone)(IP<IDMZoneShape>* shape) = 0;         // 8: not tied to a zone
  STDMETHOD(SetRect)(const RECT* rect) = 0;              // 9: an empty rect empties it
  STDMETHOD(AddRect)(RECT rect) = 0;                     // 10
  STDMETHOD(SubtractRect)(RECT rect) = 0;                // 11
  STDMETHOD(Offset)(POINT by) = 0;                       // 12
  STDMETHOD(Scale)(float factor) = 0;                    // 13: about the bounding box's top-left
  STDMETHOD(QueryValid)(LONG* valid) = 0;                // 14: non-empty and one 4-connected piece
  STDMETHOD(QueryFault)(LONG* fault) = 0;                // 15: a rectangle outside the page image
  STDMETHOD(QueryTableFault)(LONG* fault) = 0;           // 16: not exactly one rectangle
};

// One cell of a table (a merged cell spans several grid positions).
struct IDMTableCell : IUnknown {
  STDMETHOD(GetUniqueID)(LONG* id) = 0;       // 3
  STDMETHOD(GetFirstColumn)(LONG* column) = 0;  // 4
  STDMETHOD(GetLastColumn)(LONG* column) = 0;   // 5
  STDMETHOD(GetFirstRow)(LONG* row) = 0;        // 6
  STDMETHOD(GetLastRow)(LONG* row) = 0;         // 7
  STDMETHOD(GetType)(LONG* type) = 0;           // 8
  STDMETHOD(SetType)(LONG type) = 0;            // 9: one type bit
};

// The cells of a table zone, row-major by first row, then first column.
struct IDMTableCells : IUnknown {
  STDMETHOD(GetCount)(LONG* count) = 0;                                   // 3
  STDMETHOD(GetItem)(LONG position, IP<IDMTableCell>* cell) = 0;          // 4: DISP_E_BADINDEX
  STDMETHOD(ItemByUniqueID)(LONG id, IP<IDMTableCell>* cell) = 0;         // 5: DOCUMENT_ZOP_NOTFOUND_ERR
  STDMETHOD(GetCellAt)(LONG column, LONG row, IP<IDMTableCell>* cell) = 0;  // 6
};

// One zone. A zone object whose zone was removed answers DOCUMENT_ZOP_NOTFOUND_ERR.
struct IDMZone : IUnknown {
  STDMETHOD(GetUniqueID)(LONG* id) = 0;                          // 3
  STDMETHOD(GetType)(LONG* type) = 0;                            // 4
  STDMETHOD(SetType)(LONG type) = 0;                             // 5: entering/leaving WT_TABLE makes/drops the grid
  STDMETHOD(GetModule)(LONG* module) = 0;                        // 6: 1 << n, n 0..14
  STDMETHOD(SetModule)(LONG module) = 0;                         // 7
  STDMETHOD(GetFillingMethod)(LONG* filling) = 0;                // 8: 1 << n, n 0..16
  STDMETHOD(SetFillingMethod)(LONG filling) = 0;                 // 9
  STDMETHOD(GetFilter)(LONG* filter) = 0;                        // 10
  STDMETHOD(SetFilter)(LONG filter) = 0;                         // 11
  STDMETHOD(GetUDSection)(IP<ICVVar>* section) = 0;              // 12: wide text
  STDMETHOD(SetUDSection)(BSTR section) = 0;                     // 13
  STDMETHOD(GetCheckFlags)(LONG* flags) = 0;                     // 14
  STDMETHOD(SetCheckFlags)(LONG flags) = 0;                      // 15
  STDMETHOD(GetState)(LONG* state) = 0;                          // 16: 0x20 selected
  STDMETHOD(ChangeState)(LONG set, LONG clear) = 0;              // 17
  STDMETHOD(GetShape)(IP<IDMZoneShape>* shape) = 0;              // 18: the live shape
  STDMETHOD(SetShape)(IP<IDMZoneShape> shape) = 0;               // 19: a copy becomes the zone's
  STDMETHOD(GetTableBorder)(LONG* style) = 0;                    // 20
  STDMETHOD(SetTableBorder)(LONG style) = 0;                     // 21
  STDMETHOD(GetCellBorder)(LONG* style) = 0;                     // 22
  STDMETHOD(SetCellBorder)(LONG style) = 0;                      // 23
  STDMETHOD(GetColumnCount)(LONG* count) = 0;                    // 24: 0 for other zones
  STDMETHOD(GetRowCount)(LONG* count) = 0;                       // 25
  STDMETHOD(GetColumnWidth)(LONG column, LONG* width) = 0;       // 26: DISP_E_BADINDEX
  STDMETHOD(GetRowHeight)(LONG row, LONG* height) = 0;           // 27
  // Arrays made with new LONG[] (the caller deletes them); null pointers ask for counts only.
  STDMETHOD(GetGrid)(LONG* columns, LONG** widths, LONG* rows, LONG** heights) = 0;  // 28
  // A regular grid over the bounding rectangle (widths and heights unused); cells 1x1.
  STDMETHOD(SetGrid)(LONG columns, const LONG* widths, LONG rows, const LONG* heights) = 0;  // 29
  // Add splits the cells it crosses (new ids for the right or lower parts); Remove merges
  // the cells on both sides (keeping the first one's id) and drops a line no cell needs;
  // Move shifts the line between its neighbours. Refusals: DOCUMENT_ZOP_ERR.
  STDMETHOD(AddGridLine)(const DMGridLine* line) = 0;            // 30
  STDMETHOD(MoveGridLine)(const DMGridLine* line) = 0;           // 31
  STDMETHOD(RemoveGridLine)(const DMGridLine* line) = 0;         // 32
  STDMETHOD(GetCells)(IP<IDMTableCells>* cells) = 0;             // 33: E_NOINTERFACE for non-tables
  STDMETHOD(GetCellRect)(LONG cell, RECT* rect) = 0;             // 34: TWIPS on the page
};

// The face a zone answers exactly while its type is WT_TABLE.
struct IDMZoneTable : IUnknown {
  STDMETHOD(GetCells)(IP<IDMTableCells>* cells) = 0;   // 3
  STDMETHOD(GetCellRect)(LONG cell, RECT* rect) = 0;   // 4
};

// A scratch entry of an order list: the id of a zone of the list the order is for.
struct IDMZoneOrderItem : IUnknown {
  STDMETHOD(SetUniqueID)(LONG id) = 0;  // 3: DOCUMENT_ZOP_NOTFOUND_ERR for an id the list lacks
  STDMETHOD(GetUniqueID)(LONG* id) = 0;  // 4
};

// An order of the zones of one list (for reordering them), as zone ids.
struct IDMZoneOrderList : IUnknown {
  // index 0 with create 1: the list's scratch item; other indices: the entries appended.
  STDMETHOD(GetItem)(LONG index, LONG create, IP<IDMZoneOrderItem>* item) = 0;  // 3
  STDMETHOD(Clear)() = 0;                                                      // 4
  STDMETHOD(Append)(IP<IDMZoneOrderItem> item, LONG flags) = 0;                // 5: a copy of its id
  STDMETHOD(GetCount)(LONG* count) = 0;                                        // 6
};

// One zone list of a page. Ids are unique over the page's three lists and never reused.
struct IDMZones : IUnknown {
  STDMETHOD(GetCount)(LONG* count) = 0;                                     // 3
  STDMETHOD(GetItem)(LONG index, IP<IDMZone>* zone) = 0;                    // 4: DISP_E_BADINDEX
  STDMETHOD(ItemByUniqueID)(LONG id, IP<IDMZone>* zone) = 0;                // 5: S_FALSE when absent
  STDMETHOD(FindByUniqueID)(LONG id, IP<IDMZone>* zone, LONG flags) = 0;    // 6: DOCUMENT_ZOP_NOTFOUND_ERR
  // A new zone at position (0..count) of that type: empty shape, module 1, filling 1; a
  // table gets a 1x1 grid.
  STDMETHOD(Insert)(LONG position, LONG type, IP<IDMZone>* zone) = 0;       // 7
  STDMETHOD(Remove)(IP<IDMZone> zone) = 0;                                  // 8
  STDMETHOD(RemoveAt)(LONG position) = 0;                                   // 9: DISP_E_BADINDEX
  STDMETHOD(RemoveAll)(LONG first, LONG last) = 0;                          // 10: positions, -1 (0xFFFFFFFF) last
  STDMETHOD(ChangeZoneType)(LONG type, IP<IDMZone> zone) = 0;               // 11
  // Zone file: UTF-8 text, "TAVRELIX-ZONES 1", then per zone "zone <type> <module> <filling>
  // <filter> <flags> "<section>"", "rect l t r b" lines (TWIPS) and for tables "grid cols
  // rows", "colw ...", "rowh ...", "cell c0 c1 r0 r1 type". Unknown lines are skipped.
  STDMETHOD(SaveZoneFile)(BSTR path) = 0;                                   // 12
  STDMETHOD(LoadZoneFile)(BSTR path) = 0;                                   // 13: replaces the list
};

// The second face of every zone list.
struct IDMZoneList : IUnknown {
  STDMETHOD(ChangeStateAll)(LONG set, LONG clear) = 0;                              // 3
  STDMETHOD(CreateOrderList)(LONG kind, IP<IDMZoneOrderList>* list) = 0;            // 4: a new empty order
  // The table zone's grid and cells from the ruling lines of the page image.
  STDMETHOD(LocateCells)(IP<IDMZone> zone) = 0;                                     // 5
};

// The page's interactive zone editor: edits of the user zones that can be undone and redone.
// A zone pointer may be empty with noZone 1: the edit is then made to the selected user zones.
// Kinds of the history: 4 find additional zones, 5 delete, 6 reorder, 7 table line style,
// 8 shape, 9 content (filter, filling method, module), 10 type, 11 new zone, 21 table lines
// deleted. Type, content, filling and module changes on a page without PS_RECOGNIZED answer
// DOCUMENT_ZOP_NEEDOCR_ERR. While buffered, edits are checked and queued until
// ProcessZoneChanges. The history (50 deep) lives with the page.
struct IDMRealTimeZoneManager : IUnknown {
  // rect in TWIPS; reserved: 16 bytes the hub does not read; flags 0.
  STDMETHOD(AddZone)(const RECT* rect, LONG type, const void* reserved, LONG flags) = 0;              // 3
  STDMETHOD(RemoveZone)(IP<IDMZone> zone, LONG noZone) = 0;                                          // 4
  STDMETHOD(ChangeZoneType)(IP<IDMZone> zone, LONG type, LONG noZone) = 0;                           // 5
  STDMETHOD(ChangeZoneContentType)(IP<IDMZone> zone, LONG filter, LONG noZone) = 0;                  // 6
  // A copy of shape becomes the zone's (DOCUMENT_ZOP_SHAPE_ERR for an empty or disconnected
  // shape, and for a table zone anything but one rectangle).
  STDMETHOD(ChangeZoneShape)(IP<IDMZone> zone, IP<IDMZoneShape> shape) = 0;                          // 7
  STDMETHOD(DeleteAllTableLine)(IP<IDMZone> zone) = 0;                                               // 8: a 1x1 grid
  STDMETHOD(ChangeTableLineStyle)(IP<IDMZone> zone, LONG grid, LONG line, LONG noZone) = 0;          // 9: 0 leaves a style
  STDMETHOD(SetFindAdditionalZones)(LONG find, LONG reserved) = 0;                                   // 10
  STDMETHOD(ChangeZoneFillingMethod)(IP<IDMZone> zone, LONG filling, LONG noZone) = 0;               // 11
  STDMETHOD(ChangeZoneRecognitionModule)(IP<IDMZone> zone, LONG module, LONG noZone) = 0;            // 12
  // The listed zones first, in that order; the others after them in their order.
  STDMETHOD(ChangeZoneOrder)(IP<IDMZoneOrderList> order) = 0;                                        // 13
  STDMETHOD(ProcessZoneChanges)(LONG flags) = 0;                                                     // 14
  STDMETHOD(SetBufferedUpdateMode)(LONG buffered) = 0;                                               // 15
  STDMETHOD(GetBufferedUpdateMode)(LONG* buffered) = 0;                                              // 16
  STDMETHOD(Clear)() = 0;                                                                            // 17
  STDMETHOD(CanUndo)(LONG* available, LONG* kind) = 0;                                               // 18
  STDMETHOD(CanRedo)(LONG* available, LONG* kind) = 0;                                               // 19
  STDMETHOD(Undo)() = 0;  // 20: DOCUMENT_ZOP_ERR with nothing to undo
  STDMETHOD(Redo)() = 0;  // 21
};

// One recognised letter of a page.
struct IDMLetter : IUnknown {
  STDMETHOD(GetInfo)(const DMLetterInfo** info) = 0;                    // 3: valid while held
  // The guesses, one code per 16-bit unit (first first); count = units.
  STDMETHOD(GetGuesses)(IP<ICVVar>* guesses, int* count) = 0;           // 4
  // A value holding a vector of wide texts; count = its length.
  STDMETHOD(GetSuggestions)(IP<ICVVar>* suggestions, int* count) = 0;   // 5
  // kind 0 space/tab, 1 leader dots, 2 leader hyphens, 3 leader line.
  STDMETHOD(GetSpaceInfo)(LONG* count, int* kind) = 0;                 // 6
  HRESULT GetSpaces(LONG* count, int* kind) { return GetSpaceInfo(count, kind); }  // the pages side's name
};

}  // namespace DM

TAV_INTERFACE_ID(DM::IDMZoneShape, "5B0E3C50-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMTableCell, "5B0E3C51-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMTableCells, "5B0E3C52-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMZone, "5B0E3C53-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMZoneTable, "B70C60DA-2936-497F-894E-FB63565960DF");
TAV_INTERFACE_ID(DM::IDMZones, "5B0E3C54-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMZoneList, "7CA55317-A2D9-42A2-81C3-FCC9FEEDA34A");
TAV_INTERFACE_ID(DM::IDMLetter, "C9E88B74-26E9-4ED0-ACF7-7C8F2A2DBC59");
TAV_INTERFACE_ID(DM::IDMZoneOrderItem, "5B0E3C55-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMZoneOrderList, "5B0E3C56-8A5F-4C7E-9D0B-2E61A4C7F301");
TAV_INTERFACE_ID(DM::IDMRealTimeZoneManager, "5B0E3C57-8A5F-4C7E-9D0B-2E61A4C7F301");
