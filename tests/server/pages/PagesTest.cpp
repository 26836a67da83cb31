// The Pages collection and the Page object as a client sees them: listing, page objects and
// their live state, removals and moves by every kind of position, copies and moves between
// documents, selection, undo, and late binding.
#include "PagesClient.h"

namespace {

using namespace pages_test;

// SetUp fetched the collection before these pages were added, so a count of 3 shows that get_Count
// follows the hub document and not a list taken earlier.
TEST_F(PagesTest, ItemsAreNewObjectsOverTheHubPages) {
  const std::vector<LONG> ids = AddHubPages(document, 3);
  LONG count = -1;
  ASSERT_EQ(pages->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);

  IPage* first = Item(0);
  IPage* again = Item(0);
  ASSERT_TRUE(first && again);
  // Both objects must still be held here: COM identity is compared by address, and a released
  // object's address could be used again.
  EXPECT_NE(Identity(first), Identity(again));
  // The start values differ from each other and from the expected results, so a getter that leaves
  // its output untouched cannot make the comparisons pass.
  LONG number = -1, id = -1, otherId = -2;
  EXPECT_EQ(first->get_PageNumber(&number), S_OK);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(first->get_UniqueID(&id), S_OK);
  EXPECT_EQ(again->get_UniqueID(&otherId), S_OK);
  EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(otherId, id);

  // A note written through one object is read through the other.
  BSTR note = SysAllocString(u"first note");
  // The two objects share no state of their own; the note has to travel through the hub page for
  // the second one to see it.
  EXPECT_EQ(first->put_Note(note), S_OK);
  SysFreeString(note);
  note = nullptr;
  EXPECT_EQ(again->get_Note(&note), S_OK);
  EXPECT_EQ(std::u16string(note), u"first note");
  SysFreeString(note);
  LONG state = 0;
  EXPECT_EQ(again->get_State(&state), S_OK);
  // Masked with the bit, since other state bits may be set at the same time.
  EXPECT_EQ(state & PS_HAS_NOTE, PS_HAS_NOTE);

  // The page reaches its document and engine through its owners.
  IDocument* owner = nullptr;
  EXPECT_EQ(first->get_Document(&owner), S_OK);
  EXPECT_EQ(Identity(owner), Identity(document));
  owner->Release();

  IPage* byId = nullptr;
  // Page numbers count from 0, so the third id added, ids[2], belongs to page number 2.
  ASSERT_EQ(pages->ItemByUniqueID(ids[2], &byId), S_OK);
  EXPECT_EQ(byId->get_PageNumber(&number), S_OK);
  EXPECT_EQ(number, 2);
  byId->Release();

  // A non-null start value proves that the failing get_Item writes null itself. The pointer is
  // only compared, never used.
  IPage* none = reinterpret_cast<IPage*>(1);
  EXPECT_EQ(pages->get_Item(3, &none), DISP_E_BADINDEX);
  EXPECT_EQ(none, nullptr);
  // Read straight after the failing call, because a later call could replace the thread's error
  // information; reading it also takes it away.
  EXPECT_EQ(ErrorGuid(), IID_IPages);
  EXPECT_EQ(pages->ItemByUniqueID(-7, &none), DISP_E_BADINDEX);
  EXPECT_EQ(pages->get_Item(0, nullptr), E_POINTER);
  EXPECT_EQ(pages->get_Count(nullptr), E_POINTER);
  first->Release();
  again->Release();
}

// Runs each put/get pair through setting and clearing, and compares it with its bit in get_State.
// Page 1 is used rather than page 0 so that the activation further down names a page other than
// the first.
TEST_F(PagesTest, StateBitsCountOnlyExactlyTrue) {
  AddHubPages(document, 2);
  IPage* page = Item(1);
  ASSERT_NE(page, nullptr);
  struct Bit {
    // The calling convention is part of the member pointer's type and has to match that of the
    // interface methods.
    HRESULT (STDMETHODCALLTYPE IPage::*put)(VARIANT_BOOL);
    HRESULT (STDMETHODCALLTYPE IPage::*get)(VARIANT_BOOL*);
    LONG bit;
  };
  const Bit bits[] = {{&IPage::put_Bookmarked, &IPage::get_Bookmarked, PS_BOOKMARKED},
                      {&IPage::put_FindAdditionalZones, &IPage::get_FindAdditionalZones, PS_FAZ},
                      {&IPage::put_KeepZoneOrder, &IPage::get_KeepZoneOrder, PS_KEEPZONEODER},
                      {&IPage::put_Selected, &IPage::get_Selected, PS_SELECTED}};
  for (const Bit& b : bits) {
    VARIANT_BOOL value = VARIANT_FALSE;
    LONG state = 0;
    EXPECT_EQ((page->*b.put)(VARIANT_TRUE), S_OK);
    EXPECT_EQ((page->*b.get)(&value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
    EXPECT_EQ(page->get_State(&state), S_OK);
    EXPECT_EQ(state & b.bit, b.bit);
    // The bit is still set from the put above, so reading VARIANT_FALSE afterwards shows that 1
    // (VARIANT_TRUE is -1) actively clears it and is not merely ignored.
    EXPECT_EQ((page->*b.put)(1), S_OK);  // true, but not VARIANT_TRUE: clears
    EXPECT_EQ((page->*b.get)(&value), S_OK);
    EXPECT_EQ(value, VARIANT_FALSE);
    EXPECT_EQ((page->*b.get)(nullptr), E_POINTER);
  }

  // Both flags start as the opposite of what is expected, so the getters must really write them.
  VARIANT_BOOL active = VARIANT_TRUE, recognized = VARIANT_TRUE;
  EXPECT_EQ(page->get_Active(&active), S_OK);
  EXPECT_EQ(active, VARIANT_FALSE);
  // Activation goes through the collection, yet the page object obtained earlier reports it, as
  // its state is live.
  EXPECT_EQ(pages->put_ActivePageIndex(1), S_OK);
  EXPECT_EQ(page->get_Active(&active), S_OK);
  EXPECT_EQ(active, VARIANT_TRUE);
  LONG index = -1, id = -1, pageId = -2;
  EXPECT_EQ(pages->get_ActivePageIndex(&index), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(pages->get_ActivePageID(&id), S_OK);
  page->get_UniqueID(&pageId);
  EXPECT_EQ(id, pageId);
  EXPECT_EQ(page->get_Recognized(&recognized), S_OK);
  EXPECT_EQ(recognized, VARIANT_FALSE);
  EXPECT_EQ(pages->put_ActivePageIndex(5), DISP_E_BADINDEX);

  // The members of later subsystems answer E_NOTIMPL.
  EXPECT_EQ(page->Recognize(), E_FAIL);  // a page without an image
  page->Release();
}

TEST_F(PagesTest, PrivatePageGivesTheHubPage) {
  const std::vector<LONG> ids = AddHubPages(document, 1);
  IPage* page = Item(0);
  _IPrivatePage* face = Query<_IPrivatePage>(page, IID__IPrivatePage);
  ASSERT_NE(face, nullptr);
  // Empties the thread's error information first, so that GUID_NULL below means the failing call
  // set none, unlike a failing get_Item on the collection.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(face->get_PAGEPtr(nullptr), E_POINTER);
  EXPECT_EQ(ErrorGuid(), GUID_NULL);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(face->get_PAGEPtr(&unknown), S_OK);
  DM::IP<DM::IDMPage> hubPage;
  hubPage = unknown;
  // From here on hubPage relies on its own reference, so the one returned by get_PAGEPtr can be
  // given up.
  unknown->Release();
  LONG id = 0, session = -1;
  hubPage->GetUniqueID(&id);
  EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(face->get_SessionID(&session), S_OK);
  EXPECT_EQ(session, SessionOf(document));
  face->Release();
  page->Release();
}

TEST_F(PagesTest, RemoveTakesEveryKindOfPosition) {
  std::vector<LONG> ids = AddHubPages(document, 6);
  VARIANT two = Long(2), twoReal = Double(2.0), twoText = Text(u"2");
  // Position 2 is removed three times, as a long, a double and a string. Each removal shifts the
  // later pages down, so ids[2], ids[3] and ids[4] go in turn and ids[0], ids[1] and ids[5]
  // remain.
  EXPECT_EQ(pages->Remove(two), S_OK);
  EXPECT_EQ(pages->Remove(twoReal), S_OK);
  EXPECT_EQ(pages->Remove(twoText), S_OK);
  // Only the string variant owns memory; the two numeric ones need no clearing.
  VariantClear(&twoText);
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[0], ids[1], ids[5]}));

  IPage* last = Item(2);
  // Object() adds no reference, so the variant only borrows the page. The Release below is the one
  // that counts, and clearing such a variant would release the page twice.
  EXPECT_EQ(pages->Remove(Object(last)), S_OK);
  last->Release();
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[0], ids[1]}));

  // Objects that are not pages of this document, and positions that are no numbers.
  EXPECT_EQ(pages->Remove(Object(document)), E_NOINTERFACE);
  IDocument* other = Add();
  AddHubPages(other, 1);
  IPages* otherPages = nullptr;
  ASSERT_EQ(other->get_Pages(&otherPages), S_OK);
  IPage* foreign = nullptr;
  ASSERT_EQ(otherPages->get_Item(0, &foreign), S_OK);
  // A foreign page has the right interface but the wrong document, hence E_INVALIDARG and not
  // E_NOINTERFACE. Its index 0 exists here too, so the order check below also shows that its
  // number was not used in this document.
  EXPECT_EQ(pages->Remove(Object(foreign)), E_INVALIDARG);
  VARIANT wrongFrom = Object(foreign), to = Long(0);
  EXPECT_EQ(pages->MoveAt(wrongFrom, to), E_INVALIDARG);
  VARIANT word = Text(u"two");
  // The text "2" converted to a position above; "two" cannot, which is a type mismatch and not a
  // bad index.
  EXPECT_EQ(pages->Remove(word), DISP_E_TYPEMISMATCH);
  VariantClear(&word);
  EXPECT_EQ(pages->Remove(Long(9)), DISP_E_BADINDEX);
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[0], ids[1]}));
  LONG otherCount = 0;
  otherPages->get_Count(&otherCount);
  // The refused removal and move must leave the foreign page in its own document as well.
  EXPECT_EQ(otherCount, 1);
  foreign->Release();
  otherPages->Release();
  // TearDown releases only the fixture's document, so a second one has to be closed and released
  // by the test.
  other->Close();
  other->Release();
}

TEST_F(PagesTest, MovesAndUndo) {
  const std::vector<LONG> ids = AddHubPages(document, 3);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(pages->get_CanUndo(&can), S_OK);
  // Adding the pages is already undoable, so this holds before any move.
  EXPECT_EQ(can, VARIANT_TRUE);
  // The target is the index the page has after the move: taking page 0 out of 0,1,2 and putting it
  // at index 2 gives 1,2,0.
  EXPECT_EQ(pages->MoveAt(Long(0), Long(2)), S_OK);
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[1], ids[2], ids[0]}));
  IPage* page = Item(0);
  // Item(0) is now ids[1]; moved to index 1 it changes places with ids[2], giving 2,1,0.
  EXPECT_EQ(pages->MoveAt(Object(page), Long(1)), S_OK);
  page->Release();
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[2], ids[1], ids[0]}));

  EXPECT_EQ(pages->Undo(), S_OK);
  // One Undo takes back the second move only; the first stays in effect.
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[1], ids[2], ids[0]}));
  EXPECT_EQ(pages->get_CanRedo(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_EQ(pages->Redo(), S_OK);
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[2], ids[1], ids[0]}));
  EXPECT_EQ(pages->get_CanRedo(&can), S_OK);
  // The single undone step has been redone, so nothing is left to redo.
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_EQ(pages->get_CanUndo(nullptr), E_POINTER);
}

TEST_F(PagesTest, SelectionIndicesAndRemovalByState) {
  const std::vector<LONG> ids = AddHubPages(document, 4);
  SAFEARRAY* array = nullptr;
  // PS_SELECTED given twice picks the pages that have that bit; PS_NONE given twice filters
  // nothing, which is how Order lists all pages.
  ASSERT_EQ(pages->Indices(PS_SELECTED, PS_SELECTED, &array), S_OK);
  ASSERT_NE(array, nullptr);
  EXPECT_TRUE(Longs(array).empty());  // an empty array, not null
  SafeArrayDestroy(array);

  EXPECT_EQ(pages->SelectAll(), S_OK);
  LONG count = 0;
  EXPECT_EQ(pages->CountByState(PS_SELECTED, PS_SELECTED, &count), S_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(pages->DeselectAll(), S_OK);
  IPage* second = Item(1);
  IPage* fourth = Item(3);
  second->put_Selected(VARIANT_TRUE);
  fourth->put_Selected(VARIANT_TRUE);
  // The selection outlives these objects because it belongs to the pages, not to the wrappers.
  second->Release();
  fourth->Release();
  ASSERT_EQ(pages->Indices(PS_SELECTED, PS_SELECTED, &array), S_OK);
  // Indices gives positions counted from 0, while UniqueIDs gives the ids of the same pages under
  // the same filter.
  EXPECT_EQ(Longs(array), (std::vector<LONG>{1, 3}));
  SafeArrayDestroy(array);
  ASSERT_EQ(pages->UniqueIDs(PS_SELECTED, PS_SELECTED, &array), S_OK);
  EXPECT_EQ(Longs(array), (std::vector<LONG>{ids[1], ids[3]}));
  SafeArrayDestroy(array);
  EXPECT_EQ(pages->Indices(PS_NONE, PS_NONE, nullptr), E_POINTER);

  EXPECT_EQ(pages->RemoveSelectedPages(), S_OK);
  // Positions 1 and 3 go in one call, so the shift caused by the first removal must not affect the
  // second.
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[0], ids[2]}));
  EXPECT_EQ(pages->SelectPages(PS_LOADED, PS_LOADED), S_OK);
  EXPECT_EQ(pages->CountByState(PS_SELECTED, PS_SELECTED, &count), S_OK);
  // Both remaining pages match PS_LOADED although they have no image.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(pages->RemoveAllPages(), S_OK);
  EXPECT_TRUE(Order().empty());
}

TEST_F(PagesTest, CopiesAndMovesBetweenDocuments) {
  const std::vector<LONG> ids = AddHubPages(document, 3);
  IDocument* other = Add();
  const std::vector<LONG> otherIds = AddHubPages(other, 2);
  IPages* otherPages = nullptr;
  ASSERT_EQ(other->get_Pages(&otherPages), S_OK);

  EXPECT_EQ(pages->CopyPages(PS_LOADED, PS_LOADED, nullptr, Omitted()), E_INVALIDARG);
  EXPECT_EQ(pages->CopyAllPages(nullptr, Omitted()), E_INVALIDARG);
  EXPECT_EQ(pages->MoveSelectedPages(nullptr, Omitted()), E_INVALIDARG);

  // Copies go in at the position given, as a string too, which stays a string.
  VARIANT one = Text(u"1");
  // Three copies inserted at position 1 land between the two pages already there: 2 + 3 = 5, with
  // the old pages now first and last.
  EXPECT_EQ(pages->CopyAllPages(other, one), S_OK);
  EXPECT_EQ(one.vt, VT_BSTR);
  VariantClear(&one);
  LONG count = 0;
  otherPages->get_Count(&count);
  EXPECT_EQ(count, 5);
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(otherPages->UniqueIDs(PS_NONE, PS_NONE, &array), S_OK);
  std::vector<LONG> otherOrder = Longs(array);
  SafeArrayDestroy(array);
  ASSERT_EQ(otherOrder.size(), 5u);
  EXPECT_EQ(otherOrder.front(), otherIds[0]);
  EXPECT_EQ(otherOrder.back(), otherIds[1]);
  // Copying leaves the source document's pages and their order as they were.
  EXPECT_EQ(Order(), ids);

  // A move of the selected pages, omitted position: after the last page.
  IPage* middle = Item(1);
  middle->put_Selected(VARIANT_TRUE);
  middle->Release();
  EXPECT_EQ(pages->MoveSelectedPages(other, Omitted()), S_OK);
  EXPECT_EQ(Order(), (std::vector<LONG>{ids[0], ids[2]}));
  otherPages->get_Count(&count);
  EXPECT_EQ(count, 6);
  IPage* moved = nullptr;
  // Five pages were there before, so a page appended after the last has index 5.
  ASSERT_EQ(otherPages->get_Item(5, &moved), S_OK);
  LONG id = 0;
  moved->get_UniqueID(&id);
  EXPECT_EQ(id, ids[1]);  // a move keeps the page's id
  moved->Release();

  EXPECT_EQ(pages->MoveAllPages(other, Long(0)), S_OK);
  EXPECT_TRUE(Order().empty());
  otherPages->get_Count(&count);
  // The two pages left in the source join the six: 2 + 6 = 8.
  EXPECT_EQ(count, 8);
  otherPages->Release();
  other->Close();
  other->Release();
}

TEST_F(PagesTest, EnumerationIsASnapshot) {
  const std::vector<LONG> ids = AddHubPages(document, 3);
  IUnknown* unknown = reinterpret_cast<IUnknown*>(1);
  // The output is checked on entry, so a caller has to set it to null before asking for an
  // enumerator, as done next.
  EXPECT_EQ(pages->get__NewEnum(&unknown), E_POINTER);  // *NewEnum must be null
  unknown = nullptr;
  ASSERT_EQ(pages->get__NewEnum(&unknown), S_OK);
  IEnumVARIANT* items = Query<IEnumVARIANT>(unknown, IID_IEnumVARIANT);
  unknown->Release();
  // Emptying the collection before the first Next shows that the enumerator keeps its own pages,
  // which still answer with their ids.
  EXPECT_EQ(pages->RemoveAllPages(), S_OK);
  std::vector<LONG> seen;
  VARIANT item;
  VariantInit(&item);
  ULONG fetched = 0;
  while (items->Next(1, &item, &fetched) == S_OK) {
    EXPECT_EQ(item.vt, VT_DISPATCH);
    IPage* page = Query<IPage>(item.pdispVal, IID_IPage);
    LONG id = 0;
    page->get_UniqueID(&id);
    seen.push_back(id);
    page->Release();
    // Releases the reference that Next handed out and empties the variant for the next round.
    VariantClear(&item);
  }
  items->Release();
  EXPECT_EQ(seen, ids);
}

TEST_F(PagesTest, LateBoundClientWalksPages) {
  AddHubPages(document, 2);
  IDispatch* lateDocument = Query<IDispatch>(document, IID_IDispatch);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(lateDocument, u"Pages", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  // Takes over the reference held in result, which is therefore not cleared; latePages is released
  // at the end instead.
  IDispatch* latePages = result.pdispVal;
  VARIANT count;
  VariantInit(&count);
  ASSERT_EQ(Call(latePages, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 2);
  VARIANT page;
  VariantInit(&page);
  ASSERT_EQ(Call(latePages, u"Item", DISPATCH_PROPERTYGET, {Long(1)}, &page), S_OK);
  ASSERT_EQ(page.vt, VT_DISPATCH);
  VARIANT number;
  VariantInit(&number);
  ASSERT_EQ(Call(page.pdispVal, u"PageNumber", DISPATCH_PROPERTYGET, {}, &number), S_OK);
  EXPECT_EQ(number.lVal, 1);
  VARIANT_BOOL truth = VARIANT_TRUE;
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = truth;
  EXPECT_EQ(Call(page.pdispVal, u"Bookmarked", DISPATCH_PROPERTYPUT, {flag}), S_OK);
  VARIANT state;
  VariantInit(&state);
  ASSERT_EQ(Call(page.pdispVal, u"State", DISPATCH_PROPERTYGET, {}, &state), S_OK);
  EXPECT_EQ(state.lVal & PS_BOOKMARKED, PS_BOOKMARKED);
  // Remove with the page object, CopyAllPages with the position omitted.
  EXPECT_EQ(Call(latePages, u"Remove", DISPATCH_METHOD, {page}), S_OK);
  // The page variant still holds its object after the removal and is cleared only at the end.
  ASSERT_EQ(Call(latePages, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 1);
  VARIANT self;
  VariantInit(&self);
  // Borrows lateDocument's reference, so self must not be cleared.
  self.vt = VT_DISPATCH;
  self.pdispVal = lateDocument;
  // The document is its own target here: the one page left is copied into the same collection,
  // making two.
  EXPECT_EQ(Call(latePages, u"CopyAllPages", DISPATCH_METHOD, {self}), S_OK);
  ASSERT_EQ(Call(latePages, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 2);
  VariantClear(&page);
  latePages->Release();
  lateDocument->Release();
}

}  // namespace
