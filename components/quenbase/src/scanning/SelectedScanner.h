// The frame of the functions that act on a session's selected scanner: the layer's lock,
// the selected device opened, its settings for the session, and those settings stored
// again when the function succeeded.
#pragma once

#include <mutex>

#include "ScanningLayer.h"

namespace quenbase::scanning {

// f(ScannerDevice&, ScannerValues&) -> RECERR; the values it leaves are kept on success.
template <class F>
RECERR OnSelected(int session, F&& f, bool store = true) {
  ScanningLayer& layer = ScanningLayer::Instance();
  std::lock_guard guard(layer.Mutex());
  ScannerDevice* device = nullptr;
  RECERR rc = layer.Selected(session, &device);
  if (rc < 0) return rc;
  ScannerValues values;
  rc = device->Node().Read(session, values);
  if (rc < 0) return rc;
  rc = f(*device, values);
  if (rc >= 0 && store) {
    const RECERR written = device->Node().Write(session, values);
    if (written < 0) return written;
  }
  return rc;
}

// A getter of one value: null out is refused.
template <class T, class F>
RECERR GetSelected(int session, T* out, F&& f) {
  if (!out) return API_PARAMETER_ERR;
  return OnSelected(
      session,
      [&](ScannerDevice& d, ScannerValues& v) {
        *out = f(d, v);
        return REC_OK;
      },
      false);
}

}  // namespace quenbase::scanning
