// One SANE device: its name and description, its handle (opened on first need and kept
// until scanning ends), what it offers, the session that holds it reserved, and the frame
// started ahead in feeder mode.
#pragma once

#include <sane/sane.h>

#include <string>

#include "DeviceCapabilities.h"
#include "QuenbaseErrors.h"
#include "ScannerNode.h"
#include "ScannerValues.h"

struct Pix;

namespace quenbase::scanning {

class ScannerDevice {
 public:
  ScannerDevice(const SANE_Device& device, SANE_Int saneVersion);
  ~ScannerDevice();
  ScannerDevice(const ScannerDevice&) = delete;
  ScannerDevice& operator=(const ScannerDevice&) = delete;

  const std::string& Name() const { return m_name; }
  std::string Version() const;

  // Opens the device when it is not open and reads its options.
  RECERR Open();
  const DeviceCapabilities& Capabilities() const { return m_caps; }
  // The device's node in the setting store, defined when it was first opened.
  const ScannerNode& Node() const { return m_node; }

  // The reserving session, -1 when free.
  int Holder() const { return m_holder; }
  void SetHolder(int session) { m_holder = session; }

  // Sets the device's options from values; only options whose value differs are set, so a
  // feeder keeps its place.
  RECERR Apply(const ScannerValues& values);

  // Whether the next scan comes from the feeder, and whether a sheet (or the back of the
  // last one) waits there.
  bool FeederMode() const { return m_feeder; }
  int FeederStatus() const;

  // Progress of a page: the callback's answer, 0 to go on.
  using Progress = int (*)(int percent, void* context);
  // Scans one page into a new image (1, 8 or 32 bits per pixel, resolution set). In
  // feeder mode the next sheet is started at once, so FeederStatus tells whether it came.
  RECERR ScanPage(Progress progress, void* context, Pix** page);

  // Cancels what the device does (a frame started ahead included).
  void Cancel();
  // The feeder holds paper again: a feeder found empty stays empty until the source
  // changes or paper is loaded.
  void Refill();

 private:
  RECERR ReadCapabilities();
  KRECSCANSIZE GeometryMaximum() const;
  RECERR Start();
  RECERR ReadFrame(Progress progress, void* context, Pix** page);
  void LookAhead();
  // sane_start, remembering how many threads the process had before it.
  SANE_Status StartFrame();
  // SANE's reader thread of a frame is cancelled asynchronously when the frame ends or is
  // cancelled; one cancelled inside the allocator (as it starts or as it ends) leaves the
  // allocator's lock held and a later scan hangs. So a frame is cancelled only once bytes
  // have come (the reader has started), and once the whole frame is in, this waits (at
  // most 100 ms) until the process has no more threads than before the frame started.
  void AwaitReaderEnd() const;

  std::string m_name;
  std::string m_vendor;
  std::string m_model;
  std::string m_type;
  SANE_Int m_saneVersion = 0;
  SANE_Handle m_handle = nullptr;
  DeviceCapabilities m_caps;
  ScannerNode m_node;
  int m_holder = -1;
  int m_resolution = 0;  // applied
  bool m_feeder = false;
  bool m_duplex = false;        // the feeder scans both sides
  bool m_backNext = false;      // the next frame of a two-sided feeder is a back
  bool m_started = false;       // a frame was started ahead
  bool m_feederEmpty = false;   // the last start found no sheet
  size_t m_threadsAtStart = 0;  // the process's threads before the frame started
};

}  // namespace quenbase::scanning
