// A scanner's node in the setting store ("Scanners.test_0") and its settings, one per
// value of ScannerValues: the values of every collection live there, so collections copy,
// save, load and reset them as they do every other setting.
#pragma once

#include <string>

#include "QuenbaseSettings.h"
#include "ScannerValues.h"

namespace quenbase::scanning {

class ScannerNode {
 public:
  // "Scanners." and the device name with every character outside [A-Za-z0-9_] as '_'.
  static std::string NameFor(const std::string& device);

  // Finds the node named name, or makes it with the device's defaults.
  RECERR Define(const std::string& name, const ScannerValues& defaults);
  bool Defined() const { return m_node != 0; }
  HSETTING Handle() const { return m_node; }

  RECERR Read(int session, ScannerValues& values) const;
  RECERR Write(int session, const ScannerValues& values) const;
  // Every value of the session back at the device's defaults.
  RECERR Reset(int session) const;

 private:
  enum Field { kSource, kResolution, kColourMode, kBrightness, kContrast, kOrientation, kDropout, kDuplex,
               kStartMode, kPaperSize, kArea, kFields };
  static const char* const kNames[kFields];

  HSETTING m_node = 0;
  HSETTING m_fields[kFields] = {};
};

}  // namespace quenbase::scanning
