// A scanner's node in the setting store.
#include "ScannerNode.h"

#include "settings/SettingStore.h"

namespace quenbase::scanning {
namespace {

// Ties the values of one scanner to settings in the setting store. Define finds or creates the
// node and a setting for each field and keeps their handles; Read, Write and Reset then work
// through those handles, so Define has to succeed first. The names, the defaults and the scalar
// lists follow the order of the Field enum, with the two array settings last.
SettingDefinition Ints(int type, std::vector<int32_t> values) {
  SettingDefinition definition;
  definition.type = type;
  definition.defaults.ints = std::move(values);
  return definition;
}

}  // namespace

const char* const ScannerNode::kNames[kFields] = {"Source",  "Resolution", "ColorMode", "Brightness",
                                                  "Contrast", "Orientation", "Dropout",  "Duplex",
                                                  "StartMode", "PaperSize",  "Area"};

std::string ScannerNode::NameFor(const std::string& device) {
  std::string node = "Scanners.";
  for (char c : device) {
    // A dot is replaced too, so the device name adds a single level below "Scanners": "test:0"
    // becomes "Scanners.test_0".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    node += plain ? c : '_';
  }
  return node;
}

RECERR ScannerNode::Define(const std::string& name, const ScannerValues& v) {
  SettingStore& store = SettingStore::Instance();
  HSETTING node = 0;
  RECERR rc = store.GetHandle(0, name.c_str(), &node);
  if (rc == STSMN_NOTFOUND_ERR) rc = store.CreateOwn(0, name.c_str(), SettingDefinition{}, &node);
  if (rc != REC_OK) return rc;
  const std::vector<int32_t> defaults[kFields] = {
      {v.source},      {v.resolution}, {v.colourMode}, {v.brightness},
      {v.contrast},    {v.orientation}, {v.dropout},   {v.duplex},
      {v.startMode},   {v.paperSize.width, v.paperSize.height},
      {v.area.left, v.area.top, v.area.width, v.area.height}};
  for (int f = 0; f < kFields; ++f) {
    rc = store.GetHandle(node, kNames[f], &m_fields[f]);
    // Only a missing setting is created with the default; one already there keeps what it holds,
    // and any other error ends Define.
    if (rc == STSMN_NOTFOUND_ERR)
      rc = store.CreateOwn(node, kNames[f], Ints(f >= kPaperSize ? STS_ARRAY_INT : STS_INT, defaults[f]), &m_fields[f]);
    if (rc != REC_OK) return rc;
  }
  // Set last, so Defined() stays false when a field fails during a first Define.
  m_node = node;
  return REC_OK;
}

RECERR ScannerNode::Read(int session, ScannerValues& v) const {
  // One pointer per field below kPaperSize, in enum order: m_fields[f] is read into scalars[f], so
  // a field added or moved in the enum must move here and in Write too.
  int* const scalars[] = {&v.source,      &v.resolution, &v.colourMode, &v.brightness, &v.contrast,
                          &v.orientation, &v.dropout,    &v.duplex,     &v.startMode};
  for (int f = 0; f < kPaperSize; ++f) {
    const RECERR rc = kRecSettingGetInt(session, m_fields[f], scalars[f]);
    if (rc != REC_OK) return rc;
  }
  // Each array stays valid only until the next call of the same function.
  const int* array = nullptr;
  RECERR rc = kRecSettingGetIntArray(session, m_fields[kPaperSize], &array);
  if (rc != REC_OK) return rc;
  v.paperSize = {array[0], array[1]};
  rc = kRecSettingGetIntArray(session, m_fields[kArea], &array);
  if (rc != REC_OK) return rc;
  v.area = {array[0], array[1], array[2], array[3]};
  return REC_OK;
}

RECERR ScannerNode::Write(int session, const ScannerValues& v) const {
  const int scalars[] = {v.source,      v.resolution, v.colourMode, v.brightness, v.contrast,
                         v.orientation, v.dropout,    v.duplex,     v.startMode};
  // Stops at the first failure; the settings written before it are not put back.
  for (int f = 0; f < kPaperSize; ++f) {
    const RECERR rc = kRecSettingSetInt(session, m_fields[f], scalars[f]);
    if (rc != REC_OK) return rc;
  }
  const int size[] = {v.paperSize.width, v.paperSize.height};
  const int area[] = {v.area.left, v.area.top, v.area.width, v.area.height};
  const RECERR rc = kRecSettingSetIntArray(session, m_fields[kPaperSize], size);
  return rc == REC_OK ? kRecSettingSetIntArray(session, m_fields[kArea], area) : rc;
}

RECERR ScannerNode::Reset(int session) const { return kRecSettingSetToDefault(session, m_node, 1); }

}  // namespace quenbase::scanning
