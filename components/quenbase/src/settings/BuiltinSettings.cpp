// The engine's own settings. A node that is both a setting and a group ("Kernel.Languages")
// is defined before its children.
#include "BuiltinSettings.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "Quenbase.h"

namespace quenbase {
namespace {

// Fills a setting tree with the engine's built-in names, types, defaults and enumerated values.
// DefineBuiltinSettings wraps the tree in a Definer and passes it through the kernel, formatter,
// application and converter parts in turn; each call builds a SettingDefinition and hands it to
// SettingTree::Create under its full dotted name. Order matters: a node defined in its own right
// comes before the nodes below it, so the application part makes Converters before the converter
// part fills it. Defaults are not compared with any range here, so they must lie within what the
// setters in DocumentSettingsApi.cpp accept.
class Definer {
 public:
  explicit Definer(SettingTree& tree) : m_tree(tree) {}

  // The definition is left as constructed: its type stays STS_UNDEFINED and it carries no default
  // value.
  void Group(const char* name) { Define(name, SettingDefinition{}); }
  // AcceptInt folds a nonzero value to 1 for this type but not for Int, so a yes/no option defined
  // with Int must be folded by its setter.
  void Bool(const char* name, int value) { Define(name, Ints(STS_BOOL, {value})); }
  void Int(const char* name, int value) { Define(name, Ints(STS_INT, {value})); }
  // The number of defaults is also the length of the array, since ArraySize counts them: {0, 0, 0}
  // makes a setting of three elements.
  void IntArray(const char* name, std::initializer_list<int32_t> values) {
    Define(name, Ints(STS_ARRAY_INT, values));
  }
  void String(const char* name, const char* value) {
    SettingDefinition definition;
    definition.type = STS_STRING;
    definition.defaults.text = value;
    Define(name, std::move(definition));
  }
  // Unlike String, this keeps its default as UTF-16 in defaults.wide and can carry STSFLG_ flags.
  void UString(const char* name, const char16_t* value, int flags = 0) {
    SettingDefinition definition;
    definition.type = STS_USTRING;
    definition.flags = flags;
    definition.defaults.wide = value;
    Define(name, std::move(definition));
  }
  // The listed numbers are the whole accepted set, because AcceptInt refuses a value that is not
  // among them. The default is not looked up here, so the caller has to pass one of the listed
  // numbers.
  void Enum(const char* name, int value, std::initializer_list<std::pair<const char*, int32_t>> values) {
    SettingDefinition definition = Ints(STS_ENUM, {value});
    for (const auto& [text, number] : values) definition.enumValues.emplace_back(text, number);
    Define(name, std::move(definition));
  }
  // The spelling language: the engine's languages by English name.
  void Language(const char* name, int value) {
    SettingDefinition definition = Ints(STS_ENUM, {value});
    // A language whose information cannot be read gets no entry, and AcceptInt then refuses its
    // number. The others keep their own index as value, so a gap does not shift the languages
    // after it. The name is copied into the entry, which lets info go at the end of each turn.
    for (int language = 0; language < kLanguageCount; ++language) {
      LANGUAGE_INFO info{};
      if (kRecGetLanguageInfo(language, &info) == REC_OK) definition.enumValues.emplace_back(info.name, language);
    }
    Define(name, std::move(definition));
  }

 private:
  // Bool, Int, Enum and IntArray all keep their defaults in the same int vector; only the type and
  // the number of elements tell them apart.
  static SettingDefinition Ints(int type, std::initializer_list<int32_t> values) {
    SettingDefinition definition;
    definition.type = type;
    definition.defaults.ints.assign(values);
    return definition;
  }
  // The new node's handle is dropped, as other code reaches these settings by their dotted names.
  // Kernel.Imf, for example, has no definition of its own here and appears only as part of its
  // children's names.
  void Define(const char* name, SettingDefinition definition) {
    HSETTING made = 0;
    m_tree.Create(0, name, std::move(definition), 0, &made);
  }

  // Held by reference, so a Definer must not outlive its tree; DefineBuiltinSettings keeps it as a
  // local for one pass.
  SettingTree& m_tree;
};

// The barcode types the engine reads, by name, in BAR_ order.
constexpr const char* kAllBarcodeTypes =
    "EAN,EAN_SUPPL,UPC_A,UPC_E,ITF,ITF_CDT,C39,C39_CDT,C39_SST,C39_EXT,C128,C128_CDT,CB,CB_NO_SST,POSTNET,A2of5,"
    "UCC128,2of5,C93,PATCH,PDF417,PLANET,C32,DMATRIX,C39_NSS,4STATE,QR,MAT25,4STATE_DK1,AZTEC,CODE11,ITAPOST25,MSI,"
    "BOOKLAND,ITF14,EAN14,SSCC18,DATABAR_LTD,DATABAR_EXP,4STATE_USPS,4STATE_AUSPOST";

// Several defaults here are bounded by setters elsewhere: brightness 50 lies in 0 to 100 and
// threshold 128 in 0 to 255. Change a default and its setter's range together.
void DefineKernel(Definer& d) {
  d.String("Kernel.UILanguage", "ENU");
  d.String("Kernel.Languages", "eng");
  d.UString("Kernel.Languages.Plus", u"");
  d.Bool("Kernel.Languages.SingleDetection", 0);

  // Image loading and preprocessing.
  d.Int("Kernel.Imf.ConvMode", 0);
  d.Int("Kernel.Imf.Brightness", 50);
  d.Int("Kernel.Imf.Threshold", 128);
  d.Int("Kernel.Imf.Binarization", 0);
  d.Int("Kernel.Imf.Invert", 0);
  d.Int("Kernel.Imf.ResEnhancement", 0);
  d.Bool("Kernel.Imf.FaxCorrection", 0);
  d.Bool("Kernel.Imf.Downsample", 0);
  d.Bool("Kernel.Imf.LoadOptions", 0);  // conversion, rotation and deskew applied at loading
  d.Int("Kernel.Imf.Rotation", 0);
  d.Bool("Kernel.Imf.Despeckle", 0);
  d.Int("Kernel.Imf.Deskew", 0);
  d.Int("Kernel.Imf.Slope", 0);
  // One array setting rather than three ints, so the three weights are read and written in a
  // single call.
  d.IntArray("Kernel.Imf.DropoutWeights", {0, 0, 0});
  // These six settings are handled as one group by the thumbnail functions. With the defaults, a
  // line of 100 pixels at 24 bits is reported as 300 bytes.
  d.Int("Kernel.Imf.Thumbnail.Width", 100);
  d.Int("Kernel.Imf.Thumbnail.Height", 140);
  d.Int("Kernel.Imf.Thumbnail.DpiX", 72);
  d.Int("Kernel.Imf.Thumbnail.DpiY", 72);
  // The thumbnail setter stores only 1, 4, 8, 24 or 32 here, derived from a colour format, so the
  // default should stay one of these.
  d.Int("Kernel.Imf.Thumbnail.BitsPerPixel", 24);
  d.Int("Kernel.Imf.Thumbnail.BackColor", 0xFFFFFF);
  d.Int("Kernel.Imf.LoadFormat.Value1", 0);
  d.Int("Kernel.Imf.LoadFormat.Value2", 0);
  d.Int("Kernel.Imf.LoadFormat.Value3", 0);
  d.Int("Kernel.Img.Max.Pix.X", 32000);
  d.Int("Kernel.Img.Max.Pix.Y", 32000);
  d.Int("Kernel.Img.Max.Inch.X", 100);
  d.Int("Kernel.Img.Max.Inch.Y", 100);
  d.Int("Kernel.Img.Min.Pix.X", 16);
  d.Int("Kernel.Img.Min.Pix.Y", 16);

  // Page layout.
  d.Int("Kernel.Decomp.Method", 0);
  d.Bool("Kernel.Decomp.NongriddedTables", 0);
  d.Int("Kernel.Decomp.PageDescription", 0);
  d.Bool("Kernel.Decomp.LegalPleading", 0);

  // Recognition.
  d.Group("Kernel.OcrMgr.Images");
  d.Bool("Kernel.OcrMgr.Images.KeepOcrImage", 0);
  d.Bool("Kernel.OcrMgr.Images.KeepOriginalImage", 1);
  d.Bool("Kernel.OcrMgr.MorFaxed", 0);
  d.Int("Kernel.OcrMgr.FillingMethod", 0);
  d.Int("Kernel.OcrMgr.Hnr.Style", 0);
  d.Int("Kernel.OcrMgr.Hnr.BoxHeight", 0);
  d.Int("Kernel.OcrMgr.Hnr.BoxWidth", 0);
  d.Int("Kernel.OcrMgr.Hnr.BoxSpace", 0);
  d.Int("Kernel.OcrMgr.Hnr.SpaceIncluded", 0);
  d.Int("Kernel.OcrMgr.Tradeoff", 0);
  d.Int("Kernel.OcrMgr.Omr.Fill", 0);
  d.Int("Kernel.OcrMgr.Omr.Frame", 0);
  d.Int("Kernel.OcrMgr.Omr.Sensitivity", 0);
  d.Int("Kernel.OcrMgr.DefaultRM", 0);
  d.Int("Kernel.OcrMgr.RetainColor", 0);
  d.UString("Kernel.OcrMgr.TrainingFile", u"");
  // The default is the complete list above, so a type added to that list is also part of this
  // default.
  d.String("Kernel.OcrMgr.BarTypes", kAllBarcodeTypes);
  d.Int("Kernel.RPPEx.RecThreadCount", 0);
  d.Int("Kernel.Chr.Filter", 0);
  d.UString("Kernel.Chr.FilterPlus", u"");
  // Symbols are stored as character codes in Int settings: '^' is 94 and '~' is 126. Their getters
  // cast the number back to WCHAR, and their setters refuse 0.
  d.Int("Kernel.Chr.MissingSymbol", '^');
  d.Int("Kernel.Chr.RejectionSymbol", '~');

  // Spelling.
  d.Bool("Kernel.Spell.Enabled", 0);
  d.Bool("Kernel.Spell.Correction", 0);
  d.Language("Kernel.Spell.Language", 0);
  d.UString("Kernel.Spell.UserDictionary", u"");
  d.UString("Kernel.Spell.UserDictionarySection", u"");
  d.String("Kernel.Spell.VerticalDicts", "");
}

void DefineFormatter(Definer& d) {
  d.Int("Formatter.df.mode", 4);  // bit 2 (4): header and footer detection
  d.Bool("Formatter.df.keepLines", 0);
  d.Bool("Formatter.pf.crossrefFind", 1);
  d.Bool("Formatter.pf.pageBreaks", 1);
}

void DefineApplication(Definer& d) {
  d.UString("Tavrelix.Document.PreprocessTemplate", u"");
  d.UString("Tavrelix.Document.ZoneTemplate", u"");
  d.Bool("Tavrelix.Document.ManualPreprocess", 0);
  d.Bool("Tavrelix.Document.UsePDFFonts", 0);
  d.Int("Tavrelix.Document.Insertpages", 0);
  d.Bool("Tavrelix.Document.SelManLoadedPages", 0);
  d.Bool("Tavrelix.Document.LookForFacingPages", 0);
  d.Bool("Tavrelix.Document.RemovePunchHoles", 0);
  d.Bool("Tavrelix.Document.AutoCrop", 0);
  d.Bool("Tavrelix.Document.RemoveBorder", 0);
  d.Bool("Tavrelix.Document.RemoveBlankPages", 0);
  d.Bool("Tavrelix.Document.Scanner.AutoScan", 0);
  d.Int("Tavrelix.Document.Scanner.AutoScanTime", 0);
  d.Bool("Tavrelix.Document.Scanner.PromptForPages", 0);
  d.Bool("Tavrelix.Document.Scanner.DoubleSided", 0);
  d.UString("Tavrelix.Document.Folder.LoadImage", u"");
  d.UString("Tavrelix.Document.Folder.DocOpen", u"");
  d.UString("Tavrelix.Document.Folder.DocSave", u"");
  d.UString("Tavrelix.Document.Folder.ConvertResults", u"");
  d.Bool("Tavrelix.App.LoadImage.Preview", 0);
  d.Bool("Tavrelix.App.LoadImage.Advanced", 0);
  d.Int("Tavrelix.App.LoadImage.Type", 0);
  d.Int("Tavrelix.App.LoadImage.ConvsType", 0);
  d.UString("Tavrelix.App.Folder.PreprocTemplate", u"");
  d.Bool("Tavrelix.App.DocSave.Extended", 0);
  // The default names a node made later by DefineConverters, so renaming that converter means
  // changing this text too.
  d.UString("Tavrelix.App.Convert.Converter", u"Converters.Text.TXT");
  d.Int("Tavrelix.App.Convert.Options", 0);
  d.Int("Tavrelix.App.Convert.FormattingLvl", 0);
  d.Int("Tavrelix.App.Convert.PageRange", 0);
  d.Bool("Tavrelix.App.Convert.Launch", 0);
  d.Bool("Tavrelix.App.Convert.KXLaunch", 0);
  d.UString("Tavrelix.App.Convert.QName", u"");
  d.Bool("Tavrelix.App.Convert.OverwritePrompt", 0);
  d.Bool("Tavrelix.App.ProofRead", 1);
  d.Bool("Tavrapi.SuggestAsianLanguage", 0);
  // Filled by the converters (below) and the scanners with their own nodes.
  d.Group("Converters");
  d.Group("Scanners");
}

// The output converters' properties, one subtree per converter of the hub's catalogue;
// "Converters.User" holds the copies the hub makes of them. Enumerated values are named
// by the type library's members. ChildConverters is the hub's own (hidden) list.
void DefineConverter(Definer& d, const std::string& base, const char* extension, int formatLevel) {
  // Each call below passes c_str() of a temporary string, which lives until the end of that full
  // statement. The pointer is therefore good during the call but must not be kept after it.
  const auto name = [&](const char* property) { return base + "." + property; };
  d.Enum(name("FileOption").c_str(), 0, {{"CONV_FO_ONEFILE", 0}, {"CONV_FO_FILEPERPAGE", 1}});
  // The caller's format level becomes the default, so it must be 0, 1 or 2 to match an entry: RTF
  // passes 1 and starts as CONV_FL_FORMATTED.
  d.Enum(name("OutputMode").c_str(), formatLevel,
         {{"CONV_FL_PLAIN", 0}, {"CONV_FL_FORMATTED", 1}, {"CONV_FL_LAYOUT", 2}});
  d.String(name("DefaultOutputExtension").c_str(), extension);
  d.Enum(name("PageRange").c_str(), 0, {{"CONV_PR_ALL", 0}, {"CONV_PR_SELECTED", 1}, {"CONV_PR_CURRENT", 2}});
  d.UString(name("ChildConverters").c_str(), u"", STSFLG_HIDDEN);
}

void DefineEncoding(Definer& d, const std::string& base) {
  d.Enum((base + ".Encoding").c_str(), 0, {{"UTF8", 0}, {"UTF8BOM", 1}, {"UTF16LE", 2}});
}

// Compatibility starts at 1, which is IMF_PDF_14. Both PDF converters get the same nodes apart
// from the image quality.
void DefinePdf(Definer& d, const std::string& base, bool withImages) {
  d.Enum((base + ".Pdf.Compatibility").c_str(), 1,
         {{"IMF_PDF_13", 0}, {"IMF_PDF_14", 1}, {"IMF_PDF_15", 2}, {"IMF_PDF_16", 3}, {"IMF_PDF_17", 4}});
  // Converters.PDF.Text passes false and so has no Pdf.ImageQuality node at all; code that handles
  // both PDF converters must expect the name to be absent there.
  if (withImages)
    d.Enum((base + ".Pdf.ImageQuality").c_str(), 2,
           {{"IMF_IQ_LOW", 0}, {"IMF_IQ_MEDIUM", 1}, {"IMF_IQ_HIGH", 2}, {"IMF_IQ_LOSSLESS", 3}});
  // The only built-in setting defined with STSFLG_ENCRYPT; its default is an empty text.
  d.UString((base + ".Pdf.Password").c_str(), u"", STSFLG_ENCRYPT);
}

void DefineConverters(Definer& d) {
  // These numbers must stay equal to the values of the OutputMode enumeration in DefineConverter,
  // where they are used as its default.
  constexpr int kPlain = 0, kFormatted = 1, kLayout = 2;
  DefineConverter(d, "Converters.Text.TXT", ".txt", kPlain);
  // Encoding is added separately because only the TXT, CSV and HOCR converters have it. The same
  // holds for PageBreaks, which TXT and RTF define for themselves.
  DefineEncoding(d, "Converters.Text.TXT");
  d.Bool("Converters.Text.TXT.PageBreaks", 1);
  DefineConverter(d, "Converters.Text.CSV", ".csv", kPlain);
  DefineEncoding(d, "Converters.Text.CSV");
  d.UString("Converters.Text.CSV.Csv.Separator", u",");
  DefineConverter(d, "Converters.Web.HOCR", ".html", kLayout);
  DefineEncoding(d, "Converters.Web.HOCR");
  DefineConverter(d, "Converters.Word.RTF", ".rtf", kFormatted);
  d.Bool("Converters.Word.RTF.PageBreaks", 1);
  DefineConverter(d, "Converters.PDF.ImageOnText", ".pdf", kLayout);
  DefinePdf(d, "Converters.PDF.ImageOnText", true);
  DefineConverter(d, "Converters.XML.ALTO", ".xml", kLayout);
  DefineConverter(d, "Converters.PDF.Text", ".pdf", kLayout);
  DefinePdf(d, "Converters.PDF.Text", false);
  DefineConverter(d, "Converters.Image.TIFF", ".tif", kPlain);
  d.Group("Converters.User");
}

}  // namespace

// DefineConverters has to run after DefineApplication, which makes the Converters group. The
// spelling languages are listed through kRecGetLanguageInfo during this call, so that function
// must already be able to answer.
void DefineBuiltinSettings(SettingTree& tree) {
  Definer definer(tree);
  DefineKernel(definer);
  DefineFormatter(definer);
  DefineApplication(definer);
  DefineConverters(definer);
}

}  // namespace quenbase
