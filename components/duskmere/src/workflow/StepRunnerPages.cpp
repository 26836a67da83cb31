// The page steps of the step runner that work on recognised pages: proofreading, quick
// conversion, form-data extraction, and the document-to-document and camera-load steps.
#include "../CVVar.h"
#include "../Page.h"
#include "../PageResults.h"
#include "../StoredForm.h"
#include "../WordCheck.h"
#include "StepRunner.h"
#include "WFObject.h"
#include "WFProcessor.h"

namespace duskmere::workflow {
namespace {

// The converter of a quick conversion when the step names none.
constexpr char16_t kDefaultConverter[] = u"Converters.Text.TXT";

// The client data that keeps a page's extracted form fields: a stored data-container map of
// field name (or "Zone<n>" for a zone without one) to the field's text.
constexpr char16_t kFormDataKey[] = u"TAVRFD";
constexpr char16_t kFormDataName[] = u"Fields";

DM::IP<DM::ICVVar> Text(const std::u16string& text) {
  DM::IP<DM::ICVVar> value = MakeObject<CVVar>();
  if (value) value->SetAsString(text.c_str());
  return value;
}

}  // namespace

HRESULT StepRunner::ProofRead(WFStep& step) {
  const bool mark = BoolParam(step, "sprMarkNDictW", false);
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < m_pages.size(); ++i) {
    Page* own = Page::From(m_pages[i].get());
    if (!own) continue;
    m_processor.Manager()->SetPageStep(own->Id(), m_stepIndex);
    hr = WordCheck::Proofread(own, m_session, mark);
    if (SUCCEEDED(hr)) {
      StepProgress(static_cast<LONG>((i + 1) * 100 / m_pages.size()));
      if (!PageDone(m_pages[i].get())) break;
    }
  }
  return hr;
}

HRESULT StepRunner::QuickConvert(WFStep& step) {
  const std::u16string file = TextParam(step.Params(), "sqcFILENAME");
  if (file.empty()) return E_INVALIDARG;
  std::u16string converter = TextParam(step.Params(), "sxpConvName");
  if (converter.empty()) converter = kDefaultConverter;
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < m_pages.size(); ++i) {
    LONG state = 0;
    m_pages[i]->GetState(&state);
    if (!(state & DM::DM_PS_RECOGNIZED)) hr = RecognizePage(m_pages[i].get());
    if (SUCCEEDED(hr)) StepProgress(static_cast<LONG>((i + 1) * 90 / m_pages.size()));
  }
  if (SUCCEEDED(hr)) hr = WriteOutput(converter, file, -1, m_pages);
  return hr;
}

// The template ("sfdeTempName", a zone file saved from a form page) goes onto each page of
// the run ("sfdeTempPages": 0 every page, n the first n), its zones are read, and the text
// of each zone is kept with the page as its form data.
HRESULT StepRunner::ExtractFormData(WFStep& step) {
  const std::u16string file = TextParam(step.Params(), "sfdeTempName");
  if (file.empty()) return E_INVALIDARG;
  const LONG limit = LongParam(step, "sfdeTempPages", 0);
  HRESULT hr = S_OK;
  const size_t count = limit > 0 ? std::min(m_pages.size(), static_cast<size_t>(limit)) : m_pages.size();
  for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
    DM::IDMPage* page = m_pages[i].get();
    Page* own = Page::From(page);
    if (!own) return E_INVALIDARG;
    hr = own->ApplyFormTemplate(file.c_str());
    if (SUCCEEDED(hr)) hr = RecognizePage(page);
    if (SUCCEEDED(hr)) hr = KeepFormData(own);
    if (SUCCEEDED(hr)) {
      StepProgress(static_cast<LONG>((i + 1) * 100 / count));
      if (!PageDone(page)) break;
    }
  }
  return hr;
}

HRESULT StepRunner::KeepFormData(Page* page) {
  std::vector<CVMap::Entry> entries;
  HRESULT hr = page->ReadResults([&](PageResults& results) {
    const std::vector<ZoneData>& zones = results.zones[0];
    std::vector<std::u16string> texts(zones.size());
    for (const LetterData& letter : results.letters)
      if (letter.zone >= 0 && static_cast<size_t>(letter.zone) < texts.size())
        texts[static_cast<size_t>(letter.zone)] += letter.spaceCount > 0 ? u' ' : static_cast<char16_t>(letter.info.code);
    const std::vector<ZoneData>& user = results.zones[1];
    for (size_t z = 0; z < zones.size(); ++z) {
      // The OCR zones are copies of the user zones in their order: the field names are theirs.
      std::u16string name;
      if (z < user.size()) {
        auto it = results.formFields.find(user[z].id);
        if (it != results.formFields.end()) name = it->second;
      }
      if (name.empty()) name = u"Zone" + tav::ToUtf16(std::to_string(z));
      while (!texts[z].empty() && texts[z].back() == u' ') texts[z].pop_back();
      entries.push_back({Text(name), Text(texts[z]), entries.size()});
      if (!entries.back().key || !entries.back().value) return E_OUTOFMEMORY;
    }
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  std::vector<BYTE> bytes;
  StoredForm::Write(entries, bytes);
  const ClientDataStorePtr& store = page->ClientData();
  std::lock_guard guard(store->Lock());
  ClientItemPtr item = store->Find(kFormDataKey, kFormDataName);
  if (!item) item = store->Add(kFormDataKey, kFormDataName);
  if (!item) return E_OUTOFMEMORY;
  item->bytes = std::move(bytes);
  return S_OK;
}

// The input document file object's document (or, without one, the run's) is saved as the
// output document file object names; the output object is required.
HRESULT StepRunner::DocToDoc(WFStep& step) {
  const std::u16string output = DocumentFileName(true);
  if (output.empty()) return E_INVALIDARG;
  HRESULT hr = DocumentFileName(false).empty() ? S_OK : OpenDocument(step);
  if (SUCCEEDED(hr)) hr = SaveDocument(step);
  return hr;
}

}  // namespace duskmere::workflow
