/*
 * Turns a workflow description into line-based text and back, and wraps that in file loading and
 * saving. A value becomes a typed one-line text through ValueText and returns through
 * ValueFromText; WriteParams and SetFromText apply the pair to whole parameter sets. Write emits
 * the metadata first, then steps, then objects, and Read walks the lines while tracking which
 * parameter set the next line belongs to, so the order of lines within a section matters. Load and
 * Save handle the file itself, and Load also uses the environment kept by Init to record the
 * origin and raise a change event.
 */
#include "WorkflowFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "../CVVar.h"
#include "../CVVector.h"
#include "../Params.h"
#include "../converters/writers/OutputFile.h"
#include "WFEvents.h"
#include "WFManager.h"

namespace duskmere::workflow {
namespace {

// Read splits the file at line ends, so a line break inside a value has to become two visible
// characters. The backslash is doubled as well, which keeps a literal backslash followed by n
// distinct from an escaped line break.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it stands.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    // A character other than n or r stands for itself, which is how a doubled backslash becomes a
    // single one.
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::string GuidText(const GUID& guid) {
  // The braced form takes 38 characters and a terminator, so 40 is enough. ParseGuid and
  // ValueFromText read the same form back.
  OLECHAR buffer[40] = {};
  StringFromGUID2(guid, buffer, 40);
  return tav::ToUtf8(buffer);
}

// "<type>:<value>" of a value: i long, b bool, d double, w wide and a narrow text (escaped),
// g GUID, x bytes (hex), v a vector ("v:" then each element's own text, length first:
// "<length>;<text>"). False for a kind the file cannot hold (objects, handles).
bool ValueText(DM::ICVVar* value, std::string& text) {
  LONG type = DM::CVT_EMPTY;
  value->GetType(&type);
  LONG l = 0;
  bool b = false;
  double d = 0;
  const OLECHAR* w = nullptr;
  const char* a = nullptr;
  switch (type) {
    case DM::CVT_LONG: value->GetAsLong(&l); text = "i:" + std::to_string(l); return true;
    case DM::CVT_BOOL: value->GetAsBool(&b); text = b ? "b:1" : "b:0"; return true;
    case DM::CVT_DOUBLE: {
      value->GetAsDouble(&d);
      char buffer[40];
      // Seventeen significant digits are enough for a double to read back as exactly the same
      // value.
      std::snprintf(buffer, sizeof buffer, "d:%.17g", d);
      text = buffer;
      return true;
    }
    // A null text is written like an empty one, as "w:" with nothing after it, so the difference
    // is lost on reading.
    case DM::CVT_STRING: value->GetAsString(&w); text = "w:" + Escape(tav::ToUtf8(w ? w : u"")); return true;
    case DM::CVT_STRINGA: value->GetAsStringA(&a); text = "a:" + Escape(a ? a : ""); return true;
    case DM::CVT_GUID: {
      const GUID* guid = nullptr;
      if (FAILED(value->GetAsGUID(&guid)) || !guid) return false;
      text = "g:" + GuidText(*guid);
      return true;
    }
    case DM::CVT_BYTES: {
      const BYTE* data = nullptr;
      ULONG size = 0;
      if (FAILED(value->GetAsBytes(&data, &size))) return false;
      static const char kHex[] = "0123456789abcdef";
      text = "x:";
      // Two digits per byte, high half first: the byte 0x3f adds "3f". ValueFromText relies on the
      // even digit count this gives.
      for (ULONG i = 0; i < size; ++i) text += {kHex[data[i] >> 4], kHex[data[i] & 15]};
      return true;
    }
    case DM::CVT_VECTOR: {
      DM::IP<DM::ICVVector> vector;
      LONG count = 0;
      if (FAILED(value->GetAsVector(&vector)) || !vector || FAILED(vector->Count(&count))) return false;
      text = "v:";
      // One element that cannot be written makes the whole vector fail, at whatever depth it sits.
      for (LONG i = 0; i < count; ++i) {
        DM::IP<DM::ICVVar> item;
        std::string element;
        if (FAILED(vector->Item(i, &item, 0)) || !item || !ValueText(item.get(), element)) return false;
        // The length counts the bytes of the element's text after escaping. A vector of the long 7
        // and the wide text "ab" gives "v:3;i:74;w:ab": three bytes "i:7", then four bytes "w:ab".
        text += std::to_string(element.size()) + ';' + element;
      }
      return true;
    }
    default: return false;
  }
}

// A value read back from its text (as ValueText writes it).
HRESULT ValueFromText(std::string_view text, DM::IP<DM::ICVVar>& value, int depth = 0) {
  // The shortest valid text is a type letter and a colon, as in "w:" for an empty text. The
  // outermost value has depth 0, and a value nested at depth 9 is refused, which bounds the
  // recursion on a hostile or damaged file.
  if (text.size() < 2 || text[1] != ':' || depth > 8) return DM::DM_E_BADWORKFLOWFILE;
  value = MakeObject<CVVar>();
  if (!value) return E_OUTOFMEMORY;
  // The scalar and text kinds use this unescaped copy. Bytes and vectors work on the raw text
  // instead.
  const std::string body = Unescape(text.substr(2));
  // The standard number parsers throw on text that is no number or is out of range, and the catch
  // below turns that into the bad-file result, so no exception crosses into the COM methods.
  try {
    switch (text[0]) {
      case 'i': return value->SetAsLong(static_cast<LONG>(std::stol(body)));
      case 'b': return value->SetAsBool(body == "1");
      case 'w': return value->SetAsString(tav::ToUtf16(body).c_str());
      case 'a': return value->SetAsStringA(body.c_str());
      case 'd': return value->SetAsDouble(std::stod(body));
      case 'g': {
        GUID guid{};
        if (FAILED(CLSIDFromString(tav::ToUtf16(body).c_str(), &guid))) return DM::DM_E_BADWORKFLOWFILE;
        return value->SetAsGUID(guid);
      }
      case 'x': {
        std::string_view hex = text.substr(2);
        // An odd number of digits would leave half a byte at the end.
        if (hex.size() % 2) return DM::DM_E_BADWORKFLOWFILE;
        std::vector<BYTE> bytes;
        for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(static_cast<BYTE>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        return value->SetAsBytes(bytes.data(), static_cast<ULONG>(bytes.size()));
      }
      case 'v': {
        DM::IP<DM::ICVVector> vector = MakeObject<CVVector>();
        if (!vector) return E_OUTOFMEMORY;
        // The stored lengths refer to escaped text, so unescaping before the split would shift the
        // element borders. Each element is unescaped by its own recursive call.
        std::string_view rest = text.substr(2);  // elements are not escaped as a whole
        // The text "v:" alone skips the loop and yields an empty vector.
        while (!rest.empty()) {
          const size_t semicolon = rest.find(';');
          if (semicolon == std::string_view::npos) return DM::DM_E_BADWORKFLOWFILE;
          const size_t length = std::stoul(std::string(rest.substr(0, semicolon)));
          if (semicolon + 1 + length > rest.size()) return DM::DM_E_BADWORKFLOWFILE;
          DM::IP<DM::ICVVar> item;
          HRESULT hr = ValueFromText(rest.substr(semicolon + 1, length), item, depth + 1);
          if (SUCCEEDED(hr)) hr = vector->Add(item, 0);
          if (FAILED(hr)) return hr;
          // Drops the length, the semicolon and the element. With "3;i:74;w:ab" that is 1 + 1 + 3
          // = 5 bytes, leaving "4;w:ab".
          rest.remove_prefix(semicolon + 1 + length);
        }
        return value->SetAsVector(vector, 0);
      }
      default: return DM::DM_E_BADWORKFLOWFILE;
    }
  } catch (...) {
    return DM::DM_E_BADWORKFLOWFILE;
  }
}

// The text is parsed completely before the parameter set is touched, so a malformed value leaves
// the set as it was.
HRESULT SetFromText(DM::IParams* params, const std::string& name, const std::string& text) {
  DM::IP<DM::ICVVar> value;
  HRESULT hr = ValueFromText(text, value);
  if (FAILED(hr)) return hr;
  return params->SetValue(name.c_str(), value.get());  // the file's value, with its type
}

// The parameters as lines; DISP_E_TYPEMISMATCH for a value a file cannot hold (an object or
// a handle), which refuses the save rather than leave the value out.
// The input file a run failed on belongs to that run, not to the workflow.
constexpr char kRunFailure[] = "errfile";

// Writes one line per parameter, such as "param.Count=i:5" for a long 5 named Count. Lines already
// in the stream stay there when a later value fails, so the caller must discard the stream on an
// error.
HRESULT WriteParams(DM::IParams* params, const char* prefix, std::ostringstream& out) {
  std::vector<Params::Entry> entries;
  HRESULT hr = Params::Snapshot(params, entries);
  for (size_t i = 0; SUCCEEDED(hr) && i < entries.size(); ++i) {
    std::string text;
    // An entry without a value object is left out silently, unlike one whose kind cannot be
    // written. The run-failure name is dropped under the metadata prefix; a step or object
    // parameter of that name is kept.
    if (!entries[i].second || (std::string_view(prefix) == "meta." && entries[i].first == kRunFailure)) continue;
    if (!ValueText(entries[i].second.get(), text)) return DISP_E_TYPEMISMATCH;
    out << prefix << entries[i].first << '=' << text << '\n';
  }
  return hr;
}

bool ParseGuid(const std::string& text, GUID& guid) {
  return SUCCEEDED(CLSIDFromString(tav::ToUtf16(text).c_str(), &guid));
}

}  // namespace

// A failed resolve leaves the previous environment and event flag in place.
STDMETHODIMP WorkflowFile::Init(DM::IP<DM::IDuskmere> environment, LONG, bool events) {
  if (FAILED(environment.resolve())) return E_INVALIDARG;
  m_environment = environment;
  m_events = events;
  return S_OK;
}

// Load tests the environment before it sets the origin or raises the event, so after this call it
// still reads a file but does neither.
STDMETHODIMP WorkflowFile::Close() {
  m_environment.clear();
  return S_OK;
}

// The caller's text is assigned at the very end, so it is unchanged when any parameter set fails.
HRESULT WorkflowFile::Write(WFDescription& description, std::string& text) {
  std::ostringstream out;
  out << "[workflow]\n";
  DM::IP<DM::IParams> metadata;
  HRESULT hr = S_OK;
  // Metadata that cannot be obtained is no error: the section header then stands alone, which Read
  // accepts.
  if (SUCCEEDED(description.GetMetaData(&metadata))) hr = WriteParams(metadata.get(), "meta.", out);
  for (const auto& held : description.Steps()) {
    // Catches a failure of the metadata or of the step before this one; the last step's result is
    // picked up by the object loop or by the check after it.
    if (FAILED(hr)) return hr;
    auto* step = static_cast<WFStep*>(held.get());
    // The class line has to come before the parameters, because Read creates the step there and
    // has nowhere to put a parameter earlier.
    out << "[step]\nclass=" << GuidText(step->Class().clsid) << '\n';
    hr = WriteParams(step->Params(), "param.", out);
  }
  for (const auto& held : description.Objects()) {
    if (FAILED(hr)) return hr;
    auto* object = static_cast<WFObject*>(held.get());
    if (object->Class() == DM::CLSID_DMWFDocPage) continue;  // document pages belong to a run, not a file
    // Read needs both the class and the id to create the object, so both precede its parameters.
    out << "[object]\nclass=" << GuidText(object->Class()) << "\nid=" << object->Id() << '\n';
    hr = WriteParams(object->Params(), "param.", out);
  }
  if (FAILED(hr)) return hr;
  text = out.str();
  return S_OK;
}

// Fills the description as it goes and stops at the first bad line. On failure the description may
// hold part of the file, and the caller has to throw it away.
HRESULT WorkflowFile::Read(const std::string& text, WFDescription& description) {
  std::istringstream in(text);
  std::string line, section;
  // The parameter set that receives the lines that follow. While it is null, a parameter line
  // makes the file invalid.
  DM::IParams* target = nullptr;
  bool header = false;
  std::string pendingClass;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      section = line;
      // A new section must not inherit the target of the one before, or its early parameters would
      // land in the wrong step or object.
      target = nullptr;
      if (section == "[workflow]") {
        header = true;
        DM::IP<DM::IParams> metadata;
        description.GetMetaData(&metadata);
        target = metadata.get();
      } else if (section != "[step]" && section != "[object]") {
        return DM::DM_E_BADWORKFLOWFILE;
      }
      continue;
    }
    size_t eq = line.find('=');
    // Blank lines aside, nothing may come before the [workflow] header, and each line outside a
    // header needs an equals sign. The first one splits the line, so a value may contain more of
    // them.
    if (!header || eq == std::string::npos) return DM::DM_E_BADWORKFLOWFILE;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    HRESULT hr = S_OK;
    if (key == "class") {
      GUID clsid{};
      if (!ParseGuid(value, clsid)) return DM::DM_E_BADWORKFLOWFILE;
      if (section == "[step]") {
        const StepClass* known = StepClasses::Find(clsid);
        WFStep* step = nullptr;
        if (!known) return DM::DM_E_BADWORKFLOWFILE;  // only the hub's own classes
        hr = description.AppendStep(*known, &step);
        if (SUCCEEDED(hr)) target = step->Params();
      } else if (section == "[object]") {
        if (!StepClasses::IsObjectClass(clsid)) return DM::DM_E_BADWORKFLOWFILE;
        // The object cannot be created yet, since AppendObject also takes the id. The class waits
        // here for the id line.
        pendingClass = value;
        target = nullptr;
      }
    } else if (key == "id" && section == "[object]" && !pendingClass.empty()) {
      GUID clsid{};
      // The result needs no test, because this text already parsed when the class line was read.
      ParseGuid(pendingClass, clsid);
      WFObject* object = nullptr;
      LONG id = -1;
      try {
        id = std::stol(value);
      } catch (...) {
        return DM::DM_E_BADWORKFLOWFILE;
      }
      hr = description.AppendObject(clsid, id, &object);
      if (SUCCEEDED(hr)) target = object->Params();
      // With the class used up, a second id line in the same section matches no branch and is
      // refused.
      pendingClass.clear();
    } else if (target && key.rfind("param.", 0) == 0) {
      hr = SetFromText(target, key.substr(6), value);
    } else if (target && key.rfind("meta.", 0) == 0) {
      // Files that do carry the run-failure entry still load; the entry is skipped without even
      // parsing its value.
      if (key.substr(5) != kRunFailure) hr = SetFromText(target, key.substr(5), value);
    } else {
      return DM::DM_E_BADWORKFLOWFILE;
    }
    if (FAILED(hr)) return hr;
  }
  // A file that is empty or has only blank lines never sets the header flag and is refused.
  return header ? S_OK : DM::DM_E_BADWORKFLOWFILE;
}

// The result is assigned after the whole file has been read, so a bad file leaves the caller's
// pointer alone and raises no event.
STDMETHODIMP WorkflowFile::Load(const OLECHAR* file, DM::IP<IUnknown>* object,
                                DM::IP<DM::IDMWFDescription>* result, LONG) {
  if (!file || !*file || !result) return E_INVALIDARG;
  if (object) object->clear();
  std::ifstream in(tav::ToUtf8(file), std::ios::binary);
  if (!in) return static_cast<HRESULT>(0x8004C601u);  // IMF_OPEN_ERR: the file cannot be opened
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto* made = new (std::nothrow) WFDescription();
  if (!made) return E_OUTOFMEMORY;
  DM::IP<DM::IDMWFDescription> description(static_cast<DM::IDMWFDescription*>(made));
  // The concrete pointer gives access to the methods Read needs, while the interface pointer made
  // from it holds the object.
  HRESULT hr = Read(text, *made);
  if (FAILED(hr)) return hr;
  made->SetEnvironment(m_environment);
  DM::IP<IWFManager> manager;
  // Recording the origin is optional: without an environment or a manager the load still succeeds.
  if (m_environment && SUCCEEDED(WFManager::For(m_environment.get(), manager)))
    WFManager::Of(manager)->SetOrigin(DM::DM_WO_USERDEFINED, file);
  *result = description;
  // Raised after the result is set, and it carries the same description that the caller receives.
  // Its outcome does not affect the load.
  if (m_events && m_environment) {
    auto event = WFEvents::Make("WFMgr", "WFChg");
    event.Set("chgType", static_cast<LONG>(1)).Set("wfdesc", DM::IP<IUnknown>(static_cast<IUnknown*>(description.get())));
    WFEvents::Raise(m_environment.get(), event);
  }
  return S_OK;
}

STDMETHODIMP WorkflowFile::Save(const OLECHAR* file, DM::IP<DM::IDMWFDescription> description,
                                DM::IP<IUnknown>* object, LONG, bool) {
  if (!file || !*file) return E_INVALIDARG;
  if (object) object->clear();
  if (FAILED(description.resolve())) return E_INVALIDARG;
  // Write works on the concrete class, so a description that From does not recognise cannot be
  // saved.
  WFDescription* own = WFDescription::From(description.get());
  if (!own) return E_INVALIDARG;
  std::string text;
  // The text is complete before the output is opened, so a value that cannot be stored fails the
  // save without touching the target.
  HRESULT hr = Write(*own, text);
  if (FAILED(hr)) return hr;
  writers::OutputFile out;  // a new file renamed over the target: the old file stays whole on failure
  // Each stage runs only if the one before succeeded, and the first failure becomes the return
  // code. Commit comes last, so a failed write never replaces the old file.
  writers::WriteResult written = out.Open(tav::ToUtf8(file));
  if (written.Ok()) written = out.Write(text);
  if (written.Ok()) written = out.Commit();
  return written.code;
}

}  // namespace duskmere::workflow
