// The page's zone editor: edits of the user zones with their undo and redo history, edits of
// the selected zones, buffering, reordering, and the edits that need a recognised page.
#include "HubFixture.h"
#include "Page.h"

namespace hubtest {
namespace {

// Drives one page's zone editor and reads the outcome back through the page's user zone list, so a
// test sees what an edit did to the page as well as what the call returned. SetUp gives each test
// a new document with one page. State() turns the list into texts that compare as a whole, and
// Undoable() reports the newest history entry. Recognised() has to run before edits of type,
// content type or recognition module, which are refused until then.
class HubZoneEditor : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    document = NewDocument(environment);
    pages = PagesOf(document);
    // A failed ASSERT_ in SetUp makes GoogleTest skip the test body, so the tests can use page,
    // editor and zones without null checks.
    ASSERT_EQ(pages->InsertImage(-1, nullptr, &page, nullptr), S_OK);
    ASSERT_EQ(page->GetRealTimeZoneManager(&editor), S_OK);
    // Fetched once and kept. The tests expect this list to show later edits, undos and redos, so
    // it must stay a live view and not a snapshot.
    ASSERT_EQ(page->GetUserZones(&zones), S_OK);
  }
  IP<DM::IDMZone> At(LONG index) {
    IP<DM::IDMZone> zone;
    // EXPECT_ and not ASSERT_, because a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_EQ(zones->GetItem(index, &zone), S_OK);
    return zone;
  }
  // The user zones as "id:type:filter:bounds" texts.
  std::vector<std::string> State() {
    // The id is part of the text, so an undo that rebuilt an equal zone under a new id would still
    // show as a difference. The shape counts by its bounds alone: two shapes with the same
    // bounding box read alike.
    LONG count = 0;
    zones->GetCount(&count);
    std::vector<std::string> all;
    for (LONG i = 0; i < count; ++i) {
      IP<DM::IDMZone> zone = At(i);
      LONG id = 0, type = 0, filter = 0;
      zone->GetUniqueID(&id);
      zone->GetType(&type);
      zone->GetFilter(&filter);
      IP<DM::IDMZoneShape> shape;
      zone->GetShape(&shape);
      RECT b{};
      shape->GetBoundingRect(&b);
      all.push_back(std::to_string(id) + ":" + std::to_string(type) + ":" + std::to_string(filter) + ":" +
                    std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
                    std::to_string(b.bottom));
    }
    return all;
  }
  // Empty zone and letter lists are enough to make the page count as recognised. The user zones
  // stay as they are.
  void Recognised() { duskmere::Page::From(page.get())->SetRecognition({}, {}); }
  std::pair<LONG, LONG> Undoable() {
    // Both start at -1, so a CanUndo that succeeds without writing them can't pass for the empty
    // history's {0, 0}.
    LONG available = -1, kind = -1;
    EXPECT_EQ(editor->CanUndo(&available, &kind), S_OK);
    return {available, kind};
  }

  IP<DM::IDMDocument> document;
  IP<DM::IDMPages> pages;
  IP<DM::IDMPage> page;
  IP<DM::IDMRealTimeZoneManager> editor;
  IP<DM::IDMZones> zones;
};

TEST_F(HubZoneEditor, ASequenceOfEditsIsUndoneAndRedoneStateByState) {
  Recognised();
  const BYTE reserved[16] = {};
  // states[0] is the page before any edit and states[i] the page after edit i, so the six edits
  // below give seven entries.
  std::vector<std::vector<std::string>> states{State()};
  const RECT first{0, 0, 1000, 500}, second{0, 600, 1000, 900};
  ASSERT_EQ(editor->AddZone(&first, DM::DM_WT_FLOW, reserved, 0), S_OK);
  states.push_back(State());
  ASSERT_EQ(editor->AddZone(&second, DM::DM_WT_TABLE, reserved, 0), S_OK);
  states.push_back(State());
  // The first value is a flag and not a count: it is 1 after two additions. The second tells the
  // kind of edit that Undo would take back, 11 for an addition, and below 8 for a shape change and
  // 5 for a removal.
  EXPECT_EQ(Undoable(), std::make_pair(LONG{1}, LONG{11}));
  ASSERT_EQ(editor->ChangeZoneType(At(0), DM::DM_WT_GRAPHIC, 0), S_OK);
  states.push_back(State());
  ASSERT_EQ(editor->ChangeZoneContentType(At(0), 33, 0), S_OK);
  states.push_back(State());
  IP<DM::IDMZoneShape> shape;
  At(1)->GetShape(&shape);
  IP<DM::IDMZoneShape> moved;
  // GetShape hands out the zone's own shape, and moving that would change the page behind the
  // history's back. The clone moves from 0,600,1000,900 to 100,700,1100,1000 and reaches the zone
  // through the editor.
  shape->Clone(&moved);
  moved->Offset(POINT{100, 100});
  ASSERT_EQ(editor->ChangeZoneShape(At(1), moved), S_OK);
  states.push_back(State());
  EXPECT_EQ(Undoable().second, 8);
  ASSERT_EQ(editor->RemoveZone(At(0), 0), S_OK);
  states.push_back(State());
  EXPECT_EQ(Undoable().second, 5);

  // Stops at 1 because states[i - 1] is what an undo must give; going on to 0 would wrap the
  // unsigned index.
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_EQ(editor->Undo(), S_OK);
    EXPECT_EQ(State(), states[i - 1]) << i;
  }
  EXPECT_EQ(Undoable(), std::make_pair(LONG{0}, LONG{0}));
  EXPECT_EQ(editor->Undo(), DM::DOCUMENT_ZOP_ERR);  // nothing to undo
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_EQ(editor->Redo(), S_OK);
    EXPECT_EQ(State(), states[i]) << i;
  }
  EXPECT_EQ(editor->Redo(), DM::DOCUMENT_ZOP_ERR);
  // A new edit after an undo drops what could be redone; Clear drops everything.
  ASSERT_EQ(editor->Undo(), S_OK);
  // The step that could be redone is the removal undone just above. The filter goes from 33 to 1,
  // so this is a real change that has to displace it.
  ASSERT_EQ(editor->ChangeZoneContentType(At(0), 1, 0), S_OK);
  LONG available = -1, kind = -1;
  EXPECT_EQ(editor->CanRedo(&available, &kind), S_OK);
  EXPECT_EQ(available, 0);
  ASSERT_EQ(editor->Clear(), S_OK);
  EXPECT_EQ(Undoable().first, 0);
  // The history is the page's: another editor face sees it.
  IP<DM::IDMRealTimeZoneManager> other;
  ASSERT_EQ(page->GetRealTimeZoneManager(&other), S_OK);
  ASSERT_EQ(editor->AddZone(&first, DM::DM_WT_FLOW, reserved, 0), S_OK);
  EXPECT_EQ(other->CanUndo(&available, &kind), S_OK);
  EXPECT_EQ(available, 1);
}

TEST_F(HubZoneEditor, RefusedEditsChangeNothing) {
  const BYTE reserved[16] = {};
  // The second box has a height of 40 but no width, which is enough to make it empty.
  const RECT box{0, 0, 1000, 500}, empty{10, 10, 10, 50};
  ASSERT_EQ(editor->AddZone(&box, DM::DM_WT_FLOW, reserved, 0), S_OK);
  const std::vector<std::string> before = State();
  EXPECT_EQ(editor->AddZone(&empty, DM::DM_WT_FLOW, reserved, 0), DM::DOCUMENT_ZOP_SHAPE_ERR);
  // 3 has two bits set, and a zone type is a single bit.
  EXPECT_EQ(editor->AddZone(&box, 3, reserved, 0), E_INVALIDARG);
  // Content and type changes read letters again: not before the page is recognised.
  EXPECT_EQ(editor->ChangeZoneType(At(0), DM::DM_WT_GRAPHIC, 0), DM::DOCUMENT_ZOP_NEEDOCR_ERR);
  EXPECT_EQ(editor->ChangeZoneContentType(At(0), 1, 0), DM::DOCUMENT_ZOP_NEEDOCR_ERR);
  EXPECT_EQ(editor->ChangeZoneRecognitionModule(At(0), 2, 0), DM::DOCUMENT_ZOP_NEEDOCR_ERR);
  // From here on the page is recognised, so the refusals below come from the arguments and not
  // from the missing recognition.
  Recognised();
  EXPECT_EQ(editor->ChangeZoneFillingMethod(At(0), 3, 0), E_INVALIDARG);
  // Without a zone, a last argument of 1 aims the edit at the selected zones; with 0 it has no
  // target.
  EXPECT_EQ(editor->RemoveZone(nullptr, 1), DM::DOCUMENT_ZOP_NOTFOUND_ERR);  // nothing selected
  EXPECT_EQ(editor->RemoveZone(nullptr, 0), DM::DOCUMENT_ZOP_NOTFOUND_ERR);
  EXPECT_EQ(editor->DeleteAllTableLine(At(0)), DM::DOCUMENT_ZOP_ERR);  // not a table
  IP<DM::IDMZoneShape> shape;
  At(0)->GetShape(&shape);
  IP<DM::IDMZoneShape> apart;
  shape->Clone(&apart);
  // The added square doesn't touch the zone's box, and a shape in two pieces is not valid for a
  // zone.
  apart->AddRect(RECT{5000, 5000, 6000, 6000});
  EXPECT_EQ(editor->ChangeZoneShape(At(0), apart), DM::DOCUMENT_ZOP_SHAPE_ERR);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Undoable().first, 1);  // only the first AddZone
}

TEST_F(HubZoneEditor, SelectedZonesBufferingAndOrder) {
  Recognised();
  const BYTE reserved[16] = {};
  for (LONG i = 0; i < 3; ++i) {
    const RECT box{0, i * 1000, 500, i * 1000 + 500};
    ASSERT_EQ(editor->AddZone(&box, DM::DM_WT_FLOW, reserved, 0), S_OK);
  }
  LONG ids[3] = {};
  for (LONG i = 0; i < 3; ++i) At(i)->GetUniqueID(&ids[i]);
  // 0x20 is the state bit the editor takes as selected. The middle zone stays without it, so an
  // edit that ran over the whole range would show.
  At(0)->ChangeState(0x20, 0);
  At(2)->ChangeState(0x20, 0);
  ASSERT_EQ(editor->ChangeZoneContentType(nullptr, 4, 1), S_OK);
  LONG filters[3] = {};
  for (LONG i = 0; i < 3; ++i) At(i)->GetFilter(&filters[i]);
  EXPECT_EQ(filters[0], 4);
  EXPECT_EQ(filters[1], 0);
  EXPECT_EQ(filters[2], 4);

  ASSERT_EQ(editor->SetBufferedUpdateMode(1), S_OK);
  LONG buffered = 0;
  editor->GetBufferedUpdateMode(&buffered);
  EXPECT_EQ(buffered, 1);
  // While buffering is on, S_OK means that the edit was queued, not that it was carried out.
  ASSERT_EQ(editor->RemoveZone(nullptr, 1), S_OK);
  LONG count = 0;
  zones->GetCount(&count);
  EXPECT_EQ(count, 3);  // queued
  ASSERT_EQ(editor->ProcessZoneChanges(0), S_OK);
  zones->GetCount(&count);
  ASSERT_EQ(count, 1);
  editor->SetBufferedUpdateMode(0);
  // One undo brings both removed zones back: an edit of the selected zones is a single step in the
  // history. The order check below needs the three zones again.
  ASSERT_EQ(editor->Undo(), S_OK);

  IP<DM::IDMZoneList> faces;
  faces = zones.get();
  IP<DM::IDMZoneOrderList> order;
  ASSERT_EQ(faces->CreateOrderList(2, &order), S_OK);
  IP<DM::IDMZoneOrderItem> item;
  // With 1 as second argument the list hands out a new item without an id, even while it is empty.
  // Append copies the id, so this one item can be filled and appended twice.
  order->GetItem(0, 1, &item);
  item->SetUniqueID(ids[2]);
  order->Append(item, 1);
  item->SetUniqueID(ids[1]);
  order->Append(item, 1);
  ASSERT_EQ(editor->ChangeZoneOrder(order), S_OK);
  LONG now[3] = {};
  for (LONG i = 0; i < 3; ++i) At(i)->GetUniqueID(&now[i]);
  EXPECT_EQ(now[0], ids[2]);
  EXPECT_EQ(now[1], ids[1]);
  EXPECT_EQ(now[2], ids[0]);  // unlisted zones after the listed ones
}

}  // namespace
}  // namespace hubtest
