// The engine's input and output links through the registry, early and late bound: their
// order, names, identifiers, capability bits and icons, and the refused arguments.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "PagesClient.h"

namespace {

using namespace pages_test;

// Checks the engine's link collections from the client's side, walking one collection by index and
// again by enumerator and comparing the identifiers the two walks give. The helpers turn COM
// results into plain strings and vectors, so the tests can compare values after the strings and
// streams have been freed. References to collections and links stay with the test that asked for
// them and must be released there. Icons are read from their stream into bytes and checked field
// by field against the bitmap layout, and the last test repeats the route from engine to icon by
// member name.
class LinksTest : public PagesTest {
 protected:
  // The items an enumeration of the collection yields.
  static std::vector<IDispatch*> Enumerate(ILinks* links) {
    // The references that Next hands out pass into this vector, because the item is never cleared;
    // the caller must release each pointer once.
    std::vector<IDispatch*> items;
    IUnknown* unknown = nullptr;
    EXPECT_EQ(links->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* each = unknown ? Query<IEnumVARIANT>(unknown, IID_IEnumVARIANT) : nullptr;
    VARIANT item;
    VariantInit(&item);
    while (each && each->Next(1, &item, nullptr) == S_OK) items.push_back(item.pdispVal);
    if (each) each->Release();
    if (unknown) unknown->Release();
    return items;
  }
  // The caller owns the returned collection and releases it; it is null when the call fails.
  ILinks* Links(LINKTYPE type) {
    ILinks* links = nullptr;
    EXPECT_EQ(engine->Links(type, &links), S_OK);
    return links;
  }
  // Copies the text before freeing the BSTR; a null BSTR becomes an empty string.
  static std::u16string Iid(ILink* link) {
    BSTR text = nullptr;
    EXPECT_EQ(link->get_IID(&text), S_OK);
    std::u16string out = text ? std::u16string(text) : u"";
    SysFreeString(text);
    return out;
  }
  // The bytes of a link's icon stream (the member gives the stream itself, early bound).
  static std::string IconBytes(ILink* link, VARIANT_BOOL large) {
    // A read at the end of a stream may still report success, so the zero byte count is what ends
    // the loop. The large icon of 4150 bytes does not fit the 4096-byte buffer, so the loop has to
    // append more than one piece.
    IStream* stream = nullptr;
    EXPECT_EQ(link->Image(large, &stream), S_OK);
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (stream && SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
    if (stream) stream->Release();
    return bytes;
  }
  // Header fields sit at offsets such as 2 and 10, which are not aligned for a DWORD, so the value
  // is copied out rather than read through a cast pointer. A field that would run past the end
  // reads as zero.
  template <class T>
  static T At(const std::string& bytes, size_t offset) {
    T value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
};

TEST_F(LinksTest, BothDirectionsListTheirLinksInOneOrder) {
  struct Case {
    LINKTYPE type;
    LONG capabilities;
    const char16_t* someName;
  };
  for (const Case& c : {Case{LINKTYPE_INPUT, 1, u"Image files"}, Case{LINKTYPE_OUTPUT, 2, u"PDF searchable"}}) {
    SCOPED_TRACE(c.type);
    ILinks* links = Links(c.type);
    ASSERT_NE(links, nullptr);
    LONG count = 0;
    ASSERT_EQ(links->get_Count(&count), S_OK);
    EXPECT_GE(count, 3);
    std::vector<std::u16string> byItem;
    std::set<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
      ILink* link = nullptr;
      ASSERT_EQ(links->get_Item(i, &link), S_OK);
      const std::u16string iid = Iid(link);
      // A GUID in braces has 32 hexadecimal digits, 4 hyphens and 2 braces, which makes 38
      // characters.
      EXPECT_EQ(iid.size(), 38u);
      EXPECT_EQ(iid.front(), u'{');
      EXPECT_EQ(iid.find_first_of(u"abcdef"), std::u16string::npos) << "upper case";
      byItem.push_back(iid);
      BSTR name = nullptr, description = nullptr;
      ASSERT_EQ(link->get_Name(&name), S_OK);
      ASSERT_EQ(link->get_Description(&description), S_OK);
      EXPECT_GT(SysStringLen(description), 0u);
      // The set stores its own copy of the text, so the BSTR can be freed straight after.
      names.insert(name);
      SysFreeString(name);
      SysFreeString(description);
      LONG capabilities = 0;
      ASSERT_EQ(link->get_Capa(&capabilities), S_OK);
      EXPECT_EQ(capabilities, c.capabilities);
      link->Release();
    }
    EXPECT_EQ(names.count(c.someName), 1u);
    std::vector<std::u16string> byEnum;
    // Each item carries a reference from the enumeration and gains a second one through Query;
    // both are released here.
    for (IDispatch* item : Enumerate(links)) {
      ILink* link = Query<ILink>(item, IID_ILink);
      byEnum.push_back(Iid(link));
      link->Release();
      item->Release();
    }
    EXPECT_EQ(byEnum, byItem);
    // Indexes run from 0 to count - 1, so count itself is the first one refused at the upper end.
    ILink* none = nullptr;
    EXPECT_EQ(links->get_Item(count, &none), DISP_E_BADINDEX);
    EXPECT_EQ(links->get_Item(-1, &none), DISP_E_BADINDEX);
    EXPECT_EQ(none, nullptr);
    links->Release();
  }
  // Starting from a non-null dummy shows that a refused call writes null to its result instead of
  // leaving it alone.
  ILinks* links = reinterpret_cast<ILinks*>(1);
  for (LONG bad : {2L, -1L}) EXPECT_EQ(engine->Links(static_cast<LINKTYPE>(bad), &links), E_INVALIDARG);
  EXPECT_EQ(links, nullptr);
  ILinks* first = Links(LINKTYPE_INPUT);
  ILinks* second = Links(LINKTYPE_INPUT);
  // Two requests for the same direction give two distinct collection objects. Both are still held
  // here, so the comparison cannot be fooled by a reused address.
  EXPECT_NE(Identity(first), Identity(second));
  first->Release();
  second->Release();
}

// An icon is a 32-bit bottom-up bitmap file, transparent outside its shape: large only for
// exactly VARIANT_TRUE.
TEST_F(LinksTest, IconsAreBitmapFilesWithAlpha) {
  ILinks* links = Links(LINKTYPE_OUTPUT);
  ILink* link = nullptr;
  ASSERT_EQ(links->get_Item(0, &link), S_OK);
  struct Case {
    VARIANT_BOOL large;
    LONG side;
  };
  // VARIANT_TRUE is -1, so the middle case passes a value that is non-zero and still has to give
  // the small icon.
  for (const Case& c : {Case{VARIANT_TRUE, 32}, Case{1, 16}, Case{VARIANT_FALSE, 16}}) {
    SCOPED_TRACE(c.large);
    const std::string bytes = IconBytes(link, c.large);
    // The headers take 14 + 40 = 54 bytes. With 4 bytes per pixel, side 32 gives 54 + 4096 = 4150
    // bytes and side 16 gives 54 + 1024 = 1078.
    ASSERT_EQ(bytes.size(), 54u + static_cast<size_t>(c.side * c.side * 4));
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(At<DWORD>(bytes, 2), bytes.size());
    EXPECT_EQ(At<DWORD>(bytes, 10), 54u);
    EXPECT_EQ(At<LONG>(bytes, 18), c.side);
    // A positive height is what marks the rows as stored from the bottom up.
    EXPECT_EQ(At<LONG>(bytes, 22), c.side);
    EXPECT_EQ(At<WORD>(bytes, 28), 32);
    // For side 16 the centre pixel starts at 54 + (8 * 16 + 8) * 4 = 598, and its alpha is the
    // last of its four bytes, at 601.
    const size_t corner = 54, centre = 54 + static_cast<size_t>((c.side / 2 * c.side + c.side / 2) * 4);
    EXPECT_EQ(At<DWORD>(bytes, corner), 0u) << "transparent black outside the shape";
    EXPECT_EQ(At<BYTE>(bytes, centre + 3), 255) << "opaque inside";
  }
  link->Release();
  links->Release();
}

TEST_F(LinksTest, LateBoundClientReadsLinks) {
  IDispatch* late = Query<IDispatch>(engine, IID_IDispatch);
  VARIANT links;
  VariantInit(&links);
  ASSERT_EQ(Call(late, u"Links", DISPATCH_METHOD, {Long(LINKTYPE_OUTPUT)}, &links), S_OK);
  ASSERT_EQ(links.vt, VT_DISPATCH);
  VARIANT link;
  VariantInit(&link);
  ASSERT_EQ(Call(links.pdispVal, u"Item", DISPATCH_PROPERTYGET, {Long(0)}, &link), S_OK);
  ASSERT_EQ(link.vt, VT_DISPATCH);
  VARIANT name, icon;
  VariantInit(&name);
  VariantInit(&icon);
  ASSERT_EQ(Call(link.pdispVal, u"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
  EXPECT_EQ(std::u16string(name.bstrVal), u"Text");
  VARIANT large;
  VariantInit(&large);
  large.vt = VT_BOOL;
  large.boolVal = VARIANT_TRUE;
  ASSERT_EQ(Call(link.pdispVal, u"Image", DISPATCH_METHOD, {large}, &icon), S_OK);
  // The stream arrives as a plain IUnknown, unlike the collection and the link, which arrive as
  // IDispatch.
  EXPECT_EQ(icon.vt, VT_UNKNOWN);
  VARIANT badType;
  VariantInit(&badType);
  EXPECT_EQ(Call(late, u"Links", DISPATCH_METHOD, {Long(7)}, &badType), E_INVALIDARG);
  // Clearing the variants releases the objects and frees the name they hold; the Boolean argument
  // owns nothing and needs no clearing.
  for (VARIANT* v : {&links, &link, &name, &icon}) VariantClear(v);
  late->Release();
}

}  // namespace
