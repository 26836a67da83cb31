// The scanning functions: start and end, listing, selection, reservation, state, the
// wizard stand-ins, error mode and the progress callback.
#include <cstring>
#include <string>

#include "EngineState.h"
#include "QuenbaseScanning.h"
#include "ScanCodes.h"
#include "ScanningLayer.h"
#include "SelectedScanner.h"
#include "platform.h"

using namespace quenbase;
using namespace quenbase::scanning;

namespace {

// Takes the scanning layer's one mutex. A lock_guard can be neither copied nor moved, so the
// result is built straight in the caller's variable and the lock lasts as long as that variable.
// Keep it in a named variable, or the lock ends with the statement. The mutex is not recursive,
// which is why Select and SelectDefault take no lock of their own.
std::lock_guard<std::mutex> Locked() { return std::lock_guard(ScanningLayer::Instance().Mutex()); }

// Under the lock.
RECERR Select(int session, const char* name) {
  ScanningLayer& layer = ScanningLayer::Instance();
  // An empty name skips both checks, so a selection can be cleared even before the layer has
  // started.
  if (*name && !layer.Started()) return RSD_NOTINIT_ERR;
  if (*name && !layer.Find(name)) return RSD_NOTFOUND_ERR;
  layer.Session(session).selected = name;
  return REC_OK;
}

// Runs under the caller's lock, like Select. The emptiness test has to come before front(), which
// is undefined on an empty list.
RECERR SelectDefault(int session) {
  ScanningLayer& layer = ScanningLayer::Instance();
  if (!layer.Started()) return RSD_NOTINIT_ERR;
  if (layer.Devices().empty()) return RSD_NOTFOUND_ERR;
  layer.Session(session).selected = layer.Devices().front()->Name();
  return REC_OK;
}

}  // namespace

RECERR kRecScanInitW(HWND /*window*/, int /*reserved*/, int location, LPCWSTR /*company*/) {
  // The engine is checked before the lock is taken; anything but REC_OK, a warning included, ends
  // the call with that code.
  const RECERR started = EngineState::Instance().CheckStarted();
  if (started != REC_OK) return started;
  auto guard = Locked();
  return ScanningLayer::Instance().Start(location);
}

RECERR kRecScanQuit() {
  auto guard = Locked();
  return ScanningLayer::Instance().Stop();
}

RECERR kRecGetScannersA(int reserved, int* count, char** names) {
  if (!count) return API_PARAMETER_ERR;
  *count = 0;
  if (names) *names = nullptr;
  // The outputs are reset before this check, so a later failure leaves a count of 0 and a null
  // list.
  if (reserved != 0) return API_PARAMETER_ERR;
  auto guard = Locked();
  const ScanningLayer& layer = ScanningLayer::Instance();
  if (!layer.Started()) return RSD_NOTINIT_ERR;
  const auto& devices = layer.Devices();
  if (names) {
    // The names go into one block, each with its own NUL, and one more NUL ends the list. "a:0"
    // and "bc" need 1 + 4 + 3 = 8 bytes; without devices the block is a single NUL.
    size_t total = 1;
    for (const auto& d : devices) total += d->Name().size() + 1;
    char* block = new (std::nothrow) char[total];
    if (!block) return API_PARAMETER_ERR;
    char* at = block;
    for (const auto& d : devices) {
      std::memcpy(at, d->Name().c_str(), d->Name().size() + 1);
      at += d->Name().size() + 1;
    }
    *at = '\0';
    *names = block;
  }
  *count = static_cast<int>(devices.size());
  return REC_OK;
}

RECERR kRecDeleteScannerNamesA(char* names) {
  // Has to match the new char[] in kRecGetScannersA. Null is allowed, as delete[] does nothing
  // with it.
  delete[] names;
  return REC_OK;
}

// Returns the length of the node name without its NUL, so a caller can ask with a null buffer
// first and then pass at least one byte more.
RECERR kRecCreateScannerSettingName(LPCSTR name, LPSTR buffer, int size) {
  if (!name) return API_PARAMETER_ERR;
  const std::string node = ScannerNode::NameFor(name);
  const RECERR length = static_cast<RECERR>(node.size());
  if (!buffer) return length;
  if (size <= 0) return API_PARAMETER_ERR;
  // A name of 10 characters needs a size of 11; a size of 10 gives an empty string and
  // API_BUFFERSIZE_ERR.
  if (static_cast<size_t>(size) <= node.size()) {
    buffer[0] = '\0';
    return API_BUFFERSIZE_ERR;
  }
  std::memcpy(buffer, node.c_str(), node.size() + 1);
  return length;
}

RECERR kRecGetScannerSelectedA(int session, LPCSTR* name) {
  if (!name) return API_PARAMETER_ERR;
  // A copy of the calling thread's own: valid until its next call, whatever other
  // threads select meanwhile.
  thread_local std::string selected;
  auto guard = Locked();
  // There is one string for each thread, not for each session: asking for another session replaces
  // the text returned before.
  selected = ScanningLayer::Instance().Session(session).selected;
  *name = selected.c_str();
  return REC_OK;
}

RECERR kRecSetScannerSelectedA(int session, LPCSTR name, int reserved) {
  if (reserved != 0) return API_PARAMETER_ERR;
  auto guard = Locked();
  return Select(session, name ? name : "");
}

RECERR kRecSetScannerSelectedW(int session, LPCWSTR name, int reserved) {
  if (reserved != 0) return API_PARAMETER_ERR;
  // Null selects the first device here, whereas in kRecSetScannerSelectedA it clears the
  // selection.
  if (!name) {
    auto guard = Locked();
    return SelectDefault(session);
  }
  const std::string narrow = tav::ToUtf8(name);
  auto guard = Locked();
  return Select(session, narrow.c_str());
}

RECERR kRecSetScannerUnselected(int session) {
  auto guard = Locked();
  ScanningLayer::Instance().Session(session).selected.clear();
  return REC_OK;
}

RECERR kRecScannerWizardA(HWND /*window*/, LPCSTR /*applicationName*/) {
  auto guard = Locked();
  ScanningLayer& layer = ScanningLayer::Instance();
  RECERR rc = layer.Refresh();
  if (rc < 0) return rc;
  // Only session 0 is looked after. A selection that still exists is kept, and without devices the
  // old name stays and the code from Refresh is returned.
  if (!layer.Find(layer.Session(0).selected) && !layer.Devices().empty()) rc = SelectDefault(0);
  return rc;
}

RECERR kRecScannerWizardByNameA(HWND /*window*/, LPCSTR name, int /*reserved*/, int /*flags*/) {
  auto guard = Locked();
  ScanningLayer& layer = ScanningLayer::Instance();
  if (!layer.Started()) return RSD_NOTINIT_ERR;
  // Only tells whether the scanner exists; the selection does not change.
  return name && layer.Find(name) ? REC_OK : RSD_NOTFOUND_ERR;
}

RECERR kRecReserveScanner(int session) {
  return OnSelected(
      session,
      [session](ScannerDevice& d, ScannerValues&) {
        // A negative holder means that the scanner is free. The session that holds it may reserve
        // it again.
        if (d.Holder() >= 0 && d.Holder() != session) return RSD_BUSY_ERR;
        d.SetHolder(session);
        return REC_OK;
      },
      false);
}

RECERR kRecReleaseScanner(int session) {
  return OnSelected(
      session,
      [session](ScannerDevice& d, ScannerValues&) {
        // Releasing a scanner the session does not hold succeeds without effect, so another
        // session's reservation stays intact.
        if (d.Holder() != session) return REC_OK;
        // A sheet started ahead is read out before the scanner becomes free for other sessions.
        d.Cancel();
        d.SetHolder(-1);
        return REC_OK;
      },
      false);
}

RECERR kRecCheckScannerReady(int session) {
  // Busy is also the answer for the session that holds the scanner itself.
  return OnSelected(
      session, [](ScannerDevice& d, ScannerValues&) { return d.Holder() >= 0 ? RSD_BUSY_ERR : REC_OK; }, false);
}

RECERR kRecGetScannerVersionA(int session, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return API_PARAMETER_ERR;
  // Emptied first, so that a failed lookup leaves a valid empty string.
  buffer[0] = '\0';
  return OnSelected(
      session,
      [buffer, size](ScannerDevice& d, ScannerValues&) {
        const std::string version = d.Version();
        if (version.size() >= static_cast<size_t>(size)) return API_BUFFERSIZE_ERR;
        std::memcpy(buffer, version.c_str(), version.size() + 1);
        return REC_OK;
      },
      false);
}

RECERR kRecSetScanDefaults(int session) {
  return OnSelected(
      session, [session](ScannerDevice& d, ScannerValues&) { return d.Node().Reset(session); }, false);
}

RECERR kRecSetScanErrorMode(int session, int mode) {
  if (mode < 0 || mode > 1) return API_PARAMETER_ERR;
  auto guard = Locked();
  ScanningLayer::Instance().Session(session).errorMode = mode;
  return REC_OK;
}

RECERR kRecSetScanParamsBySettings(int session) {
  return OnSelected(
      session,
      [session](ScannerDevice& d, ScannerValues& v) {
        // An unreserved scanner is accepted; only a reservation by another session blocks the
        // call.
        if (d.Holder() >= 0 && d.Holder() != session) return RSD_BUSY_ERR;
        return d.Apply(v);
      },
      false);
}

RECERR kRecResetScanner(int session) {
  return OnSelected(
      session,
      [session](ScannerDevice& d, ScannerValues&) {
        if (d.Holder() >= 0 && d.Holder() != session) return RSD_BUSY_ERR;
        d.Cancel();
        // Cancel leaves the feeder's empty mark alone, so it is cleared here to let the next scan
        // try the feeder again.
        d.Refill();
        return REC_OK;
      },
      false);
}

RECERR kRecSetCBProgMon(int session, KRECPROGRESSCALLBACK callback, void* context) {
  auto guard = Locked();
  ScanSession& s = ScanningLayer::Instance().Session(session);
  s.callback = callback;
  // Without a callback the context is dropped too, so no stale pointer stays in the session.
  s.context = callback ? context : nullptr;
  return REC_OK;
}
