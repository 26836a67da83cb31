// The end of the main road: a page loaded from a file and recognised by Document.Recognize,
// its OCR zones and characters read by a late-bound client.
#include "RoadClient.h"

namespace {

using namespace road_test;

TEST_F(RoadTest, ALateBoundClientReadsTheRecognisedPagesZonesAndWords) {
  ASSERT_EQ(Load(png), S_OK);
  ASSERT_EQ(document->Recognize(Omitted()), S_OK);
  IPage* page = Item(0);
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(page, u"OCRZones", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  // The pointer is taken out of the VARIANT without an AddRef, so the one reference it carries is
  // given back by zones->Release(). Clearing result as well would release the collection twice.
  IDispatch* zones = result.pdispVal;
  VARIANT count;
  VariantInit(&count);
  ASSERT_EQ(Call(zones, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 1);
  VARIANT zone;
  VariantInit(&zone);
  // Items count from zero, so with a Count of 1 the index 0 is the single zone.
  ASSERT_EQ(Call(zones, u"Item", DISPATCH_PROPERTYGET, {Long(0)}, &zone), S_OK);
  VARIANT type;
  VariantInit(&type);
  ASSERT_EQ(Call(zone.pdispVal, u"Type", DISPATCH_PROPERTYGET, {}, &type), S_OK);
  EXPECT_EQ(type.lVal, WT_FLOW);
  VariantClear(&zone);
  zones->Release();

  ASSERT_EQ(Call(page, u"Characters", DISPATCH_METHOD, {}, &result), S_OK);
  IDispatch* characters = result.pdispVal;
  ASSERT_EQ(Call(characters, u"Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  std::string text;
  for (LONG i = 0; i < count.lVal; ++i) {
    VARIANT item, code, data;
    VariantInit(&item);
    VariantInit(&code);
    VariantInit(&data);
    ASSERT_EQ(Call(characters, u"Item", DISPATCH_PROPERTYGET, {Long(i)}, &item), S_OK);
    ASSERT_EQ(Call(item.pdispVal, u"Code", DISPATCH_PROPERTYGET, {}, &code), S_OK);
    ASSERT_EQ(Call(item.pdispVal, u"Data", DISPATCH_PROPERTYGET, {}, &data), S_OK);
    text += static_cast<char>(code.lVal);
    // A line end is a flag bit on a character, not a character of its own, so the newline is added
    // after that character's code.
    if (data.lVal & R_ENDOFLINE) text += '\n';
    // Drops the reference to this character object before the next pass declares a fresh item.
    VariantClear(&item);
  }
  // Matches only if the last character alone carries the line end flag.
  EXPECT_EQ(text, std::string(kFirstLine) + "\n");
  characters->Release();
  page->Release();
}

}  // namespace
