// The converters there are: the catalogue's, then the copies found below "Converters.User"
// in the setting store (so copies loaded from a setting file are listed too). Copies are
// made and removed under one process-wide lock, so a name is taken once.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ConverterNode.h"

namespace duskmere::converters {

class ConverterDirectory {
 public:
  static constexpr std::string_view kParent = "Parent";      // a copy's source
  static constexpr std::string_view kOriginal = "Original";  // the catalogue converter behind a copy

  // The converter of that name (ASCII case ignored); DISP_E_BADINDEX when none.
  static HRESULT Find(std::string_view name, DM::IP<DM::IDMConverter>* converter);
  static std::optional<ConverterIdentity> Identify(std::string_view name);
  // Every converter, in order.
  static HRESULT List(std::vector<DM::IP<IUnknown>>& converters);
  // A copy of source named "Converters.User.<name>".
  static HRESULT Clone(const ConverterIdentity& source, std::u16string_view name, DM::IP<DM::IDMConverter>* copy);
  // Removes a copy; E_ACCESSDENIED for a catalogue converter.
  static HRESULT Remove(std::string_view name);

 private:
  static std::vector<ConverterIdentity> Copies();
  static std::optional<ConverterIdentity> CopyAt(HSETTING node);
  static HRESULT MakeCopySettings(const ConverterIdentity& source, const std::string& name);
};

}  // namespace duskmere::converters
