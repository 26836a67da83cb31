// The process-wide setting store.
#include "SettingStore.h"

#include "BuiltinSettings.h"
#include "SettingFile.h"
#include "SettingFileStorage.h"

namespace quenbase {
namespace {

// Keeps one process-wide tree of setting definitions and, for each session, the values that were
// set apart from the defaults. Values of STSFLG_GLOBAL settings live in session 0, which exists
// from Start to Stop. Methods ending in Locked expect the caller to hold m_lock; the others take
// it shared to read or exclusive to change. Save and Load do their disk work without the lock, and
// leave the wrong line's number in this variable, one per thread, so that threads do not overwrite
// each other's result.
thread_local int t_fileErrorLine = 0;

// The nodes an operation on setting reaches: the node, or its subtree.
std::vector<HSETTING> Reached(const SettingTree& tree, HSETTING setting, bool recursive) {
  std::vector<HSETTING> nodes;
  if (recursive) tree.Subtree(setting, nodes);
  else nodes.push_back(setting);
  return nodes;
}

// A definition read from a file, as a load may make it again: it must be one the API
// could have made.
bool UsableDefinition(const SettingFileEntry& entry, SettingDefinition& definition) {
  definition.type = entry.type;
  // The user bit is forced, whatever flags the file gives, because Delete, DeleteUserNodes and the
  // saved line's definition all go by it.
  definition.flags = entry.flags | STSFLG_USER;
  definition.defaults = entry.defaults;
  definition.enumValues = entry.enumValues;
  for (int32_t& value : definition.defaults.ints)
    if (!definition.AcceptInt(value)) return false;
  return true;
}

}  // namespace

SettingStore& SettingStore::Instance() {
  static SettingStore store;
  return store;
}

// A second Start drops the sessions, values and user settings of the first. m_nextSid is not set
// back, so an old session id does not come to name a new session.
void SettingStore::Start() {
  std::unique_lock lock(m_lock);
  m_tree.Reset();
  DefineBuiltinSettings(m_tree);
  m_sessions.clear();
  m_sessions[0] = Session{};
  m_started = true;
}

void SettingStore::Stop() {
  std::unique_lock lock(m_lock);
  m_started = false;
  m_sessions.clear();
  m_tree.Reset();
}

// ---------------------------------------------------------------------------
// Under the lock.

RECERR SettingStore::FindLocked(HSETTING setting, const SettingDefinition** definition) const {
  if (!m_started) return API_INIT_ERR;
  *definition = m_tree.Find(setting);
  return *definition ? REC_OK : API_PARAMETER_ERR;
}

RECERR SettingStore::FindSessionLocked(int sid, const Session** session) const {
  if (!m_started) return API_INIT_ERR;
  const auto found = m_sessions.find(sid);
  if (found == m_sessions.end()) return API_PARAMETER_ERR;
  *session = &found->second;
  return REC_OK;
}

SettingStore::Session& SettingStore::ValueSessionLocked(int sid, const SettingDefinition& definition) {
  // Throws for an unknown sid, so callers check it with FindSessionLocked first.
  return m_sessions.at(definition.flags & STSFLG_GLOBAL ? 0 : sid);
}

const SettingValue& SettingStore::ValueLocked(const Session& session, HSETTING setting,
                                              const SettingDefinition& definition) const {
  const Session& holder = definition.flags & STSFLG_GLOBAL ? m_sessions.at(0) : session;
  const auto found = holder.values.find(setting);
  // When no value is set, the result refers to the definition's own defaults object, and
  // BlockLocked compares addresses to notice this. The reference is good only while the lock is
  // held.
  return found == holder.values.end() ? definition.defaults : found->second;
}

void SettingStore::StoreLocked(Session& session, HSETTING setting, const SettingDefinition& definition,
                               SettingValue value) {
  // A value equal to the default is not kept, so setting a default by hand and resetting come to
  // the same, and a save that is not full leaves the setting out.
  if (value == definition.defaults) session.values.erase(setting);
  else session.values[setting] = std::move(value);
}

void SettingStore::ForgetValuesLocked(const std::vector<HSETTING>& nodes) {
  // Goes through every session, since each may hold its own value for a node that is about to go.
  for (auto& [sid, session] : m_sessions)
    for (HSETTING node : nodes) session.values.erase(node);
}

// ---------------------------------------------------------------------------
// Collections.

int SettingStore::CreateSession(int source) {
  std::unique_lock lock(m_lock);
  const Session* original = nullptr;
  if (FindSessionLocked(source, &original) != REC_OK) return -1;
  const int sid = m_nextSid++;
  // The copy takes over the values and the time-out; later changes to either session do not reach
  // the other. Values of global settings copied from session 0 have no effect here, as ValueLocked
  // reads those from session 0.
  m_sessions[sid] = *original;
  return sid;
}

RECERR SettingStore::DeleteSession(int sid) {
  std::unique_lock lock(m_lock);
  const Session* session = nullptr;
  const RECERR rc = FindSessionLocked(sid, &session);
  if (rc != REC_OK) return rc;
  // Session 0 must stay, because global values are looked up in it with at(0).
  if (sid == 0) return API_PARAMETER_ERR;
  m_sessions.erase(sid);
  return REC_OK;
}

RECERR SettingStore::CheckSession(int sid) const {
  std::shared_lock lock(m_lock);
  const Session* session = nullptr;
  return FindSessionLocked(sid, &session);
}

RECERR SettingStore::GetTimeOut(int sid, int* milliseconds) const {
  std::shared_lock lock(m_lock);
  const Session* session = nullptr;
  const RECERR rc = FindSessionLocked(sid, &session);
  if (rc == REC_OK) *milliseconds = session->timeOut;
  return rc;
}

RECERR SettingStore::SetTimeOut(int sid, int milliseconds) {
  std::unique_lock lock(m_lock);
  const Session* session = nullptr;
  const RECERR rc = FindSessionLocked(sid, &session);
  if (rc != REC_OK) return rc;
  if (milliseconds < 0) return API_PARAMETER_ERR;
  m_sessions[sid].timeOut = milliseconds;
  return REC_OK;
}

// The sid is only checked: user settings belong to the shared tree, so they and their values go
// for all sessions.
RECERR SettingStore::DeleteUserNodes(int sid) {
  std::unique_lock lock(m_lock);
  const Session* session = nullptr;
  const RECERR rc = FindSessionLocked(sid, &session);
  if (rc != REC_OK) return rc;
  std::vector<HSETTING> all;
  m_tree.Subtree(m_tree.Root(), all);
  for (HSETTING node : all) {
    const SettingDefinition* definition = m_tree.Find(node);  // null once an upper node went
    if (!definition || !(definition->flags & STSFLG_USER)) continue;
    // The nodes below a user node go with it whatever their own flags, unlike in Delete, which
    // refuses such a subtree.
    std::vector<HSETTING> subtree;
    m_tree.Subtree(node, subtree);
    ForgetValuesLocked(subtree);
    m_tree.Remove(subtree);
  }
  return REC_OK;
}

// ---------------------------------------------------------------------------
// The tree.

RECERR SettingStore::GetHandle(HSETTING parent, const char* name, HSETTING* found) const {
  std::shared_lock lock(m_lock);
  if (!m_started) return API_INIT_ERR;
  return m_tree.Lookup(parent, name, found);
}

// A step of a walk: current 0 asks for the first child, and a result of 0 means there are no more.
// With children 4, 7, 9, current 7 gives 9 and current 9 gives 0.
RECERR SettingStore::NextChild(HSETTING parent, HSETTING current, HSETTING* next) const {
  std::shared_lock lock(m_lock);
  const SettingDefinition* definition = nullptr;
  const RECERR rc = FindLocked(parent == 0 ? m_tree.Root() : parent, &definition);
  if (rc != REC_OK) return rc;
  const auto& children = definition->children;
  if (current == 0) {
    *next = children.empty() ? 0 : children.front();
    return REC_OK;
  }
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i] == current) {
      *next = i + 1 < children.size() ? children[i + 1] : 0;
      return REC_OK;
    }
  return API_PARAMETER_ERR;  // current is not a child of parent (or was deleted)
}

RECERR SettingStore::FullName(HSETTING setting, std::string& name) const {
  std::shared_lock lock(m_lock);
  const SettingDefinition* definition = nullptr;
  const RECERR rc = FindLocked(setting, &definition);
  if (rc == REC_OK) name = m_tree.FullName(setting);
  return rc;
}

RECERR SettingStore::Create(HSETTING parent, const char* name, SettingDefinition definition, HSETTING* made) {
  std::unique_lock lock(m_lock);
  if (!m_started) return API_INIT_ERR;
  // Set here whatever the caller passed, so a setting made this way can be deleted and is saved
  // with its definition.
  definition.flags |= STSFLG_USER;
  return m_tree.Create(parent, name, std::move(definition), STSFLG_USER, made);
}

// Leaves the flags as given. Without STSFLG_USER in them the setting is refused by Delete and is
// saved without its definition.
RECERR SettingStore::CreateOwn(HSETTING parent, const char* name, SettingDefinition definition, HSETTING* made) {
  std::unique_lock lock(m_lock);
  if (!m_started) return API_INIT_ERR;
  return m_tree.Create(parent, name, std::move(definition), 0, made);
}

RECERR SettingStore::Delete(HSETTING setting, bool subtree) {
  std::unique_lock lock(m_lock);
  const SettingDefinition* definition = nullptr;
  const RECERR rc = FindLocked(setting, &definition);
  if (rc != REC_OK) return rc;
  if (!subtree && !definition->children.empty()) return STSMN_DELETE_ERR;
  std::vector<HSETTING> nodes = Reached(m_tree, setting, subtree);
  // All nodes are checked before anything is changed, so a refused delete leaves the tree and the
  // values as they were.
  for (HSETTING node : nodes)
    if (!(m_tree.Find(node)->flags & STSFLG_USER)) return STSMN_DELETE_ERR;  // the root and the engine's own
  ForgetValuesLocked(nodes);
  m_tree.Remove(nodes);
  return REC_OK;
}

// ---------------------------------------------------------------------------
// Values of several settings.

RECERR SettingStore::SetToDefault(int sid, HSETTING setting, bool recursive) {
  std::unique_lock lock(m_lock);
  const SettingDefinition* definition = nullptr;
  RECERR rc = FindLocked(setting, &definition);
  const Session* session = nullptr;
  if (rc == REC_OK) rc = FindSessionLocked(sid, &session);
  if (rc != REC_OK) return rc;
  for (HSETTING node : Reached(m_tree, setting, recursive)) {
    const SettingDefinition& reached = *m_tree.Find(node);
    // The flag shields a setting from a recursive reset, even when it is the node the reset starts
    // from. A call that is not recursive resets it all the same.
    if (recursive && (reached.flags & STSFLG_DONTSETTODEFAULT)) continue;
    // Having no stored value is what being at the default means, so erasing is enough. For a
    // global setting this resets it for all sessions.
    ValueSessionLocked(sid, reached).values.erase(node);
  }
  return REC_OK;
}

RECERR SettingStore::CopyValues(HSETTING setting, int sourceSid, int targetSid, bool recursive) {
  std::unique_lock lock(m_lock);
  const SettingDefinition* definition = nullptr;
  RECERR rc = FindLocked(setting, &definition);
  const Session *source = nullptr, *target = nullptr;
  if (rc == REC_OK) rc = FindSessionLocked(sourceSid, &source);
  if (rc == REC_OK) rc = FindSessionLocked(targetSid, &target);
  // Copying a session onto itself changes nothing, so it ends here with REC_OK once the ids have
  // been checked.
  if (rc != REC_OK || sourceSid == targetSid) return rc;
  Session& into = m_sessions.at(targetSid);
  for (HSETTING node : Reached(m_tree, setting, recursive)) {
    // A global setting has one value shared by the sessions, so there is nothing to copy.
    if (m_tree.Find(node)->flags & STSFLG_GLOBAL) continue;
    const auto found = source->values.find(node);
    // No value in the source means its default, so the target's own value has to go, or the two
    // would still differ.
    if (found == source->values.end()) into.values.erase(node);
    else into.values[node] = found->second;
  }
  return REC_OK;
}

// ---------------------------------------------------------------------------
// Setting files.

int SettingStore::LastFileErrorLine() { return t_fileErrorLine; }

// The setting and sid must have been checked by the caller. Settings without a value type, and
// those marked STSFLG_DONTSAVE, are left out even when full is true.
std::string SettingStore::BlockLocked(int sid, HSETTING setting, bool full) const {
  const Session& session = m_sessions.at(sid);
  std::string block;
  size_t count = 0;
  for (HSETTING node : Reached(m_tree, setting, true)) {
    const SettingDefinition& definition = *m_tree.Find(node);
    if (!HasValueType(definition.type) || (definition.flags & STSFLG_DONTSAVE)) continue;
    const SettingValue& value = ValueLocked(session, node, definition);
    // A setting made through the API always travels with its definition.
    if (!full && !(definition.flags & STSFLG_USER) && &value == &definition.defaults) continue;
    SettingFile::AppendLine(block, m_tree.FullName(node), definition, value);
    // Counts the lines written, not the nodes visited, because the parser refuses a block whose
    // end line gives another number.
    ++count;
  }
  SettingFile::AppendEnd(block, count);
  return block;
}

RECERR SettingStore::Save(int sid, HSETTING setting, const std::string& path, bool full, bool append) const {
  std::string block;
  {
    // The lock covers just the making of the text, so a slow disk does not hold up other threads.
    // The file shows the values as they were at this moment.
    std::shared_lock lock(m_lock);
    const SettingDefinition* definition = nullptr;
    RECERR rc = FindLocked(setting, &definition);
    const Session* session = nullptr;
    if (rc == REC_OK) rc = FindSessionLocked(sid, &session);
    if (rc != REC_OK) return rc;
    block = BlockLocked(sid, setting, full);
  }
  t_fileErrorLine = 0;
  if (append) {
    const RECERR rc = SettingFileStorage::Append(path, SettingFile::kHeader, block);
    // The storage gives this error only for a wrong header, which is the first line.
    if (rc == STS_FILEFORMAT_ERR) t_fileErrorLine = 1;
    return rc;
  }
  std::string text(SettingFile::kHeader);
  text += '\n';
  text += block;
  return SettingFileStorage::Replace(path, text);
}

// An entry that does not fit is passed over without an error, so a load can return REC_OK with
// some lines unused. For a setting that already exists the definition in the tree stays, and only
// the value is taken from the entry.
void SettingStore::ApplyLocked(int sid, const SettingFileEntry& entry) {
  HSETTING node = 0;
  if (m_tree.Lookup(0, entry.name, &node) != REC_OK) {
    SettingDefinition made;
    // Only a line that carries its definition can make a missing setting; an unknown name without
    // one is dropped.
    if (!entry.user || !UsableDefinition(entry, made)) return;
    if (m_tree.Create(0, entry.name, std::move(made), STSFLG_USER, &node) != REC_OK) return;
  }
  const SettingDefinition& definition = *m_tree.Find(node);
  if (definition.type != entry.type || (definition.flags & STSFLG_DONTSAVE)) return;
  SettingValue value = entry.value;
  // The number of elements is fixed by the defaults: with a default of three ints, an entry with
  // two is passed over. This also keeps the type's element count when an existing user setting
  // differs from the file's definition.
  if (value.ints.size() != definition.defaults.ints.size() ||
      value.doubles.size() != definition.defaults.doubles.size())
    return;
  for (int32_t& element : value.ints)
    if (!definition.AcceptInt(element)) return;
  StoreLocked(ValueSessionLocked(sid, definition), node, definition, std::move(value));
}

RECERR SettingStore::Load(int sid, const std::string& path) {
  t_fileErrorLine = 0;
  // Reports a bad session before the file is touched. The lock is released again on return, so
  // reading and parsing run without it.
  if (RECERR rc = CheckSession(sid); rc != REC_OK) return rc;
  std::string text;
  if (!SettingFileStorage::Read(path, text)) return STS_FILEOPEN_ERR;
  std::vector<SettingFileEntry> entries;
  int badLine = 0;
  // The whole file is parsed before any value is applied, so one wrong line leaves the store
  // unchanged.
  if (!SettingFile::Parse(text, entries, badLine)) {
    t_fileErrorLine = badLine;
    return STS_FILEFORMAT_ERR;
  }
  std::unique_lock lock(m_lock);
  const Session* session = nullptr;
  const RECERR rc = FindSessionLocked(sid, &session);  // the collection may have gone meanwhile
  if (rc != REC_OK) return rc;
  // Entries are applied in file order, so when appended blocks name the same setting again, the
  // last fitting line wins. One exclusive lock spans the loop, and other threads see none or all
  // of the load.
  for (const SettingFileEntry& entry : entries) ApplyLocked(sid, entry);
  return REC_OK;
}

}  // namespace quenbase
