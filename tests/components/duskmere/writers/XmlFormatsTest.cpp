// The XML writers: libxml2 reads the "hOCR" and "ALTO" files back, and their word
// elements hold the sample's words with the words' boxes and confidences.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <sstream>

#include "OutputFolder.h"
#include "SampleDocument.h"

namespace writers_test {
namespace {

// Owns the parsed document, so the nodes that Elements returns are valid as long as this object
// lives. A file that does not parse leaves doc null, which the tests check before they use it.
// XML_PARSE_NONET keeps the parser from fetching anything over the network.
struct XmlFile {
  explicit XmlFile(const std::string& path) : doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET)) {}
  ~XmlFile() { xmlFreeDoc(doc); }
  xmlDocPtr doc;

  // Every element, depth first, that pick accepts.
  std::vector<xmlNodePtr> Elements(const std::function<bool(xmlNodePtr)>& pick) const {
    std::vector<xmlNodePtr> found;
    // The loop goes along the siblings and the call goes down to the children, so the elements
    // come in document order. A std::function is used because the lambda has to call itself by
    // name.
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
      for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && pick(node)) found.push_back(node);
        walk(node->children);
      }
    };
    walk(xmlDocGetRootElement(doc));
    return found;
  }
};

// libxml2 returns a copy that the caller frees, hence the move into a std::string first. A missing
// attribute gives "", the same as an empty one.
std::string Attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Joins the text of all nested nodes, so a word is read whole even when elements for bold or
// italic stand around its text.
std::string Content(xmlNodePtr node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

bool Named(xmlNodePtr node, const char* name) { return xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0; }

// The class must equal the name as a whole; an element with a list of classes would not match. The
// lambda keeps the pointer and not a copy, which suits the string literals passed here.
auto WithClass(const char* name) {
  return [name](xmlNodePtr node) { return Attribute(node, "class") == name; };
}

// Compares the local name, so elements in ALTO's namespace are found by their plain names.
auto Element(const char* name) {
  return [name](xmlNodePtr node) { return Named(node, name); };
}

class XmlFormats : public ::testing::Test {
 protected:
  std::string Write(std::string_view converter, const WriterOptions& options = {}) {
    std::string target = folder.File("out.xml");
    WriteResult result = WriteWith(converter, sample.View(), options, target);
    EXPECT_TRUE(result.Ok()) << result.message;
    return target;
  }

  SampleDocument sample;
  OutputFolder folder;
};

TEST_F(XmlFormats, HocrHoldsPagesAreasLinesAndWordsWithTheirBoxesAndConfidences) {
  XmlFile file(Write("Converters.Web.HOCR"));
  ASSERT_NE(file.doc, nullptr);
  EXPECT_TRUE(Named(xmlDocGetRootElement(file.doc), "html"));
  auto pages = file.Elements(WithClass("ocr_page"));
  ASSERT_EQ(pages.size(), 2u);
  // The page's box is its size in pixels, its number counts from 0, and the resolution is given
  // for both directions.
  EXPECT_EQ(Attribute(pages[0], "title"), "bbox 0 0 600 200; ppageno 0; scan_res 300 300");
  // One text zone on the first page, and a table and a text zone on the second.
  EXPECT_EQ(file.Elements(WithClass("ocr_carea")).size(), 3u);
  // Two lines on the first page and four on the second, where each of the three table cells is a
  // line.
  EXPECT_EQ(file.Elements(WithClass("ocr_line")).size(), 6u);
  auto words = file.Elements(WithClass("ocrx_word"));
  const auto& expected = sample.Words();
  ASSERT_EQ(words.size(), expected.size());
  // Pairs the words by index, so this also checks that they come in the sample's order. For
  // "Größe" the title is "bbox 20 20 120 50; x_wconf 90".
  for (size_t i = 0; i < words.size(); ++i) {
    const PixelBox& box = expected[i].box;
    int confidence = expected[i].text == "café" ? SampleDocument::kLowConfidence : SampleDocument::kConfidence;
    std::ostringstream title;
    title << "bbox " << box.left << ' ' << box.top << ' ' << box.right << ' ' << box.bottom << "; x_wconf "
          << confidence;
    EXPECT_EQ(Content(words[i]), expected[i].text);
    EXPECT_EQ(Attribute(words[i], "title"), title.str());
  }
}

// The parser is told no encoding and has to find it from the file itself. "Größe" would come back
// garbled if the bytes and what the file says of them disagreed.
TEST_F(XmlFormats, HocrIsReadBackInEachEncoding) {
  for (TextEncoding encoding : {TextEncoding::Utf8Bom, TextEncoding::Utf16Le}) {
    WriterOptions options;
    options.encoding = encoding;
    XmlFile file(Write("Converters.Web.HOCR", options));
    ASSERT_NE(file.doc, nullptr) << static_cast<int>(encoding);
    auto words = file.Elements(WithClass("ocrx_word"));
    ASSERT_EQ(words.size(), sample.Words().size());
    EXPECT_EQ(Content(words[0]), "Größe");
  }
}

TEST_F(XmlFormats, AltoV4HoldsPagesBlocksLinesAndStringsWithCoordinatesConfidencesAndStyles) {
  XmlFile file(Write("Converters.XML.ALTO"));
  ASSERT_NE(file.doc, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(file.doc);
  ASSERT_TRUE(Named(root, "alto"));
  // Stops the test here when the root has no namespace, since the next line reads through the
  // pointer.
  ASSERT_NE(root->ns, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->ns->href), "http://www.loc.gov/standards/alto/ns-v4#");
  auto pages = file.Elements(Element("Page"));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(Attribute(pages[1], "WIDTH"), "600");
  EXPECT_EQ(Attribute(pages[1], "HEIGHT"), "300");
  EXPECT_EQ(file.Elements(Element("TextBlock")).size(), 3u);
  EXPECT_EQ(file.Elements(Element("TextLine")).size(), 6u);
  auto strings = file.Elements(Element("String"));
  const auto& expected = sample.Words();
  ASSERT_EQ(strings.size(), expected.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    // ALTO gives a box as its corner and size, where hOCR gives two corners.
    const PixelBox& box = expected[i].box;
    EXPECT_EQ(Attribute(strings[i], "CONTENT"), expected[i].text);
    EXPECT_EQ(Attribute(strings[i], "HPOS"), std::to_string(box.left));
    EXPECT_EQ(Attribute(strings[i], "VPOS"), std::to_string(box.top));
    EXPECT_EQ(Attribute(strings[i], "WIDTH"), std::to_string(box.Width()));
    EXPECT_EQ(Attribute(strings[i], "HEIGHT"), std::to_string(box.Height()));
    // WC runs from 0 to 1, so the sample's 90 and 60 percent are written as hundredths with two
    // decimals.
    EXPECT_EQ(Attribute(strings[i], "WC"), expected[i].text == "café" ? "0.60" : "0.90");
  }
  // The first line's two words carry the bold and the italic font bits, and "naïve" after them has
  // none.
  EXPECT_EQ(Attribute(strings[0], "STYLE"), "bold");
  EXPECT_EQ(Attribute(strings[1], "STYLE"), "italics");
  EXPECT_EQ(Attribute(strings[2], "STYLE"), "");
  // One gap each in "Größe Straße" and "naïve café" and two in "Ende € 𝄞"; the table cells hold
  // single words.
  EXPECT_EQ(file.Elements(Element("SP")).size(), 4u);  // between the words of a line
}

}  // namespace
}  // namespace writers_test
