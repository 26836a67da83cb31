// The engine's scanning state, process-wide and under one lock: whether SANE is started,
// its devices, each settings collection's selection, error mode and progress callback,
// and the scanner settings of each collection. Collection 0's scanner settings and
// selection are remembered between runs in the configuration folder of the location
// scanning was started with.
#pragma once

#include <sane/sane.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Quenbase.h"
#include "ScannerDevice.h"
#include "ScannerValues.h"

namespace quenbase::scanning {

struct ScanSession {
  std::string selected;  // "" when none is selected
  int errorMode = 0;
  KRECPROGRESSCALLBACK callback = nullptr;
  void* context = nullptr;
};

class ScanningLayer {
 public:
  static ScanningLayer& Instance();

  std::mutex& Mutex() { return m_lock; }

  // The members below are called with Mutex() held.
  // Starts SANE, lists the devices and loads the location's configuration.
  RECERR Start(int location);
  // RSD_BUSY_ERR, changing nothing, while a session holds a device (a scan may be
  // reading from it); else the configuration is saved, every device closed and SANE shut
  // down.
  RECERR Stop();
  bool Started() const { return m_started; }
  // Lists the devices again; devices still listed keep their state. Each new device is
  // opened and its setting node defined; a device that cannot be opened is listed without
  // a node.
  RECERR Refresh();
  const std::vector<std::unique_ptr<ScannerDevice>>& Devices() const { return m_devices; }
  ScannerDevice* Find(const std::string& name) const;
  // The session's scanning state, made on first use; the state of collections deleted
  // meanwhile goes then.
  ScanSession& Session(int session);

  // The session's selected device, opened: RSD_NOTINIT_ERR before Start, RSD_NOTFOUND_ERR
  // when nothing (or a device no longer listed) is selected.
  RECERR Selected(int session, ScannerDevice** device);


  // Scans one page from the session's scanner with the session's settings and progress
  // callback. Takes the lock itself and leaves it while the device reads.
  RECERR ScanPage(int session, Pix** page);
  // kRecLoadImg from the scanner: page 0 scanned into a new engine image.
  static RECERR ScanImage(int session, int page, HIMG* image);

 private:
  ScanningLayer() = default;
  ~ScanningLayer();

  // The folder of a location's configuration, ending in '/': 0 the user's
  // ($XDG_CONFIG_HOME, else ~/.config, then tavrelix/scanners), 1 all users' (the first
  // folder of $XDG_CONFIG_DIRS, else /etc, then tavrelix), 2 the engine's data folder's
  // scanners. Empty when there is none.
  static std::string ConfigFolder(int location);
  void LoadConfiguration();
  void SaveConfiguration();
  void Shutdown();

  std::mutex m_lock;
  bool m_started = false;
  int m_location = 0;
  SANE_Int m_saneVersion = 0;
  std::vector<std::unique_ptr<ScannerDevice>> m_devices;
  std::map<int, ScanSession> m_sessions;
};

}  // namespace quenbase::scanning
