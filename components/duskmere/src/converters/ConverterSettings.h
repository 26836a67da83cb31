// The converters' side of the engine's setting store: every converter is a subtree below
// "Converters", every property a setting (or a group of them) of that subtree, and values
// live per settings collection (session). Handles are the store's; a handle of a deleted
// node answers the store's error, never another node.
#pragma once

#include <string>
#include <vector>

#include "CVVar.h"
#include "QuenbaseSettings.h"

namespace duskmere::converters {

class ConverterSettings {
 public:
  // The store's result as a result code (its failures are result codes already).
  static HRESULT Result(RECERR rc) { return rc < 0 ? static_cast<HRESULT>(rc) : S_OK; }

  // The node of that full name, or the store's failure.
  static HRESULT Find(const std::string& name, HSETTING* node);
  static HRESULT Find(HSETTING parent, const std::string& name, HSETTING* node);
  static std::string FullName(HSETTING node);  // empty when the node is gone
  // The property kind (DMPropertyKind) of a node, 0 when the store's type has none.
  static HRESULT Kind(HSETTING node, LONG* kind);
  static bool HasFlag(HSETTING node, int flag);
  // The children that are properties (not the manager's own hidden settings), in order.
  static HRESULT Properties(HSETTING node, std::vector<HSETTING>& children);
  // Every node of the subtree that carries a value, parents first.
  static HRESULT Settings(HSETTING node, std::vector<HSETTING>& settings);

  // The value of a node of kind in a session, into value (a group leaves it empty).
  static HRESULT Read(LONG sid, HSETTING node, LONG kind, DM::ICVVar* value);
  // Stores value (of a type that fits kind) in a session.
  static HRESULT Write(LONG sid, HSETTING node, LONG kind, DM::ICVVar* value);

  // The enumerated values of a node: their names and numbers, in order.
  struct EnumEntry {
    std::string name;
    int32_t value;
  };
  static HRESULT EnumEntries(HSETTING node, std::vector<EnumEntry>& entries);
  // The entry whose plain name (ASCII case ignored) or display name is name; DISP_E_BADINDEX
  // when none.
  static HRESULT FindEnumEntry(HSETTING node, const std::string& name, size_t* index, int* value);

  // Reads a setting file into a session, keeping only the values below node: the file is
  // read into a copy of the session, whose values of the subtree are then copied back.
  // A file that does not load changes nothing.
  static HRESULT LoadSubtree(LONG sid, HSETTING node, const OLECHAR* file);

  static HRESULT GetInt(LONG sid, const std::string& name, int* value);
  static HRESULT GetWide(LONG sid, const std::string& name, std::u16string& value);
  static HRESULT SetWide(LONG sid, const std::string& name, const std::u16string& value);
  static std::string DefaultText(const std::string& name);  // empty when none
};

}  // namespace duskmere::converters
