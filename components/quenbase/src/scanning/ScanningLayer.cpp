// The engine's scanning state.
#include "ScanningLayer.h"

#include <leptonica/allheaders.h>

#include <algorithm>

#include "EngineHandles.h"
#include "EngineImage.h"
#include "PageProcessor.h"
#include "settings/SettingStore.h"

namespace quenbase::scanning {
namespace {

struct ProgressContext {
  KRECPROGRESSCALLBACK callback;
  void* context;
};

int ForwardProgress(int percent, void* context) {
  const auto* forward = static_cast<const ProgressContext*>(context);
  const KRECPROGRESS progress{0, percent};
  return forward->callback(&progress, forward->context);
}

}  // namespace

ScanningLayer& ScanningLayer::Instance() {
  static ScanningLayer layer;
  return layer;
}

ScanningLayer::~ScanningLayer() { Stop(); }

RECERR ScanningLayer::Start(int location) {
  if (location < 0 || location > 2) return API_PARAMETER_ERR;
  if (m_started) return REC_OK;
  if (sane_init(&m_saneVersion, nullptr) != SANE_STATUS_GOOD) return RSD_IO_ERR;
  m_started = true;
  m_location = location;
  return Refresh();
}

RECERR ScanningLayer::Stop() {
  if (!m_started) return REC_OK;
  for (const auto& device : m_devices)
    if (device->Holder() >= 0) return RSD_BUSY_ERR;
  m_devices.clear();  // closes the open devices
  m_sessions.clear();
  sane_exit();
  m_started = false;
  return REC_OK;
}

RECERR ScanningLayer::Refresh() {
  if (!m_started) return RSD_NOTINIT_ERR;
  const SANE_Device** list = nullptr;
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) list = nullptr;
  std::vector<std::unique_ptr<ScannerDevice>> devices;
  for (const SANE_Device** d = list; d && *d; ++d) {
    if (!(*d)->name) continue;
    auto kept = std::find_if(m_devices.begin(), m_devices.end(),
                             [d](const std::unique_ptr<ScannerDevice>& x) { return x && x->Name() == (*d)->name; });
    if (kept != m_devices.end()) {
      devices.push_back(std::move(*kept));
      continue;
    }
    devices.push_back(std::make_unique<ScannerDevice>(**d, m_saneVersion));
    devices.back()->Open();  // a failure leaves the device without a node
  }
  // A device no longer listed stays while a session holds it.
  for (std::unique_ptr<ScannerDevice>& gone : m_devices)
    if (gone && gone->Holder() >= 0) devices.push_back(std::move(gone));
  m_devices = std::move(devices);
  return REC_OK;
}

ScanSession& ScanningLayer::Session(int session) {
  auto found = m_sessions.find(session);
  if (found != m_sessions.end()) return found->second;
  const SettingStore& store = SettingStore::Instance();
  std::erase_if(m_sessions, [&store](const auto& entry) { return store.CheckSession(entry.first) != REC_OK; });
  return m_sessions[session];
}

ScannerDevice* ScanningLayer::Find(const std::string& name) const {
  for (const auto& d : m_devices)
    if (d->Name() == name) return d.get();
  return nullptr;
}

RECERR ScanningLayer::Selected(int session, ScannerDevice** device) {
  *device = nullptr;
  if (!m_started) return RSD_NOTINIT_ERR;
  auto found = m_sessions.find(session);
  ScannerDevice* d = found == m_sessions.end() ? nullptr : Find(found->second.selected);
  if (!d) return RSD_NOTFOUND_ERR;
  const RECERR rc = d->Open();
  if (rc < 0) return rc;
  *device = d;
  return REC_OK;
}

RECERR ScanningLayer::ScanPage(int session, Pix** page) {
  *page = nullptr;
  ScannerDevice* device = nullptr;
  ScannerValues values;
  ProgressContext progress{};
  bool held = false;
  {
    std::lock_guard guard(m_lock);
    RECERR rc = Selected(session, &device);
    if (rc < 0) return rc;
    if (device->Holder() >= 0 && device->Holder() != session) return RSD_BUSY_ERR;
    rc = device->Node().Read(session, values);
    if (rc < 0) return rc;
    held = device->Holder() == session;
    device->SetHolder(session);  // for this page at least
    const ScanSession& s = Session(session);
    progress = {s.callback, s.context};
  }
  Pix* scanned = nullptr;
  RECERR rc = device->ScanPage(progress.callback ? &ForwardProgress : nullptr, &progress, &scanned);
  if (rc >= 0) {
    scanned = PageProcessor::Process(scanned, values, device->Capabilities());
    if (!scanned) rc = RSD_IO_ERR;
  } else if (scanned) {
    pixDestroy(&scanned);
  }
  std::lock_guard guard(m_lock);
  if (!held) {
    device->Cancel();  // nobody takes a sheet started ahead
    device->SetHolder(-1);
  }
  *page = scanned;
  return rc;
}

RECERR ScanningLayer::ScanImage(int session, int page, HIMG* image) {
  *image = nullptr;
  if (page != 0) return API_PARAMETER_ERR;
  Pix* scanned = nullptr;
  const RECERR rc = Instance().ScanPage(session, &scanned);
  if (rc < 0) return rc;
  return EngineHandles::AddImage(std::make_shared<EngineImage>(PixPtr(scanned)), image);
}

}  // namespace quenbase::scanning
