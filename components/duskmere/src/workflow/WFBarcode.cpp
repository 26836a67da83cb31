/*
 * Turns a workflow file into a printable PNG cover sheet and tells whether a workflow can begin
 * from one. Save drives the work: CodeText reads the workflow and composes the code's text, Sheet
 * draws it, and WriteFile stores the bytes. Print is Save with an empty name, and IsCompatible
 * shares only the reading. Init must succeed before Save, Print or IsCompatible, which otherwise
 * return E_UNEXPECTED; the two static methods need no Init.
 */
#include "WFBarcode.h"

#include <fstream>
#include <iterator>

#include <leptonica/allheaders.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "../converters/writers/OutputFile.h"
#include "WorkflowFile.h"

namespace duskmere::workflow {
namespace {

constexpr HRESULT kOpenError = static_cast<HRESULT>(0x8004C601u);  // the workflow file cannot be read
constexpr int kWidth = 1654, kHeight = 2339;                       // A4 at 200 dpi
// Side of the code in pixels: 900 at 200 dpi is 4.5 inches, and it fits the 1654 columns and the
// 2039 rows left below the top offset of 300.
constexpr int kCodeSize = 900;

// The workflow read from its file (no environment, no events).
HRESULT ReadWorkflow(const std::u16string& file, DM::IP<DM::IDMWFDescription>& held, WFDescription*& description) {
  // The description pointer is only a view of the object held keeps, so a caller must keep held in
  // scope as long as it uses description.
  if (file.empty()) return E_INVALIDARG;
  std::ifstream in(tav::ToUtf8(file), std::ios::binary);
  if (!in) return kOpenError;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  description = new (std::nothrow) WFDescription();
  if (!description) return E_OUTOFMEMORY;
  held = DM::IP<DM::IDMWFDescription>(static_cast<DM::IDMWFDescription*>(description));
  return WorkflowFile::Read(text, *description);
}

// The cover sheet's default name: "<workflow file without extension>_cover.png".
std::u16string DefaultName(const std::u16string& workflowFile) {
  const size_t slash = workflowFile.find_last_of(u"/\\");
  const size_t dot = workflowFile.find_last_of(u'.');
  // A dot counts only after the last slash: "/jobs/scan.wf" gives "/jobs/scan_cover.png", while
  // "/jobs.old/scan" has its dot in a folder name and gives "/jobs.old/scan_cover.png".
  const bool extension = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
  return (extension ? workflowFile.substr(0, dot) : workflowFile) + u"_cover.png";
}

// Each stage runs only if the one before it succeeded, so the code returned is that of the first
// failure, or of the commit.
HRESULT WriteFile(const std::string& name, const std::string& data) {
  writers::OutputFile out;
  writers::WriteResult written = out.Open(name);
  if (written.Ok()) written = out.Write(data);
  if (written.Ok()) written = out.Commit();
  return written.code;
}

}  // namespace

STDMETHODIMP WFBarcode::Init(DM::IP<DM::IDuskmere> environment, DM::IP<DM::IDMWorkflow>, LONG) {
  // The environment is only checked, not kept; a successful Init merely opens the m_ready gate.
  if (FAILED(environment.resolve())) return E_INVALIDARG;
  m_ready = true;
  return S_OK;
}

HRESULT WFBarcode::CodeText(const std::u16string& workflowFile, std::string& text) {
  DM::IP<DM::IDMWFDescription> held;
  WFDescription* description = nullptr;
  HRESULT hr = ReadWorkflow(workflowFile, held, description);
  if (FAILED(hr)) return hr;
  DM::IP<DM::IParams> metadata;
  BSTR name = nullptr;
  if (SUCCEEDED(description->GetMetaData(&metadata)) && metadata) metadata->GetParam("fname", &name);
  // Without a friendly name the newline is still written, so the text has its separator in both
  // cases.
  text = tav::ToUtf8(workflowFile) + '\n' + (name ? tav::ToUtf8(name) : std::string());
  SysFreeString(name);
  return S_OK;
}

HRESULT WFBarcode::Sheet(const std::string& text, std::string& png) {
  ZXing::BitMatrix code;
  try {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    // The code needs no margin of its own because the white page around it serves as the quiet
    // zone.
    writer.setMargin(0);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    std::wstring wide;
    for (char16_t c : tav::ToUtf16(text)) wide.push_back(static_cast<wchar_t>(c));  // BMP text
    code = writer.encode(wide, kCodeSize, kCodeSize);
  } catch (...) {
    return E_INVALIDARG;  // more text than a code holds
  }
  PIX* pix = pixCreate(kWidth, kHeight, 8);
  if (!pix) return E_OUTOFMEMORY;
  // A new 8-bit picture starts at 0, which is black, so the page is filled with white before the
  // dark modules are set to 0.
  pixSetAllArbitrary(pix, 255);
  pixSetResolution(pix, 200, 200);
  // Centred across the page: a 900-pixel code starts at (1654 - 900) / 2 = 377. The loop bounds
  // cut off whatever would pass the page edge.
  const int left = (kWidth - code.width()) / 2, top = 300;
  for (int y = 0; y < code.height() && top + y < kHeight; ++y)
    for (int x = 0; x < code.width() && left + x < kWidth; ++x)
      if (code.get(x, y)) pixSetPixel(pix, static_cast<l_uint32>(left + x), static_cast<l_uint32>(top + y), 0);
  l_uint8* data = nullptr;
  size_t size = 0;
  const bool failed = pixWriteMemPng(&data, &size, pix, 0) != 0 || !data;
  pixDestroy(&pix);
  if (failed) return E_OUTOFMEMORY;
  png.assign(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  return S_OK;
}

STDMETHODIMP WFBarcode::IsCompatible(const OLECHAR* workflowFile, bool* compatible) {
  if (!compatible) return E_POINTER;
  *compatible = false;
  if (!m_ready) return E_UNEXPECTED;
  DM::IP<DM::IDMWFDescription> held;
  WFDescription* description = nullptr;
  HRESULT hr = ReadWorkflow(workflowFile ? workflowFile : u"", held, description);
  if (FAILED(hr)) return hr;
  const auto steps = description->Steps();
  // Only the first step decides, since the sheet's pages must enter by loading or scanning. A
  // workflow without steps is a successful call with the answer false.
  if (!steps.empty()) {
    const StepKind first = static_cast<WFStep*>(steps.front().get())->Class().kind;
    *compatible = first == StepKind::LoadImage || first == StepKind::ScanImage;
  }
  return S_OK;
}

// No printing system: the sheet to print is written where SaveBarcode puts it without a
// name, beside the workflow file, so the caller knows the file from the workflow's name.
STDMETHODIMP WFBarcode::Print(const OLECHAR* workflowFile) {
  // The zeroed buffer reads as an empty name, which makes Save choose the default one.
  OLECHAR written[MAX_PATH] = {};
  return Save(workflowFile, written, MAX_PATH);
}

STDMETHODIMP WFBarcode::Save(const OLECHAR* workflowFile, OLECHAR* buffer, ULONG size) {
  if (!buffer || size == 0) return E_POINTER;
  if (!m_ready) return E_UNEXPECTED;
  const std::u16string file = workflowFile ? workflowFile : u"";
  // The buffer works both ways: it brings the wanted name, or an empty string for the default, and
  // takes back the name used. The search for its end stops at size.
  size_t given = 0;
  while (given < size && buffer[given]) ++given;
  if (given == size) return E_INVALIDARG;  // no terminator inside the buffer
  const std::u16string target = given ? std::u16string(buffer, given) : DefaultName(file);
  // Checked before anything is written, so no sheet is stored under a name that cannot be
  // returned. A name of 10 characters needs a size of at least 11 for the terminator.
  if (target.size() >= size) return E_INVALIDARG;  // the name written must fit the buffer
  std::string text, png;
  HRESULT hr = CodeText(file, text);
  if (SUCCEEDED(hr)) hr = Sheet(text, png);
  if (SUCCEEDED(hr)) hr = WriteFile(tav::ToUtf8(target), png);
  // Reached only after the commit, so a failed call leaves the caller's buffer as it was.
  if (SUCCEEDED(hr)) std::copy(target.c_str(), target.c_str() + target.size() + 1, buffer);
  return hr;
}

}  // namespace duskmere::workflow
