#include "WorkflowFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "../converters/writers/OutputFile.h"
#include "WFEvents.h"
#include "WFManager.h"

namespace duskmere::workflow {
namespace {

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
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::string GuidText(const GUID& guid) {
  OLECHAR buffer[40] = {};
  StringFromGUID2(guid, buffer, 40);
  return tav::ToUtf8(buffer);
}

// "<type>:<value>" of a value; false for a kind the file does not hold.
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
      std::snprintf(buffer, sizeof buffer, "d:%.17g", d);
      text = buffer;
      return true;
    }
    case DM::CVT_STRING: value->GetAsString(&w); text = "w:" + Escape(tav::ToUtf8(w ? w : u"")); return true;
    case DM::CVT_STRINGA: value->GetAsStringA(&a); text = "a:" + Escape(a ? a : ""); return true;
    default: return false;
  }
}

HRESULT SetFromText(DM::IParams* params, const std::string& name, const std::string& text) {
  if (text.size() < 2 || text[1] != ':') return DM::DM_E_BADWORKFLOWFILE;
  std::string value = Unescape(text.substr(2));
  try {
    switch (text[0]) {
      case 'i': return params->SetParam(name.c_str(), static_cast<LONG>(std::stol(value)));
      case 'b': params->RemoveParam(name.c_str()); return params->AddParam(name.c_str(), value == "1");
      case 'w': return params->SetParam(name.c_str(), tav::ToUtf16(value).c_str());
      case 'a': {
        DM::IP<DM::ICVVar> held;
        HRESULT hr = params->SetParam(name.c_str(), u"");
        if (SUCCEEDED(hr)) hr = params->GetValue(name.c_str(), &held);
        return SUCCEEDED(hr) ? held->SetAsStringA(value.c_str()) : hr;
      }
      case 'd': {
        DM::IP<DM::ICVVar> held;
        HRESULT hr = params->SetParam(name.c_str(), static_cast<LONG>(0));
        if (SUCCEEDED(hr)) hr = params->GetValue(name.c_str(), &held);
        return SUCCEEDED(hr) ? held->SetAsDouble(std::stod(value)) : hr;
      }
      default: return DM::DM_E_BADWORKFLOWFILE;
    }
  } catch (...) {
    return DM::DM_E_BADWORKFLOWFILE;
  }
}

void WriteParams(DM::IParams* params, const char* prefix, std::ostringstream& out) {
  LONG count = 0;
  params->GetParamCount(&count);
  for (LONG i = 0; i < count; ++i) {
    const char* name = nullptr;
    DM::IP<DM::ICVVar> value;
    std::string text;
    if (FAILED(params->GetParamName(i, &name)) || FAILED(params->GetValue(name, &value)) || !value) continue;
    if (ValueText(value.get(), text)) out << prefix << name << '=' << text << '\n';
  }
}

bool ParseGuid(const std::string& text, GUID& guid) {
  return SUCCEEDED(CLSIDFromString(tav::ToUtf16(text).c_str(), &guid));
}

}  // namespace

STDMETHODIMP WorkflowFile::Init(DM::IP<DM::IDuskmere> environment, LONG, bool events) {
  if (FAILED(environment.resolve())) return E_INVALIDARG;
  m_environment = environment;
  m_events = events;
  return S_OK;
}

STDMETHODIMP WorkflowFile::Close() {
  m_environment.clear();
  return S_OK;
}

HRESULT WorkflowFile::Write(WFDescription& description, std::string& text) {
  std::ostringstream out;
  out << "[workflow]\n";
  DM::IP<DM::IParams> metadata;
  if (SUCCEEDED(description.GetMetaData(&metadata))) WriteParams(metadata.get(), "meta.", out);
  for (const auto& held : description.Steps()) {
    auto* step = static_cast<WFStep*>(held.get());
    out << "[step]\nclass=" << GuidText(step->Class().clsid) << '\n';
    WriteParams(step->Params(), "param.", out);
  }
  for (const auto& held : description.Objects()) {
    auto* object = static_cast<WFObject*>(held.get());
    if (object->Class() == DM::CLSID_DMWFDocPage) continue;  // document pages belong to a run, not a file
    out << "[object]\nclass=" << GuidText(object->Class()) << "\nid=" << object->Id() << '\n';
    WriteParams(object->Params(), "param.", out);
  }
  text = out.str();
  return S_OK;
}

HRESULT WorkflowFile::Read(const std::string& text, WFDescription& description) {
  std::istringstream in(text);
  std::string line, section;
  DM::IParams* target = nullptr;
  bool header = false;
  std::string pendingClass;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      section = line;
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
        pendingClass = value;
        target = nullptr;
      }
    } else if (key == "id" && section == "[object]" && !pendingClass.empty()) {
      GUID clsid{};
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
      pendingClass.clear();
    } else if (target && key.rfind("param.", 0) == 0) {
      hr = SetFromText(target, key.substr(6), value);
    } else if (target && key.rfind("meta.", 0) == 0) {
      hr = SetFromText(target, key.substr(5), value);
    } else {
      return DM::DM_E_BADWORKFLOWFILE;
    }
    if (FAILED(hr)) return hr;
  }
  return header ? S_OK : DM::DM_E_BADWORKFLOWFILE;
}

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
  HRESULT hr = Read(text, *made);
  if (FAILED(hr)) return hr;
  made->SetEnvironment(m_environment);
  DM::IP<IWFManager> manager;
  if (m_environment && SUCCEEDED(WFManager::For(m_environment.get(), manager)))
    WFManager::Of(manager)->SetOrigin(DM::DM_WO_USERDEFINED, file);
  *result = description;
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
  WFDescription* own = WFDescription::From(description.get());
  if (!own) return E_INVALIDARG;
  std::string text;
  HRESULT hr = Write(*own, text);
  if (FAILED(hr)) return hr;
  writers::OutputFile out;  // a new file renamed over the target: the old file stays whole on failure
  writers::WriteResult written = out.Open(tav::ToUtf8(file));
  if (written.Ok()) written = out.Write(text);
  if (written.Ok()) written = out.Commit();
  return written.code;
}

}  // namespace duskmere::workflow
