// CoMarshalInterface and its companions. Marshalled data starts with a header naming how it
// was made: by the object's own IMarshal (its unmarshal class, then its data) or by the
// standard in-process marshaler (an entry of the marshal table).
#include "com/Apartment.h"
#include "com/DispatchProxy.h"
#include "com/FreeThreadedMarshaler.h"
#include "com/MarshalTable.h"
#include "com/StreamIo.h"
#include "tav/activation.h"
#include "tav/com.h"
#include "tav/oleauto.h"
#include "tav/typeinfo.h"

namespace tav::com {
namespace {

constexpr DWORD kSignature = 0x4D564154;  // "TAVM"
enum class Kind : DWORD { Custom = 1, Standard = 2 };

// Begins both kinds of data and is written and read as raw bytes. The iid is kept so that a reader
// who passes IID_NULL can get the interface that was marshalled.
struct Header {
  DWORD signature;
  Kind kind;
  IID iid;
};

HRESULT ReadHeader(IStream* stream, Header* header) {
  HRESULT hr = ReadValue(stream, header);
  if (FAILED(hr)) return hr;
  return header->signature == kSignature && (header->kind == Kind::Custom || header->kind == Kind::Standard)
             ? S_OK
             : RPC_E_INVALID_OBJREF;
}

// Reads the unmarshal class that begins custom data and makes the marshaler that reads the
// rest; *marshaler stays null for the free-threaded marshaler, whose data is read in place.
HRESULT ReadUnmarshaler(IStream* stream, IMarshal** marshaler) {
  // A null marshaler has two meanings, a failure or free-threaded data, so callers must test the
  // result before they test the pointer.
  CLSID clsid;
  HRESULT hr = ReadValue(stream, &clsid);
  if (FAILED(hr) || clsid == CLSID_InProcFreeMarshaler) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMarshal, reinterpret_cast<void**>(marshaler));
}

HRESULT MarshalCustom(IStream* stream, IMarshal* marshaler, REFIID riid, IUnknown* object, DWORD context,
                      void* contextData, DWORD flags) {
  // The class is asked for before anything is written, so an object that refuses leaves the stream
  // untouched. The order of the writes (header, class, the marshaler's own data) is the order in
  // which ReadHeader, ReadUnmarshaler and the marshaler read them back. The reference on the
  // object stays with the caller.
  CLSID clsid;
  HRESULT hr = marshaler->GetUnmarshalClass(riid, object, context, contextData, flags, &clsid);
  if (SUCCEEDED(hr)) hr = WriteValue(stream, Header{kSignature, Kind::Custom, riid});
  if (SUCCEEDED(hr)) hr = WriteValue(stream, clsid);
  if (SUCCEEDED(hr)) hr = marshaler->MarshalInterface(stream, riid, object, context, contextData, flags);
  return hr;
}

// True when the object's type information describes `riid` as an interface with a vtable
// of its own (a dual interface), which a dispatch-only proxy cannot stand in for.
bool IsVtableInterface(REFIID riid, IDispatch* dispatch) {
  // An object without type information answers false here, which lets IsDispatchInterface choose
  // the proxy. A type description for another guid also gives false, as does a TKIND_DISPATCH one
  // without the dual flag.
  UINT count = 0;
  ITypeInfo* info = nullptr;
  if (FAILED(dispatch->GetTypeInfoCount(&count)) || count == 0 || FAILED(dispatch->GetTypeInfo(0, 0, &info)) || !info)
    return false;
  bool vtable = false;
  TYPEATTR* attributes = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&attributes)) && attributes) {
    vtable = attributes->guid == riid &&
             (attributes->typekind == TKIND_INTERFACE || (attributes->wTypeFlags & TYPEFLAG_FDUAL) != 0);
    info->ReleaseTypeAttr(attributes);
  }
  info->Release();
  return vtable;
}

// True when another apartment should reach the interface through a dispatch proxy:
// IDispatch itself, or a dispatch interface (one the object answers with its IDispatch and
// its type information, if any, does not describe as dual).
bool IsDispatchInterface(REFIID riid, IUnknown* object) {
  if (riid == IID_IDispatch) return true;
  if (riid == IID_IUnknown) return false;
  IDispatch* dispatch = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return false;
  // The same pointer for both interfaces means that calls on riid already go through the object's
  // IDispatch vtable, which a proxy can imitate unless type information shows further methods.
  bool answer = static_cast<IUnknown*>(dispatch) == object && !IsVtableInterface(riid, dispatch);
  dispatch->Release();
  return answer;
}

// Adopts the reference on `object` (the interface riid).
HRESULT MarshalStandard(IStream* stream, REFIID riid, IUnknown* object, DWORD flags) {
  // Uses the effective apartment, so a thread that has not initialised COM can still marshal while
  // the multi-threaded apartment exists. On refusal the adopted reference must be dropped here,
  // since no entry will own it.
  ApartmentId apartment = EffectiveApartment();
  if (apartment.kind == ApartmentKind::None) {
    object->Release();
    return CO_E_NOTINITIALIZED;
  }
  MarshalEntry entry;
  entry.iid = riid;
  // Table-weak data is kept as table-strong: it holds the object until it is released.
  entry.flags = (flags & (MSHLFLAGS_TABLESTRONG | MSHLFLAGS_TABLEWEAK)) ? MSHLFLAGS_TABLESTRONG : MSHLFLAGS_NORMAL;
  if (apartment.kind == ApartmentKind::Sta) {
    // Settled now, while still on the object's own thread, because the test calls into the object.
    // Unmarshalling then needs only the stored answer.
    entry.dispatch = IsDispatchInterface(riid, object);
    entry.sta = CurrentStaChannel();
    // The stub adopts the object's reference and starts with one holder, which belongs to the
    // table entry.
    entry.stub = entry.sta->AddStub(object);
  } else {
    entry.object = object;
  }
  MarshalTable& table = MarshalTable::Instance();
  // The entry must exist before the stream is written, because its id is what the stream carries.
  // If a write fails, the entry is taken out again and its reference released.
  ULONGLONG id = table.Add(entry);
  HRESULT hr = WriteValue(stream, Header{kSignature, Kind::Standard, riid});
  if (SUCCEEDED(hr)) hr = WriteValue(stream, id);
  if (FAILED(hr))
    if (auto removed = table.Remove(id)) removed->Release();
  return hr;
}

HRESULT UnmarshalEntry(const MarshalEntry& entry, REFIID riid, void** ppv) {
  // An object marshalled outside a single-threaded apartment is handed out directly. The entry's
  // own reference is left alone in every branch, and UnmarshalStandard releases it.
  if (!entry.sta) return entry.object->QueryInterface(riid, ppv);
  ApartmentId caller = EffectiveApartment();
  // For an object of thread 100, a caller in the single-threaded apartment of thread 100 is at
  // home and gets the object itself. A caller on thread 200, or one in the multi-threaded
  // apartment, is not at home and gets a proxy when it asks for IDispatch or the marshalled
  // interface.
  bool home = caller.kind == ApartmentKind::Sta && caller.threadId == entry.sta->ThreadId();
  if (!home && entry.dispatch && (riid == IID_IDispatch || riid == entry.iid)) {
    // The proxy needs a holder of its own. For normal data the stub goes from 1 holder to 2 here
    // and back to 1 when the entry is released, leaving the proxy's.
    if (!entry.sta->RetainStub(entry.stub)) return CO_E_OBJNOTCONNECTED;
    IDispatch* proxy = DispatchProxy::Create(entry.sta, entry.stub, entry.iid);
    if (!proxy) {
      entry.sta->ReleaseStub(entry.stub);
      return E_OUTOFMEMORY;
    }
    *ppv = proxy;
    return S_OK;
  }
  return entry.sta->QueryStub(entry.stub, riid, ppv);
}

HRESULT UnmarshalStandard(IStream* stream, REFIID riid, void** ppv) {
  ULONGLONG id;
  HRESULT hr = ReadValue(stream, &id);
  if (FAILED(hr)) return hr;
  // Checked before the table is touched, so a thread without an apartment does not use up a normal
  // entry.
  if (EffectiveApartment().kind == ApartmentKind::None) return CO_E_NOTINITIALIZED;
  // A normal entry leaves the table here, so a second unmarshal of the same data finds nothing and
  // returns CO_E_OBJNOTCONNECTED.
  auto entry = MarshalTable::Instance().Use(id);
  if (!entry) return CO_E_OBJNOTCONNECTED;
  hr = UnmarshalEntry(*entry, riid, ppv);
  // Released whether or not the unmarshal succeeded, since a pointer that was handed out has its
  // own reference or stub holder.
  entry->Release();
  return hr;
}

HRESULT UnmarshalCustom(IStream* stream, REFIID riid, void** ppv) {
  IMarshal* marshaler = nullptr;
  HRESULT hr = ReadUnmarshaler(stream, &marshaler);
  if (FAILED(hr)) return hr;
  if (!marshaler) return FreeThreadedMarshaler::Unmarshal(stream, riid, ppv);
  hr = marshaler->UnmarshalInterface(stream, riid, ppv);
  marshaler->Release();
  return hr;
}

HRESULT ReleaseCustom(IStream* stream) {
  IMarshal* marshaler = nullptr;
  HRESULT hr = ReadUnmarshaler(stream, &marshaler);
  if (FAILED(hr)) return hr;
  if (!marshaler) return FreeThreadedMarshaler::ReleaseData(stream);
  hr = marshaler->ReleaseMarshalData(stream);
  marshaler->Release();
  return hr;
}

HRESULT ReleaseStandard(IStream* stream) {
  ULONGLONG id;
  HRESULT hr = ReadValue(stream, &id);
  if (FAILED(hr)) return hr;
  // Serves table-strong data and normal data that was not unmarshalled. It may run on any thread,
  // as ReleaseStub passes the last release to the object's own thread.
  auto entry = MarshalTable::Instance().Remove(id);
  if (!entry) return CO_E_OBJNOTCONNECTED;
  entry->Release();
  return S_OK;
}

}  // namespace
}  // namespace tav::com

using namespace tav::com;

HRESULT CoMarshalInterface(LPSTREAM pStm, REFIID riid, LPUNKNOWN pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                           DWORD mshlflags) {
  if (!pStm || !pUnk) return E_INVALIDARG;
  if (dwDestContext != MSHCTX_INPROC) return E_NOTIMPL;
  if (mshlflags & ~DWORD{MSHLFLAGS_TABLESTRONG | MSHLFLAGS_TABLEWEAK | MSHLFLAGS_NOPING}) return E_INVALIDARG;
  IUnknown* object = nullptr;
  HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  IMarshal* marshaler = nullptr;
  // The object's own IMarshal takes precedence over the table. DispatchProxy relies on this, since
  // its IMarshal is the free-threaded marshaler.
  if (SUCCEEDED(pUnk->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshaler)))) {
    hr = MarshalCustom(pStm, marshaler, riid, object, dwDestContext, pvDestContext, mshlflags);
    marshaler->Release();
    // MarshalCustom leaves this reference to the caller, whereas MarshalStandard adopts it and
    // must not be followed by a release.
    object->Release();
    return hr;
  }
  return MarshalStandard(pStm, riid, object, mshlflags);
}

HRESULT CoUnmarshalInterface(LPSTREAM pStm, REFIID riid, LPVOID* ppv) {
  if (!pStm || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  Header header;
  HRESULT hr = ReadHeader(pStm, &header);
  if (FAILED(hr)) return hr;
  const IID& wanted = riid == IID_NULL ? header.iid : riid;
  return header.kind == Kind::Custom ? UnmarshalCustom(pStm, wanted, ppv) : UnmarshalStandard(pStm, wanted, ppv);
}

HRESULT CoReleaseMarshalData(LPSTREAM pStm) {
  if (!pStm) return E_INVALIDARG;
  Header header;
  HRESULT hr = ReadHeader(pStm, &header);
  if (FAILED(hr)) return hr;
  return header.kind == Kind::Custom ? ReleaseCustom(pStm) : ReleaseStandard(pStm);
}

HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM* ppStm) {
  if (!ppStm) return E_INVALIDARG;
  *ppStm = nullptr;
  IStream* stream = nullptr;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (FAILED(hr)) return hr;
  hr = CoMarshalInterface(stream, riid, pUnk, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL);
  if (SUCCEEDED(hr)) {
    // Marshalling leaves the position after the data, and the receiver reads from the current
    // position.
    LARGE_INTEGER start{};
    hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
  }
  if (FAILED(hr)) {
    stream->Release();
    return hr;
  }
  *ppStm = stream;
  return S_OK;
}

HRESULT CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID* ppv) {
  if (!pStm || !ppv) return E_INVALIDARG;
  HRESULT hr = CoUnmarshalInterface(pStm, iid, ppv);
  // Once the arguments are accepted the stream is given up even if unmarshalling fails, so the
  // caller must not release it again.
  pStm->Release();
  return hr;
}

HRESULT CoDisconnectObject(LPUNKNOWN pUnk, DWORD) { return pUnk ? S_OK : E_INVALIDARG; }
