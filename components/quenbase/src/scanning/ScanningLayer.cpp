// The engine's scanning state.
#include "ScanningLayer.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "EngineHandles.h"
#include "EngineImage.h"
#include "PageProcessor.h"
#include "languages/EngineFolders.h"
#include "settings/SettingFileStorage.h"
#include "settings/SettingStore.h"

namespace quenbase::scanning {
namespace {

// Runs scanning for the engine: it starts SANE, keeps the devices and the sessions' selected
// scanners, and brings pages in as engine images. Start lists the devices before it loads the
// saved configuration, and Stop saves before Shutdown clears the lists. A page goes from ScanImage
// to ScanPage, which finds the session's device, reads its values, scans and hands the result to
// PageProcessor. The lock covers the choice and release of the device but not the scan itself,
// during which the holder mark reserves it.
struct ProgressContext {
  KRECPROGRESSCALLBACK callback;
  void* context;
};

int ForwardProgress(int percent, void* context) {
  const auto* forward = static_cast<const ProgressContext*>(context);
  const KRECPROGRESS progress{0, percent};
  return forward->callback(&progress, forward->context);
}

// The configuration files: the "Scanners" subtree of collection 0 as a setting file, and
// the name of collection 0's selected scanner.
constexpr const char* kSettingsFile = "scanners.sts";
constexpr const char* kSelectionFile = "selected";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}


}  // namespace

ScanningLayer& ScanningLayer::Instance() {
  static ScanningLayer layer;
  return layer;
}

// At the process's end the setting store may be gone: nothing is saved.
ScanningLayer::~ScanningLayer() { Shutdown(); }

RECERR ScanningLayer::Start(int location) {
  if (location < 0 || location > 2) return API_PARAMETER_ERR;
  // A second call while scanning is started succeeds without changing anything, so its location is
  // ignored.
  if (m_started) return REC_OK;
  if (sane_init(&m_saneVersion, nullptr) != SANE_STATUS_GOOD) return RSD_IO_ERR;
  // Set before Refresh, which answers RSD_NOTINIT_ERR while this is false.
  m_started = true;
  m_location = location;
  const RECERR rc = Refresh();
  // Needs the device list: a remembered scanner is selected only when Find sees it, and Refresh
  // has opened the new devices, which defines their nodes, before the file is loaded.
  if (rc == REC_OK) LoadConfiguration();
  return rc;
}

RECERR ScanningLayer::Stop() {
  if (!m_started) return REC_OK;
  for (const auto& device : m_devices)
    if (device->Holder() >= 0) return RSD_BUSY_ERR;
  // Has to come before Shutdown, which clears the sessions the selection is read from.
  SaveConfiguration();
  Shutdown();
  return REC_OK;
}

void ScanningLayer::Shutdown() {
  if (!m_started) return;
  m_devices.clear();  // closes the open devices
  m_sessions.clear();
  sane_exit();
  m_started = false;
}

std::string ScanningLayer::ConfigFolder(int location) {
  if (location == 0) {
    std::string base = Variable("XDG_CONFIG_HOME");
    if (base.empty() && !Variable("HOME").empty()) base = Variable("HOME") + "/.config";
    return base.empty() ? "" : base + "/tavrelix/scanners/";
  }
  if (location == 1) {
    std::string base = Variable("XDG_CONFIG_DIRS");
    // Only the first folder of the list counts: "/etc/xdg:/opt/xdg" gives "/etc/xdg/tavrelix/".
    // Without a colon, find returns npos and substr keeps the whole text.
    base = base.substr(0, base.find(':'));
    return (base.empty() ? std::string("/etc") : base) + "/tavrelix/";
  }
  const std::string data = DataFolder();
  return data.empty() ? "" : data + "scanners/";
}

// A missing or unreadable file leaves the defaults; a remembered scanner no longer listed
// is not selected.
void ScanningLayer::LoadConfiguration() {
  const std::string folder = ConfigFolder(m_location);
  if (folder.empty()) return;
  SettingStore::Instance().Load(0, folder + kSettingsFile);
  std::string name;
  if (!SettingFileStorage::Read(folder + kSelectionFile, name)) return;
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  if (Find(name)) Session(0).selected = name;
}

// Best effort: scanning ends all the same when the folder cannot be written.
void ScanningLayer::SaveConfiguration() {
  const std::string folder = ConfigFolder(m_location);
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  SettingStore& store = SettingStore::Instance();
  HSETTING scanners = 0;
  if (store.GetHandle(0, "Scanners", &scanners) == REC_OK)
    store.Save(0, scanners, folder + kSettingsFile, false, false);
  auto found = m_sessions.find(0);
  SettingFileStorage::Replace(folder + kSelectionFile, found == m_sessions.end() ? "" : found->second.selected + "\n");
}

RECERR ScanningLayer::Refresh() {
  if (!m_started) return RSD_NOTINIT_ERR;
  const SANE_Device** list = nullptr;
  // A failed listing counts as an empty one, so Refresh still succeeds and only held devices
  // remain.
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) list = nullptr;
  std::vector<std::unique_ptr<ScannerDevice>> devices;
  for (const SANE_Device** d = list; d && *d; ++d) {
    if (!(*d)->name) continue;
    auto kept = std::find_if(m_devices.begin(), m_devices.end(),
                             [d](const std::unique_ptr<ScannerDevice>& x) { return x && x->Name() == (*d)->name; });
    // Keeping the object keeps its open handle, holder and applied options. The move leaves a null
    // in m_devices, which is why the search above and the loop below test the pointer first.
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
  // Entries of sessions the store no longer accepts are dropped before a new one is added, so
  // closed sessions don't pile up in the map.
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
  // Looked up with find, not Session(), so that asking doesn't add an entry for a session that has
  // selected nothing.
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
    // Remembered before the holder is overwritten: a session that had reserved the device keeps it
    // after this page, while one that had not gives it up again.
    held = device->Holder() == session;
    device->SetHolder(session);  // for this page at least
    const ScanSession& s = Session(session);
    progress = {s.callback, s.context};
  }
  Pix* scanned = nullptr;
  // Runs without the lock. The holder set above makes other sessions get RSD_BUSY_ERR here and
  // keeps the device in the list through a Refresh.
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
  // On failure the caller gets a null page: pixDestroy clears the pointer it is given, and a null
  // from Process is what sets RSD_IO_ERR.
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
