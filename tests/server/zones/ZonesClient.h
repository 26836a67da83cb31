// What the zones tests share: a document with a page whose hub page the test fills directly
// (zones through the hub's own interfaces), and the page's server object.
#pragma once

#include <vector>

#include "DMZones.h"
#include "PagesClient.h"

namespace zones_test {

using namespace pages_test;

class ZonesTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    DM::IP<DM::IDMPages> list = HubPages(document);
    ASSERT_EQ(list->InsertImage(-1, Blank(300), &hubPage, nullptr), S_OK);
    page = Item(0);
    ASSERT_NE(page, nullptr);
  }
  void TearDown() override {
    if (page) page->Release();
    hubPage.clear();
    PagesTest::TearDown();
  }
  // A blank engine image, 600 x 400 pixels at dpi.
  static HIMG Blank(int dpi) {
    HIMG img = nullptr;
    EXPECT_EQ(kRecCreateImg(0, 600, 400, dpi, dpi, 1, &img), quenbase::REC_OK);
    return img;
  }
  DM::IP<DM::IDMZones> HubList(int kind) {
    DM::IP<DM::IDMZones> zones;
    HRESULT hr = kind == 0 ? hubPage->GetOCRZones(&zones)
                           : kind == 1 ? hubPage->GetUserZones(&zones) : hubPage->GetBackgroundZones(&zones);
    EXPECT_EQ(hr, S_OK);
    return zones;
  }
  // A new hub zone at the end of a list, with one rectangle (TWIPS); its identifier.
  LONG AddHubZone(int kind, LONG type, RECT rect, DM::IP<DM::IDMZone>* made = nullptr) {
    DM::IP<DM::IDMZones> zones = HubList(kind);
    LONG count = 0;
    zones->GetCount(&count);
    DM::IP<DM::IDMZone> zone;
    EXPECT_EQ(zones->Insert(count, type, &zone), S_OK);
    DM::IP<DM::IDMZoneShape> shape;
    EXPECT_EQ(zone->GetShape(&shape), S_OK);
    EXPECT_EQ(shape->SetRect(&rect), S_OK);
    LONG id = -1;
    zone->GetUniqueID(&id);
    if (made) *made = zone;
    return id;
  }
  void SetResolution(LONG x, LONG y) {
    SIZE dpi{x, y};
    ASSERT_EQ(hubPage->SetResolution(&dpi), S_OK);
  }

  DM::IP<DM::IDMPage> hubPage;
  IPage* page = nullptr;
};

}  // namespace zones_test
