// The setting tree: every node's definition, reached by handle or by name. Handles are
// positions in one table offset by a base that moves past the old table at each reset, so
// a handle is never reused while the process runs; deleted nodes stay in the table, marked.
// Not locked: the store guards it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SettingDefinition.h"

namespace quenbase {

class SettingTree {
 public:
  SettingTree() { Reset(); }

  // An empty tree holding only the root.
  void Reset();

  HSETTING Root() const { return m_base; }
  // Null for a handle that names no live node.
  const SettingDefinition* Find(HSETTING handle) const;
  SettingDefinition* Find(HSETTING handle);

  // The node name names below parent (0: the root; "": parent itself).
  RECERR Lookup(HSETTING parent, std::string_view name, HSETTING* found) const;

  // Makes the node name below parent with the definition given (its name and parent are
  // set here); missing group nodes on the way get groupFlags.
  RECERR Create(HSETTING parent, std::string_view name, SettingDefinition definition, int groupFlags,
                HSETTING* made);

  std::string FullName(HSETTING handle) const;

  // The node and every live node below it, parents before children.
  void Subtree(HSETTING handle, std::vector<HSETTING>& nodes) const;

  // Marks the nodes deleted and unlinks the first of them from its parent.
  void Remove(const std::vector<HSETTING>& nodes);

  // Every component is one byte or more and holds none of . = ; # " or a control byte.
  static bool ValidName(std::string_view name);

 private:
  HSETTING Child(const SettingDefinition& parent, std::string_view component) const;

  HSETTING m_base = 1;
  std::vector<SettingDefinition> m_nodes;
};

}  // namespace quenbase
