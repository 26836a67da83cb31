// The converter manager as the server calls it: the catalogue's converters and their
// property trees, values per session, copies made, listed, saved, loaded and removed.
#include <filesystem>

#include "ConverterFixture.h"
#include "QuenbaseSettings.h"

namespace converters_test {
namespace {

// Compared with Names() element by element, so adding, removing or reordering a converter means
// changing this list too. Tests that make copies append their names to it, because copies are
// listed after these.
const std::vector<std::string> kCatalogue = {
    "Converters.Text.TXT",        "Converters.Text.CSV", "Converters.Web.HOCR", "Converters.Word.RTF",
    "Converters.PDF.ImageOnText", "Converters.XML.ALTO", "Converters.PDF.Text", "Converters.Image.TIFF"};

// Collects the full names of the direct children; deeper properties are not visited. A group such
// as Pdf would appear as one entry without its members.
std::vector<std::string> ChildNames(DM::IDMConverterProperty* property) {
  IP<DM::IDMNodeList> list;
  EXPECT_EQ(property->GetChildNodes(&list), S_OK);
  LONG count = 0;
  list->GetCount(&count);
  std::vector<std::string> names;
  for (LONG i = 0; i < count; ++i) {
    IP<DM::IDMNode> node;
    IUnknown* object = nullptr;
    list->GetItem(i, &node, 0);
    EXPECT_EQ(node->GetObject(&object), S_OK);
    IP<DM::IDMConverterProperty> child;
    child = object;
    object->Release();
    IP<DM::ICVVar> name;
    EXPECT_EQ(child->GetFullName(&name), S_OK);
    names.push_back(NarrowOf(name.get()));
  }
  return names;
}

TEST_F(ConverterTest, ListsTheCatalogueInOrderAndFindsConvertersByNameInAnyCase) {
  EXPECT_EQ(Names(), kCatalogue);
  IP<DM::IDMConverter> converter;
  EXPECT_EQ(manager->GetConverter(Text(u"converters.pdf.text"), &converter), S_OK);
  IP<DM::ICVVar> name, display;
  converter->GetName(&name);
  converter->GetDisplayName(&display);
  EXPECT_EQ(NarrowOf(name.get()), "Converters.PDF.Text");
  EXPECT_EQ(NarrowOf(display.get()), "PDF text");
  bool original = false;
  EXPECT_EQ(converter->IsOriginal(&original), S_OK);
  EXPECT_TRUE(original);
  // A converter of the catalogue has no parent, and this is reported as a failure and not as
  // success with an empty pointer. A copy, in contrast, answers with its source.
  IP<DM::IDMConverter> parent;
  EXPECT_EQ(converter->GetParent(&parent), E_FAIL);

  // None of these is a converter: a group above one, a property below one, the group that holds
  // copies, and a single part of a name. Lookup needs the full name of a converter and does not
  // settle for a prefix.
  for (const char16_t* unknown : {u"Converters.Text", u"Converters.Text.TXT.Encoding", u"Converters.User", u"Text"})
    EXPECT_EQ(manager->GetConverter(Text(unknown), &converter), DISP_E_BADINDEX);
  // A null name counts as a name that was not found and not as an invalid argument.
  EXPECT_EQ(manager->GetConverter(nullptr, &converter), DISP_E_BADINDEX);
}

TEST_F(ConverterTest, PropertyTreesHoldTheConvertersOptionsWithTheirKindsAndCategories) {
  IP<DM::IDMConverter> text = Converter("Converters.Text.TXT");
  IP<DM::IDMConverterProperty> root;
  // The name "." stands for the converter's own root node, whose children are the top-level
  // options.
  ASSERT_EQ(text->GetPropertyNode(u".", &root), S_OK);
  EXPECT_EQ(ChildNames(root.get()),
            (std::vector<std::string>{"Converters.Text.TXT.FileOption", "Converters.Text.TXT.OutputMode",
                                      "Converters.Text.TXT.DefaultOutputExtension", "Converters.Text.TXT.PageRange",
                                      "Converters.Text.TXT.Encoding", "Converters.Text.TXT.PageBreaks"}));
  LONG kind = 0;
  EXPECT_EQ(root->GetType(&kind), S_OK);
  EXPECT_EQ(kind, DM::DMPK_GROUP);

  // Dotted names reach options inside a group, as with Csv.Separator, and the group itself can be
  // fetched as well. The password is an ordinary string by kind; its category is what sets it
  // apart.
  struct Case {
    const char* converter;
    const char* property;
    LONG kind;
    LONG category;
  } cases[] = {
      {"Converters.Text.TXT", "FileOption", DM::DMPK_ENUM, DM::DMPC_GENERAL},
      {"Converters.Text.TXT", "DefaultOutputExtension", DM::DMPK_STRINGA, DM::DMPC_GENERAL},
      {"Converters.Text.TXT", "PageBreaks", DM::DMPK_BOOL, DM::DMPC_GENERAL},
      {"Converters.Text.CSV", "Csv.Separator", DM::DMPK_STRING, DM::DMPC_GENERAL},
      {"Converters.PDF.ImageOnText", "Pdf", DM::DMPK_GROUP, DM::DMPC_GENERAL},
      {"Converters.PDF.ImageOnText", "Pdf.Password", DM::DMPK_STRING, DM::DMPC_PASSWORD},
  };
  for (const Case& c : cases) {
    // The converter here is a temporary released at the end of this statement, so the checks that
    // follow also need the property to work without the caller holding its converter.
    IP<DM::IDMConverterProperty> property = Property(Converter(c.converter).get(), c.property);
    ASSERT_TRUE(property) << c.property;
    LONG category = -1;
    EXPECT_EQ(property->GetType(&kind), S_OK);
    EXPECT_EQ(kind, c.kind) << c.property;
    EXPECT_EQ(property->GetCategory(0, &category), S_OK);
    EXPECT_EQ(category, c.category) << c.property;
  }

  IP<DM::IDMConverterProperty> pdf = Property(Converter("Converters.PDF.ImageOnText").get(), "Pdf");
  IP<DM::IDMConverterProperty> password;
  // GetChild takes a name relative to the node, so Password is found below Pdf without the group's
  // prefix.
  EXPECT_EQ(pdf->GetChild(Text(u"Password"), &password), S_OK);
  IP<DM::ICVVar> display;
  EXPECT_EQ(password->GetDisplayName(&display), S_OK);
  EXPECT_EQ(NarrowOf(display.get()), "Password");
  // The manager's own settings and names that are no property stay out of reach.
  IP<DM::IDMConverterProperty> missing;
  // The child converters have methods of their own for reading and writing, and are not offered as
  // a property.
  EXPECT_EQ(text->GetProperty(Text(u"ChildConverters"), &missing), DISP_E_BADINDEX);
  EXPECT_EQ(text->GetProperty(Text(u"NoSuch"), &missing), DISP_E_BADINDEX);
  EXPECT_EQ(pdf->GetChild(Text(u"Compat"), &missing), DISP_E_BADINDEX);
}

TEST_F(ConverterTest, ValuesLiveInTheirSessionAndAreCheckedAgainstTheirKindAndValueList) {
  IP<DM::IDMConverterProperty> encoding = Property(Converter("Converters.Text.TXT").get(), "Encoding");
  EXPECT_EQ(SetLong(encoding.get(), session, 2), S_OK);
  EXPECT_EQ(Long(encoding.get(), session), 2);
  // Session 0 still reads 0 after 2 was written to the other session.
  EXPECT_EQ(Long(encoding.get(), 0), 0);
  // By the value's plain or display name.
  EXPECT_EQ(encoding->SetValue(session, duskmere::ValueOps::TextA("utf8bom")), S_OK);
  // The list spells this name UTF8BOM, so matching by name ignores case.
  EXPECT_EQ(Long(encoding.get(), session), 1);
  EXPECT_EQ(encoding->SetValue(session, duskmere::ValueOps::TextA("UTF-16")), S_OK);
  // UTF-16 is the display name of value 2, as the localized item below confirms.
  EXPECT_EQ(Long(encoding.get(), session), 2);
  // Outside the list, of another type, an unknown name: refused, the value unchanged.
  EXPECT_LT(SetLong(encoding.get(), session, 7), 0);
  EXPECT_EQ(encoding->SetValue(session, duskmere::ValueOps::TextA("UTF-32")), E_INVALIDARG);
  // The number 1 is in the list, so it is the type that gets refused here: a double is not
  // converted to an enum value.
  IP<DM::ICVVar> real = duskmere::ValueOps::New();
  real->SetAsDouble(1);
  EXPECT_EQ(encoding->SetValue(session, real), DISP_E_TYPEMISMATCH);
  // Still 2 from the last accepted write, after three refused ones.
  EXPECT_EQ(Long(encoding.get(), session), 2);

  IP<DM::IDMConverterEnum> values;
  ASSERT_EQ(encoding->GetEnumValues(&values), S_OK);
  LONG count = 0, value = 0, index = -1;
  bool enabled = false;
  EXPECT_EQ(values->GetCount(&count), S_OK);
  // With three items the valid indexes are 0 to 2, which is why index 3 fails below.
  EXPECT_EQ(count, 3);
  IP<DM::ICVVar> name;
  // GetItem gives the plain name and GetLocalizedItem the display name; both return the number to
  // store as well.
  EXPECT_EQ(values->GetItem(session, 1, &name, &value, &enabled), S_OK);
  EXPECT_EQ(NarrowOf(name.get()), "UTF8BOM");
  EXPECT_EQ(values->GetLocalizedItem(session, 2, &name, &value, &enabled), S_OK);
  EXPECT_EQ(NarrowOf(name.get()), "UTF-16");
  EXPECT_EQ(value, 2);
  EXPECT_EQ(values->GetItem(session, 3, &name, &value, &enabled), DISP_E_BADINDEX);
  EXPECT_EQ(values->FindItem(session, "utf16le", &value, &enabled, &index), S_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(values->FindItem(session, "none", &value, &enabled, &index), DISP_E_BADINDEX);

  // A text property takes narrow and wide texts; a group has no value and no list.
  IP<DM::IDMConverterProperty> extension = Property(Converter("Converters.Text.TXT").get(), "DefaultOutputExtension");
  // The property keeps narrow text, so the wide text written here is read back as a narrow value
  // with the same characters.
  EXPECT_EQ(extension->SetValue(session, duskmere::ValueOps::Text(u".text")), S_OK);
  IP<DM::ICVVar> read;
  EXPECT_EQ(extension->GetValue(session, &read), S_OK);
  LONG type = -2;
  read->GetType(&type);
  EXPECT_EQ(type, DM::CVT_STRINGA);
  EXPECT_EQ(NarrowOf(read.get()), ".text");
  IP<DM::IDMConverterProperty> pdf = Property(Converter("Converters.PDF.Text").get(), "Pdf");
  // Reading a group succeeds and yields an empty value, so callers have to look at the type and
  // not just at the result code.
  EXPECT_EQ(pdf->GetValue(session, &read), S_OK);
  read->GetType(&type);
  EXPECT_EQ(type, DM::CVT_EMPTY);
  // S_FALSE passes a SUCCEEDED check, so the pointer must be tested as well. It held the encoding
  // list before this call and is empty after it.
  EXPECT_EQ(pdf->GetEnumValues(&values), S_FALSE);
  EXPECT_FALSE(values);

  // Copies between sessions and resets, per converter and for all of them.
  IP<DM::IDMConverter> text = Converter("Converters.Text.TXT");
  // Copies from the first session to the second: session 0 goes from 0 to the 2 held by the other
  // session.
  EXPECT_EQ(text->CopySettings(session, 0, 0), S_OK);
  EXPECT_EQ(Long(encoding.get(), 0), 2);
  // Resets session 0 alone; the other session keeps its 2 until the manager resets it below.
  EXPECT_EQ(text->LoadDefaults(0), S_OK);
  EXPECT_EQ(Long(encoding.get(), 0), 0);
  EXPECT_EQ(manager->SetDefaults(session), S_OK);
  EXPECT_EQ(Long(encoding.get(), session), 0);
}

TEST_F(ConverterTest, CopiesAreConvertersOfTheirOwnUntilRemoved) {
  IP<DM::IDMConverter> text = Converter("Converters.Text.TXT");
  // Changes session 0 before cloning, because the copy takes its defaults from there. The source's
  // own default is 0, so a later 1 can only have come from this value.
  EXPECT_EQ(SetLong(Property(text.get(), "Encoding").get(), 0, 1), S_OK);
  IP<DM::IDMConverter> copy;
  ASSERT_EQ(text->Clone(Text(u"My Text"), &copy), S_OK);
  IP<DM::ICVVar> name;
  copy->GetName(&name);
  EXPECT_EQ(NarrowOf(name.get()), "Converters.User.My Text");
  copy->GetDisplayName(&name);
  EXPECT_EQ(NarrowOf(name.get()), "My Text");
  bool original = true;
  copy->IsOriginal(&original);
  EXPECT_FALSE(original);
  IP<DM::IDMConverter> parent;
  ASSERT_EQ(copy->GetParent(&parent), S_OK);
  parent->GetName(&name);
  EXPECT_EQ(NarrowOf(name.get()), "Converters.Text.TXT");
  std::vector<std::string> expected = kCatalogue;
  expected.push_back("Converters.User.My Text");
  // A new copy goes to the end of the list and leaves the catalogue's order as it was.
  EXPECT_EQ(Names(), expected);

  // Its defaults are the source's values of session 0; its values are its own.
  IP<DM::IDMConverterProperty> encoding = Property(copy.get(), "Encoding");
  // Nothing was written to the copy in this session, so the 1 is its default. The source still
  // reads 0 in the same session, as checked two lines on.
  EXPECT_EQ(Long(encoding.get(), session), 1);
  EXPECT_EQ(SetLong(encoding.get(), session, 2), S_OK);
  EXPECT_EQ(Long(Property(text.get(), "Encoding").get(), session), 0);
  EXPECT_EQ(copy->LoadDefaults(session), S_OK);
  // The reset leads back to 1, the value taken when the copy was made, and not to the source's
  // default of 0.
  EXPECT_EQ(Long(encoding.get(), session), 1);
  IP<DM::ICVVar> full;
  encoding->GetFullName(&full);
  EXPECT_EQ(NarrowOf(full.get()), "Converters.User.My Text.Encoding");

  // A name in use (in any case, or given whole) or one the store cannot hold makes nothing.
  IP<DM::IDMConverter> again;
  // Names are compared without regard to case, so "my text" collides with "My Text".
  EXPECT_EQ(text->Clone(Text(u"my text"), &again), DM::DM_E_CONVERTEREXISTS);
  // A name already carrying the Converters.User. prefix is taken as it is and not prefixed again,
  // so it meets the existing copy.
  EXPECT_EQ(copy->Clone(Text(u"Converters.User.My Text"), &again), DM::DM_E_CONVERTEREXISTS);
  // A dot would add a level to the setting's path, and the bare prefix leaves no name at all. The
  // equals sign, the quote and the tab are refused as well. The names are listed again afterwards
  // to show that no half-made copy stays behind.
  for (const char16_t* bad : {u"a.b", u"x=y", u"Converters.User.", u"q\"", u"tab\t"})
    EXPECT_EQ(text->Clone(Text(bad), &again), E_INVALIDARG);
  EXPECT_EQ(Names(), expected);

  // A copy of a copy: its parent is the copy, its writer the original's.
  IP<DM::IDMConverter> second;
  ASSERT_EQ(copy->Clone(Text(u"Second"), &second), S_OK);
  second->GetParent(&parent);
  parent->GetName(&name);
  EXPECT_EQ(NarrowOf(name.get()), "Converters.User.My Text");

  // A catalogue converter exists but may not be removed, which has a different code from a name
  // that is not found.
  EXPECT_EQ(manager->RemoveConverter(Text(u"Converters.Text.TXT")), E_ACCESSDENIED);
  EXPECT_EQ(manager->RemoveConverter(Text(u"Converters.User.Nobody")), DISP_E_BADINDEX);
  EXPECT_EQ(manager->RemoveConverter(Text(u"Converters.User.My Text")), S_OK);
  EXPECT_EQ(manager->RemoveConverter(Text(u"Converters.User.My Text")), DISP_E_BADINDEX);
  // Second was made from the removed copy and outlives it, moving up to the last place in the
  // list.
  expected.back() = "Converters.User.Second";
  EXPECT_EQ(Names(), expected);
  // A node of a removed converter answers, and fails where it needs its settings.
  EXPECT_EQ(copy->GetName(&name), S_OK);
  EXPECT_LT(copy->LoadDefaults(0), 0);
  EXPECT_LT(encoding->GetValue(0, &name), 0);
}

// Saves, clears and loads in turn, with the values in the file always differing from those in
// memory, so that a load that did nothing would be noticed.
TEST_F(ConverterTest, SavedSettingsBringCopiesAndValuesBack) {
  // The process id keeps test processes running at the same time from writing to one another's
  // file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("converters_" + std::to_string(getpid()));
  IP<DM::IDMConverter> copy;
  ASSERT_EQ(Converter("Converters.Text.CSV")->Clone(Text(u"Semicolons"), &copy), S_OK);
  IP<DM::IDMConverterProperty> separator = Property(copy.get(), "Csv.Separator");
  EXPECT_EQ(separator->SetValue(0, duskmere::ValueOps::Text(u";")), S_OK);
  EXPECT_EQ(SetLong(Property(Converter("Converters.Word.RTF").get(), "OutputMode").get(), 0, 2), S_OK);
  EXPECT_EQ(manager->SaveSettings(0, Text(file.u16string().c_str())), S_OK);

  // Removes the copy and resets the values, so whatever appears after loading must come from the
  // file.
  EXPECT_EQ(manager->RemoveConverter(Text(u"Converters.User.Semicolons")), S_OK);
  EXPECT_EQ(manager->SetDefaults(0), S_OK);
  EXPECT_EQ(Names(), kCatalogue);
  EXPECT_EQ(manager->LoadSettings(0, Text(file.u16string().c_str())), S_OK);
  // Loading makes the copy again before its values can be set, since the converter no longer
  // exists at this point.
  EXPECT_EQ(Names().back(), "Converters.User.Semicolons");
  IP<DM::ICVVar> value;
  ASSERT_EQ(Property(Converter("Converters.User.Semicolons").get(), "Csv.Separator")->GetValue(0, &value), S_OK);
  EXPECT_EQ(NarrowOf(value.get()), ";");
  EXPECT_EQ(Long(Property(Converter("Converters.Word.RTF").get(), "OutputMode").get(), 0), 2);

  // One converter's settings alone.
  IP<DM::IDMConverter> rtf = Converter("Converters.Word.RTF");
  // Saves from one session and loads into another. OutputMode is 2 in session 0 and untouched in
  // the saved session, so the load brings back 1.
  EXPECT_EQ(rtf->SaveSettings(session, Text(file.u16string().c_str())), S_OK);
  EXPECT_EQ(rtf->LoadSettings(0, Text(file.u16string().c_str())), S_OK);
  EXPECT_EQ(Long(Property(rtf.get(), "OutputMode").get(), 0), 1);

  // A file of the whole collection brings the converters' values alone.
  HSETTING keep = 0;
  ASSERT_EQ(kRecSettingGetHandle(0, "Kernel.OcrMgr.Images.KeepOcrImage", &keep, nullptr), 0);
  // Sets an engine option outside the converters and saves the entire collection with the engine's
  // own call. After the manager loads that file, OutputMode goes from 1 to 0 while this option
  // stays 0 in session 0.
  ASSERT_EQ(kRecSettingSetInt(session, keep, 1), 0);
  EXPECT_EQ(SetLong(Property(rtf.get(), "OutputMode").get(), session, 0), S_OK);
  ASSERT_EQ(kRecSaveSettingsW(session, file.u16string().c_str()), 0);
  EXPECT_EQ(manager->LoadSettings(0, Text(file.u16string().c_str())), S_OK);
  EXPECT_EQ(Long(Property(rtf.get(), "OutputMode").get(), 0), 0);
  int kept = -1;
  kRecSettingGetInt(0, keep, &kept);
  EXPECT_EQ(kept, 0);
  // The engine's own error code is passed on unchanged as the result, not translated into a system
  // error.
  EXPECT_EQ(rtf->LoadSettings(0, Text(u"/no/such/file")), static_cast<HRESULT>(quenbase::STS_FILEOPEN_ERR));

  // A missing or empty path is refused as an argument, while a path that cannot be written fails
  // with some other negative code.
  EXPECT_EQ(manager->SaveSettings(0, Text(u"")), E_INVALIDARG);
  EXPECT_EQ(manager->LoadSettings(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(rtf->SaveSettings(0, nullptr), E_INVALIDARG);
  EXPECT_LT(manager->SaveSettings(0, Text(u"/no/such/folder/file")), 0);
  std::filesystem::remove(file);
}

TEST_F(ConverterTest, ChildConvertersAreAListPerSession) {
  IP<DM::IDMConverter> text = Converter("Converters.Text.TXT");
  IP<DM::ICVC_Map> children;
  ASSERT_EQ(text->GetChildConverters(session, &children), S_OK);
  LONG count = -1;
  children->GetCount(&count);
  EXPECT_EQ(count, 0);
  children->InsertAt("first", duskmere::ValueOps::Text(u"sub/one"), 1, 1);
  // An entry with an empty path is kept and counted, so the list read back has two entries.
  children->InsertAt("second", duskmere::ValueOps::Text(u""), 1, 1);
  // The map is filled first and then handed over as a whole; the next read fetches it afresh from
  // the session.
  EXPECT_EQ(text->SetChildConverters(session, children), S_OK);

  ASSERT_EQ(text->GetChildConverters(session, &children), S_OK);
  children->GetCount(&count);
  EXPECT_EQ(count, 2);
  IP<DM::ICVVar> path;
  IP<DM::ICVIter> at;
  EXPECT_EQ(children->Find("first", &at, &path), S_OK);
  EXPECT_EQ(NarrowOf(path.get()), "sub/one");
  ASSERT_EQ(text->GetChildConverters(0, &children), S_OK);
  children->GetCount(&count);
  EXPECT_EQ(count, 0);

  // The equals sign is refused in an entry's name, as it is in a converter's name.
  children->InsertAt("bad=name", duskmere::ValueOps::Text(u"x"), 1, 1);
  EXPECT_EQ(text->SetChildConverters(0, children), E_INVALIDARG);
}

}  // namespace
}  // namespace converters_test

#include <atomic>
#include <thread>

namespace converters_test {
namespace {

// Cloning has to check for a name and claim it as one step. If two threads could both find
// "Shared" free, more than one would succeed and the counts at the end would be off.
TEST_F(ConverterTest, CopiesMadeOnSeveralThreadsAtOnceTakeEachNameOnce) {
  constexpr int kThreads = 8;
  // An expected result adds 1 to its counter and any other failure adds 100 to refused, so an
  // unexpected code cannot hide in the totals of 1 and 7.
  std::atomic<int> made{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      IP<DM::IDMConverter> source;
      manager->GetConverter(Text(u"Converters.Text.TXT"), &source);
      IP<DM::IDMConverter> copy;
      // Every thread tries the shared name, then one of its own, and lists meanwhile.
      const HRESULT hr = source->Clone(Text(u"Shared"), &copy);
      (hr == S_OK ? made : refused) += hr == S_OK || hr == DM::DM_E_CONVERTEREXISTS ? 1 : 100;
      // These names differ by thread number, so each of these copies must succeed however the race
      // for the shared name went.
      EXPECT_EQ(source->Clone(Text("Own " + std::to_string(t)), &copy), S_OK);
      // Other threads may be adding copies during the listing, so just a lower bound holds: the
      // eight catalogue entries and the copy this thread has just made.
      EXPECT_GE(Names().size(), kCatalogue.size() + 1);
    });
  // The counters and the final list are read after all threads have ended. The list then has 8
  // catalogue entries, 1 shared copy and 8 own copies, 17 in all.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(refused, kThreads - 1);
  EXPECT_EQ(Names().size(), kCatalogue.size() + 1 + kThreads);
}

}  // namespace
}  // namespace converters_test
