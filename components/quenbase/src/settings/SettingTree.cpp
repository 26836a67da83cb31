// The setting tree.
#include "SettingTree.h"

#include <algorithm>

namespace quenbase {
namespace {

// Folds only ASCII letters, so "Page" matches "PAGE", while the bytes of a UTF-8 letter outside
// ASCII must match exactly. The locale plays no part.
bool SameComponent(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The next component of name from at; at moves past it and its point.
std::string_view NextComponent(std::string_view name, size_t& at) {
  // For "a.b" the first call gives "a" and moves at to 2, the second gives "b" and moves at to 3,
  // the size. For "a." at reaches the size right after "a", so a caller must look for a trailing
  // point itself.
  const size_t point = name.find('.', at);
  const size_t end = point == std::string_view::npos ? name.size() : point;
  std::string_view component = name.substr(at, end - at);
  at = point == std::string_view::npos ? name.size() : point + 1;
  return component;
}

}  // namespace

void SettingTree::Reset() {
  // Five nodes at base 1 move the base to 6, so the old handles 1 to 5 fall below it and Find
  // refuses them. The constructor's call adds nothing and leaves the root at 1, which keeps 0 free
  // to mean no node.
  m_base += m_nodes.size();
  m_nodes.clear();
  m_nodes.emplace_back();  // the root
}

const SettingDefinition* SettingTree::Find(HSETTING handle) const {
  if (handle < m_base || handle - m_base >= m_nodes.size()) return nullptr;
  const SettingDefinition& node = m_nodes[handle - m_base];
  return node.deleted ? nullptr : &node;
}

SettingDefinition* SettingTree::Find(HSETTING handle) {
  return const_cast<SettingDefinition*>(static_cast<const SettingTree*>(this)->Find(handle));
}

HSETTING SettingTree::Child(const SettingDefinition& parent, std::string_view component) const {
  for (HSETTING child : parent.children)
    if (SameComponent(m_nodes[child - m_base].name, component)) return child;
  return 0;
}

RECERR SettingTree::Lookup(HSETTING parent, std::string_view name, HSETTING* found) const {
  HSETTING current = parent == 0 ? Root() : parent;
  if (!Find(current)) return API_PARAMETER_ERR;
  size_t at = 0;
  while (at < name.size()) {
    const std::string_view component = NextComponent(name, at);
    // An empty component, as in ".a" or "a..b", ends the search as not found.
    current = component.empty() ? 0 : Child(m_nodes[current - m_base], component);
    if (!current) return STSMN_NOTFOUND_ERR;
  }
  // The loop ends on "a." as it does on "a", so the trailing point is refused here.
  if (!name.empty() && name.back() == '.') return STSMN_NOTFOUND_ERR;
  *found = current;
  return REC_OK;
}

bool SettingTree::ValidName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  char previous = 0;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '=' || c == ';' || c == '#' || c == '"') return false;
    // Together with the tests of the first and last byte, this rules out empty components.
    if (c == '.' && previous == '.') return false;
    previous = c;
  }
  return true;
}

// Fails before it adds anything: STSMN_EXISTS_ERR needs the last component to exist already, and
// below a group node made in this call nothing does.
RECERR SettingTree::Create(HSETTING parent, std::string_view name, SettingDefinition definition, int groupFlags,
                           HSETTING* made) {
  HSETTING current = parent == 0 ? Root() : parent;
  if (!Find(current)) return API_PARAMETER_ERR;
  if (!ValidName(name)) return API_PARAMETER_ERR;
  size_t at = 0;
  while (true) {
    const std::string_view component = NextComponent(name, at);
    // Reliable because ValidName has refused a trailing point.
    const bool last = at >= name.size();
    HSETTING child = Child(m_nodes[current - m_base], component);
    if (last && child) return STSMN_EXISTS_ERR;
    if (!child) {
      SettingDefinition node;
      if (last) node = std::move(definition);
      else node.flags = groupFlags;
      node.name.assign(component);
      node.parent = current;
      child = m_base + m_nodes.size();
      m_nodes.push_back(std::move(node));
      // The parent is reached by its index again because push_back may have moved the table. For
      // the same reason a pointer from Find must not be kept across Create.
      m_nodes[current - m_base].children.push_back(child);
    }
    current = child;
    if (last) break;
  }
  *made = current;
  return REC_OK;
}

std::string SettingTree::FullName(HSETTING handle) const {
  std::vector<const std::string*> parts;
  // The root has parent 0 and adds no part, so the root and a dead handle both give an empty name.
  for (const SettingDefinition* node = Find(handle); node && node->parent; node = Find(node->parent))
    parts.push_back(&node->name);
  std::string name;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (!name.empty()) name += '.';
    name += **part;
  }
  return name;
}

void SettingTree::Subtree(HSETTING handle, std::vector<HSETTING>& nodes) const {
  const SettingDefinition* node = Find(handle);
  if (!node) return;
  nodes.push_back(handle);
  for (HSETTING child : node->children) Subtree(child, nodes);
}

// Expects the list as Subtree fills it, with the top node first, and handles of the current table,
// since they are used as indexes unchecked.
void SettingTree::Remove(const std::vector<HSETTING>& nodes) {
  if (nodes.empty()) return;
  SettingDefinition* top = Find(nodes.front());
  if (SettingDefinition* parent = top ? Find(top->parent) : nullptr)
    std::erase(parent->children, nodes.front());
  for (HSETTING handle : nodes) {
    SettingDefinition& node = m_nodes[handle - m_base];
    // The entry itself stays, as erasing it would shift the later nodes away from their handles.
    node.deleted = true;
    node.children.clear();
    node.enumValues.clear();
    node.defaults = SettingValue{};
  }
}

}  // namespace quenbase
