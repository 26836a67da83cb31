// A SANE backend for the tests, loaded by SANE's dll backend as "tavfake": one device,
// "tavfake:duplex", with what SANE's test backend lacks: a flatbed (216 x 297 mm), a
// feeder's front source and its two-sided source (216 x 356 mm each), and 4-bit grey.
// The feeder holds two sheets each time a feeder source is chosen; a two-sided source
// gives each sheet's front, then its back. Every frame is grey: fronts of nibbles 3 and
// 12 in turn, backs all 9.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Plays a scanner by keeping option values, the sheets left and the progress of one frame in a
// single global device that every handle points to. Init resets that state and builds the option
// table; setting the source refills the feeder and builds the table again. Start takes a side of a
// sheet and fixes the frame's size, read hands out constant bytes until the end of the frame, and
// only then, or after a cancel, may the next frame start. The option numbers index the table, and
// the four corner options must stay consecutive because code computes kTlX + i.
enum { kCount, kSource, kMode, kDepth, kResolution, kTlX, kTlY, kBrX, kBrY, kOptions };

// Ends in null as SANE's string lists do; the source check in control_option searches the first
// three entries only.
const SANE_String_Const kSources[] = {"Flatbed", "ADF Front", "ADF Duplex", nullptr};
const SANE_String_Const kModes[] = {"Gray", nullptr};
// A SANE word list begins with its length: two values follow, 4 and 8.
const SANE_Word kDepths[] = {2, 4, 8};
const SANE_Range kResolutions = {50, 600, 1};
// Lengths are SANE fixed-point millimetres. The last field is the step, and 0 means that values
// between the limits are not rounded to one.
const SANE_Range kWidth = {0, SANE_FIX(216), 0};
const SANE_Range kFlatbedHeight = {0, SANE_FIX(297), 0};
const SANE_Range kFeederHeight = {0, SANE_FIX(356), 0};

// The dll backend puts the backend's name in front, so clients see this one as "tavfake:duplex".
const SANE_Device kDevice = {"duplex", "Tavrelix", "Two-sided feeder", "sheetfed scanner"};
const SANE_Device* const kDevices[] = {&kDevice, nullptr};

struct Device {
  SANE_Option_Descriptor options[kOptions]{};
  std::string source = "Flatbed";
  std::string mode = "Gray";
  SANE_Word depth = 8;
  SANE_Word resolution = 100;
  SANE_Word geometry[4] = {0, 0, SANE_FIX(216), SANE_FIX(297)};  // tl-x, tl-y, br-x, br-y
  int sheets = 0;       // sheets left in the feeder
  bool backNext = false;  // the next frame is the back of the last sheet
  bool scanning = false;
  bool back = false;  // the frame being read is a back
  // Bytes of the current frame already handed out; start sets it back to 0.
  size_t sent = 0;
  // Filled by start and left alone until the next one, so that read measures the whole frame
  // against one size.
  SANE_Parameters parameters{};
} g_device;

bool Feeder() { return g_device.source != "Flatbed"; }

// Builds the whole table from the current source, so it has to run after init and again after each
// change of source. The constraints point at constants and stay valid.
void Describe() {
  SANE_Option_Descriptor* o = g_device.options;
  // SANE reserves option 0 for the number of options. It can be read but not set, hence no
  // SOFT_SELECT.
  o[kCount] = {SANE_NAME_NUM_OPTIONS, "", "", SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word), SANE_CAP_SOFT_DETECT,
               SANE_CONSTRAINT_NONE, {}};
  const SANE_Int settable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
  // The 32 bytes promised here are the limit snprintf uses when the value is read; the longest
  // source name fits with its final zero.
  o[kSource] = {SANE_NAME_SCAN_SOURCE, "", "", SANE_TYPE_STRING, SANE_UNIT_NONE, 32, settable, SANE_CONSTRAINT_STRING_LIST, {}};
  o[kSource].constraint.string_list = kSources;
  o[kMode] = {SANE_NAME_SCAN_MODE, "", "", SANE_TYPE_STRING, SANE_UNIT_NONE, 32, settable, SANE_CONSTRAINT_STRING_LIST, {}};
  o[kMode].constraint.string_list = kModes;
  o[kDepth] = {SANE_NAME_BIT_DEPTH, "", "", SANE_TYPE_INT, SANE_UNIT_BIT, sizeof(SANE_Word), settable,
               SANE_CONSTRAINT_WORD_LIST, {}};
  o[kDepth].constraint.word_list = kDepths;
  o[kResolution] = {SANE_NAME_SCAN_RESOLUTION, "", "", SANE_TYPE_INT, SANE_UNIT_DPI, sizeof(SANE_Word), settable,
                    SANE_CONSTRAINT_RANGE, {}};
  o[kResolution].constraint.range = &kResolutions;
  // In the order of kTlX to kBrY and of geometry: even indexes are horizontal and take the width
  // range, odd ones are vertical and take the height range of the source.
  const char* names[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
  for (int i = 0; i < 4; ++i) {
    o[kTlX + i] = {names[i], "", "", SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word), settable, SANE_CONSTRAINT_RANGE, {}};
    // The height a source reaches is its own.
    o[kTlX + i].constraint.range = i % 2 == 0 ? &kWidth : Feeder() ? &kFeederHeight : &kFlatbedHeight;
  }
}

// Turns a fixed-point distance in millimetres into pixels: 25.4 mm at 50 dpi gives 50, 12.7 mm
// gives 25. Rounding absorbs the small loss of the fixed-point form.
int Pixels(SANE_Word from, SANE_Word to) {
  return static_cast<int>(std::lround(SANE_UNFIX(to - from) / 25.4 * g_device.resolution));
}

}  // namespace

extern "C" {

SANE_Status sane_tavfake_init(SANE_Int* version, SANE_Auth_Callback) {
  if (version) *version = SANE_VERSION_CODE(1, 0, 0);
  // A fresh Device puts back the flatbed, 8 bits, 100 dpi and an empty feeder, whatever an earlier
  // session left.
  g_device = Device{};
  Describe();
  return SANE_STATUS_GOOD;
}

void sane_tavfake_exit() {}

SANE_Status sane_tavfake_get_devices(const SANE_Device*** list, SANE_Bool) {
  *list = const_cast<const SANE_Device**>(kDevices);
  return SANE_STATUS_GOOD;
}

SANE_Status sane_tavfake_open(SANE_String_Const name, SANE_Handle* handle) {
  // A null or empty name asks for the default device, which is the only one; a different name is
  // refused.
  if (name && *name && std::strcmp(name, kDevice.name) != 0) return SANE_STATUS_INVAL;
  *handle = &g_device;
  return SANE_STATUS_GOOD;
}

// Nothing is reset here: the source and the sheets left are the same when the device is opened
// again.
void sane_tavfake_close(SANE_Handle) {}

// Null past the last option is how SANE tells a front end that the table has ended.
const SANE_Option_Descriptor* sane_tavfake_get_option_descriptor(SANE_Handle, SANE_Int option) {
  return option >= 0 && option < kOptions ? &g_device.options[option] : nullptr;
}

SANE_Status sane_tavfake_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
  if (info) *info = 0;
  // Options are frozen during a frame, even for reading; the frame has to reach its end or be
  // cancelled first.
  if (option < 0 || option >= kOptions || !value || g_device.scanning) return SANE_STATUS_INVAL;
  // At most one of text and word is set, and both reading and writing go through it. The option
  // count has neither and is handled apart.
  std::string* text = option == kSource ? &g_device.source : option == kMode ? &g_device.mode : nullptr;
  SANE_Word* word = option == kCount        ? nullptr
                    : option == kDepth      ? &g_device.depth
                    : option == kResolution ? &g_device.resolution
                    : option >= kTlX        ? &g_device.geometry[option - kTlX]
                                            : nullptr;
  if (action == SANE_ACTION_GET_VALUE) {
    if (option == kCount) *static_cast<SANE_Word*>(value) = kOptions;
    if (text) std::snprintf(static_cast<char*>(value), 32, "%s", text->c_str());
    if (word) *static_cast<SANE_Word*>(value) = *word;
    return SANE_STATUS_GOOD;
  }
  // Only setting is left now. SANE's automatic action is refused, as is writing the count.
  if (action != SANE_ACTION_SET_VALUE || option == kCount) return SANE_STATUS_INVAL;
  if (option == kSource) {
    const char* wanted = static_cast<const char*>(value);
    // The + 3 stops before the closing null, which strcmp must not be given.
    if (std::none_of(kSources, kSources + 3, [wanted](const char* s) { return std::strcmp(s, wanted) == 0; }))
      return SANE_STATUS_INVAL;
    g_device.source = wanted;
    // Paper is loaded each time a feeder source is set, even the one already in use.
    g_device.sheets = Feeder() ? 2 : 0;
    g_device.backNext = false;
    // Must follow the new source, since the height range is picked by it.
    Describe();
    const SANE_Word height = Feeder() ? kFeederHeight.max : kFlatbedHeight.max;
    // Going from the feeder to the flatbed cuts a bottom edge of 356 mm to 297; going the other
    // way leaves 297 as it is.
    g_device.geometry[3] = std::min(g_device.geometry[3], height);
    // Tells the front end to fetch the descriptors again, because the height range may have
    // changed.
    if (info) *info = SANE_INFO_RELOAD_OPTIONS;
    return SANE_STATUS_GOOD;
  }
  if (text) {
    // There is one mode, so accepting it leaves nothing to store.
    if (std::strcmp(static_cast<const char*>(value), "Gray") != 0) return SANE_STATUS_INVAL;
    return SANE_STATUS_GOOD;
  }
  SANE_Word wanted = *static_cast<SANE_Word*>(value);
  // Depth is bound by a list and not a range, so the clamp below does not cover it.
  if (option == kDepth && wanted != 4 && wanted != 8) return SANE_STATUS_INVAL;
  const SANE_Range* range = g_device.options[option].constraint_type == SANE_CONSTRAINT_RANGE
                                ? g_device.options[option].constraint.range
                                : nullptr;
  // A value out of range is moved to the nearest limit and still succeeds: 1000 dpi becomes 600
  // and is reported as inexact.
  if (range && (wanted < range->min || wanted > range->max)) {
    wanted = std::clamp(wanted, range->min, range->max);
    if (info) *info = SANE_INFO_INEXACT;
  }
  *word = wanted;
  return SANE_STATUS_GOOD;
}

// Between frames this computes what the current options would give; during a frame it returns what
// start fixed.
SANE_Status sane_tavfake_get_parameters(SANE_Handle, SANE_Parameters* p) {
  SANE_Parameters made{};
  made.format = SANE_FRAME_GRAY;
  made.last_frame = SANE_TRUE;
  made.depth = g_device.depth;
  // Corners that meet still give one pixel and one line, so no frame is empty.
  made.pixels_per_line = std::max(1, Pixels(g_device.geometry[0], g_device.geometry[2]));
  made.lines = std::max(1, Pixels(g_device.geometry[1], g_device.geometry[3]));
  // Two 4-bit pixels share a byte and an odd one takes a byte of its own: 51 pixels need 26 bytes.
  made.bytes_per_line = made.depth == 4 ? (made.pixels_per_line + 1) / 2 : made.pixels_per_line;
  *p = g_device.scanning ? g_device.parameters : made;
  return SANE_STATUS_GOOD;
}

// With two sheets in duplex the calls give front (one sheet left), back, front (none left), back,
// and the fifth returns NO_DOCS. The flatbed uses no sheets and can start again and again.
SANE_Status sane_tavfake_start(SANE_Handle handle) {
  if (g_device.scanning) return SANE_STATUS_DEVICE_BUSY;
  const bool duplex = g_device.source == "ADF Duplex";
  // A back belongs to the sheet already taken, so only a front checks and lowers the count.
  if (Feeder() && !g_device.backNext) {
    if (g_device.sheets == 0) return SANE_STATUS_NO_DOCS;
    --g_device.sheets;
  }
  // back must take the old backNext before the next line flips it.
  g_device.back = g_device.backNext;
  g_device.backNext = duplex && !g_device.backNext;
  // Has to come before scanning is set; afterwards the call would return the parameters of the
  // previous frame.
  sane_tavfake_get_parameters(handle, &g_device.parameters);
  g_device.scanning = true;
  g_device.sent = 0;
  return SANE_STATUS_GOOD;
}

SANE_Status sane_tavfake_read(SANE_Handle, SANE_Byte* data, SANE_Int max, SANE_Int* length) {
  *length = 0;
  if (!g_device.scanning) return SANE_STATUS_CANCELLED;
  const SANE_Parameters& p = g_device.parameters;
  const size_t total = static_cast<size_t>(p.bytes_per_line) * static_cast<size_t>(p.lines);
  // The end is reported by a call of its own, after the one that gave the last bytes.
  if (g_device.sent >= total) {
    g_device.scanning = false;  // the next frame may start
    return SANE_STATUS_EOF;
  }
  // Never more than the caller's buffer or the rest of the frame: 50 by 25 pixels at 8 bits are
  // 1250 bytes in all.
  const size_t count = std::min(total - g_device.sent, static_cast<size_t>(max));
  // 0x3C holds the nibbles 3 and 12, so neighbouring 4-bit pixels differ. A back is 0x99 at both
  // depths.
  const SANE_Byte value = p.depth == 4 ? (g_device.back ? 0x99 : 0x3C) : (g_device.back ? 0x99 : 0x33);
  std::memset(data, value, count);
  g_device.sent += count;
  *length = static_cast<SANE_Int>(count);
  return SANE_STATUS_GOOD;
}

// Ends the frame but not the paper's journey: a sheet already taken is not put back, and a waiting
// back still comes next.
void sane_tavfake_cancel(SANE_Handle) { g_device.scanning = false; }

// Only blocking reads are offered, which is also why there is no descriptor to select on.
SANE_Status sane_tavfake_set_io_mode(SANE_Handle, SANE_Bool blocking) {
  return blocking ? SANE_STATUS_GOOD : SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_tavfake_get_select_fd(SANE_Handle, SANE_Int*) { return SANE_STATUS_UNSUPPORTED; }

}  // extern "C"
