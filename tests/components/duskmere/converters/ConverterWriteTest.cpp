// Conversions through the manager: the converter's property values of the session choose
// the pages and the writer's options, and a copy writes with its original's writer.
#include "ConverterFixture.h"
#include "ConverterOutput.h"
#include "OutputFolder.h"
#include "SampleDocument.h"

namespace converters_test {
namespace {

using duskmere::converters::IDMConverterOutput;
using duskmere::converters::PageChoice;

// Adds a sample document and an output folder to the manager fixture. Tests set property values
// through the converter interfaces and then write by converter name and session, so the values
// must reach the writer through the stored settings and not through an object passed along.
class ConverterWrite : public ConverterTest {
 protected:
  // Returns the result unchecked so that tests can also expect failures. The message is replaced
  // on each call and is empty when the converter gave no text.
  HRESULT Write(const char16_t* converter, LONG sid, const PageChoice& pages, const std::string& target,
                std::string* message = nullptr) {
    IP<IDMConverterOutput> output;
    // Writing is offered by the same manager object through a second interface, so it sees the
    // copies and values made through the first.
    output = manager.get();
    EXPECT_TRUE(output);
    BSTR text = nullptr;
    const HRESULT hr = output->WritePages(converter, sid, sample.View(), pages, tav::ToUtf16(target).c_str(), &text);
    if (message) *message = text ? tav::ToUtf8(text) : "";
    // The message belongs to the caller. SysFreeString accepts null, so a call that left no
    // message needs no special case.
    SysFreeString(text);
    return hr;
  }

  writers_test::SampleDocument sample;
  writers_test::OutputFolder folder;
};

TEST_F(ConverterWrite, ACopyWritesWithItsOriginalsWriterAndItsOwnValues) {
  IP<DM::IDMConverter> copy;
  ASSERT_EQ(Converter("Converters.Text.TXT")->Clone(Text(u"Current page"), &copy), S_OK);
  // In this test 0 stands for all pages, 1 for the selected ones and 2 for the current one.
  EXPECT_EQ(SetLong(Property(copy.get(), "PageRange").get(), session, 2), S_OK);
  EXPECT_EQ(SetLong(Property(copy.get(), "Encoding").get(), session, 1), S_OK);
  EXPECT_EQ(SetLong(Property(copy.get(), "PageBreaks").get(), session, 0), S_OK);

  PageChoice pages;
  // Pages count from 0, so this is the sample's second page, the one beginning with Kopf.
  pages.current = 1;
  const std::string target = folder.File("page.txt");
  ASSERT_EQ(Write(u"Converters.User.Current page", session, pages, target), S_OK);
  // The first three bytes are the UTF-8 byte order mark that Encoding 1 adds; session 0 below
  // writes the same encoding without it.
  EXPECT_EQ(writers_test::ReadFile(target), "\xEF\xBB\xBFKopf\nA2\n1,5\n\nEnde € 𝄞\n");

  // Session 0 keeps the copy's defaults: every page, UTF-8, page breaks.
  ASSERT_EQ(Write(u"Converters.User.Current page", 0, pages, target), S_OK);
  // The form feed before Kopf is the page break. With PageBreaks at 0, as in the next output, an
  // empty line separates the pages instead.
  EXPECT_EQ(writers_test::ReadFile(target), "Größe Straße\nnaïve café\n\fKopf\nA2\n1,5\n\nEnde € 𝄞\n");

  // A page range given with the pages wins over the converter's.
  pages.range = 0;
  ASSERT_EQ(Write(u"Converters.User.Current page", session, pages, target), S_OK);
  EXPECT_EQ(writers_test::ReadFile(target), "\xEF\xBB\xBFGröße Straße\nnaïve café\n\nKopf\nA2\n1,5\n\nEnde € 𝄞\n");
  // A negative range means none was given, so the converter's PageRange decides again.
  pages.range = -1;

  // Selected pages, in their order.
  EXPECT_EQ(SetLong(Property(copy.get(), "PageRange").get(), session, 1), S_OK);
  // The second page is written before the first, so the order of this list is kept and not sorted.
  pages.selected = {1, 0};
  ASSERT_EQ(Write(u"Converters.User.Current page", session, pages, target), S_OK);
  EXPECT_EQ(writers_test::ReadFile(target), "\xEF\xBB\xBFKopf\nA2\n1,5\n\nEnde € 𝄞\n\nGröße Straße\nnaïve café\n");
}

TEST_F(ConverterWrite, TheCsvSeparatorAndThePdfPasswordTakeEffect) {
  IP<DM::IDMConverter> csv = Converter("Converters.Text.CSV");
  EXPECT_EQ(Property(csv.get(), "Csv.Separator")->SetValue(session, duskmere::ValueOps::Text(u";")), S_OK);
  const std::string table = folder.File("table.csv");
  ASSERT_EQ(Write(u"Converters.Text.CSV", session, {}, table), S_OK);
  // The cell 1,5 contains a comma, which needs no quotes once the semicolon separates the cells,
  // so A2 and 1,5 stand directly side by side.
  EXPECT_NE(writers_test::ReadFile(table).find("A2;1,5"), std::string::npos) << writers_test::ReadFile(table);

  IP<DM::IDMConverter> pdf = Converter("Converters.PDF.Text");
  EXPECT_EQ(Property(pdf.get(), "Pdf.Password")->SetValue(session, duskmere::ValueOps::Text(u"secret")), S_OK);
  const std::string locked = folder.File("locked.pdf");
  ASSERT_EQ(Write(u"Converters.PDF.Text", session, {}, locked), S_OK);
  // Without the password the tool must fail. The second run passes it as the user password and
  // must find the text, which shows the file is locked and not merely damaged.
  EXPECT_NE(writers_test::RunTool({"pdftotext", locked, "-"}).status, 0);
  const auto opened = writers_test::RunTool({"pdftotext", "-upw", "secret", locked, "-"});
  EXPECT_EQ(opened.status, 0);
  EXPECT_NE(opened.out.find("Straße"), std::string::npos);
}

TEST_F(ConverterWrite, EveryConverterListedWritesAFileWithItsDefaults) {
  for (const char16_t* converter :
       {u"Converters.Text.TXT", u"Converters.Text.CSV", u"Converters.Web.HOCR", u"Converters.Word.RTF",
        u"Converters.PDF.ImageOnText", u"Converters.XML.ALTO", u"Converters.PDF.Text", u"Converters.Image.TIFF"}) {
    // The converter's name is part of the file name, so one converter's output cannot stand in for
    // another that wrote nothing.
    const std::string target = folder.File("out_" + tav::ToUtf8(converter));
    std::string message;
    EXPECT_EQ(Write(converter, 0, {}, target, &message), S_OK) << tav::ToUtf8(converter) << ": " << message;
    EXPECT_GT(writers_test::ReadFile(target).size(), 0u) << tav::ToUtf8(converter);
  }
}

TEST_F(ConverterWrite, FailuresNameTheirCauseAndLeaveNoFile) {
  std::string message;
  // The folder "missing" is never created, and the writer is expected to report that and not to
  // create it.
  EXPECT_EQ(Write(u"Converters.Text.TXT", 0, {}, folder.File("missing/out.txt"), &message),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(Write(u"Converters.User.Nobody", 0, {}, folder.File("x.txt"), &message), DISP_E_BADINDEX);
  IP<DM::IDMConverter> text = Converter("Converters.Text.TXT");
  // The range asks for the current page, but the default page choice names none. The request is
  // refused instead of falling back to all pages.
  EXPECT_EQ(SetLong(Property(text.get(), "PageRange").get(), session, 2), S_OK);
  EXPECT_EQ(Write(u"Converters.Text.TXT", session, {}, folder.File("y.txt"), &message), E_INVALIDARG);
  EXPECT_EQ(message, "there is no current page");
  // Covers the three failed writes together: neither a partial file nor the missing folder may be
  // left.
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace converters_test
