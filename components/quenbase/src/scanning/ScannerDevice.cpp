// One SANE device.
#include "ScannerDevice.h"

#include <leptonica/allheaders.h>
#include <sane/saneopts.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "ScanCodes.h"

namespace quenbase::scanning {
namespace {

// The number of threads of this process (its tasks), 0 when it cannot be read.
size_t ThreadCount() {
  // Each entry of this directory is one thread; the names starting with a dot are the directory
  // itself and its parent. When the current count is 0, AwaitReaderEnd stops at once.
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  size_t count = 0;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

using namespace quenbase;

// A default-made Option means that the option was not found. The descriptor belongs to the SANE
// backend, and its content may change when another option is set, so the functions here look
// options up afresh instead of keeping them.
struct Option {
  SANE_Int index = -1;
  const SANE_Option_Descriptor* desc = nullptr;
  bool Usable() const { return desc && SANE_OPTION_IS_ACTIVE(desc->cap) && SANE_OPTION_IS_SETTABLE(desc->cap); }
};

Option FindOption(SANE_Handle handle, const char* name) {
  // Option 0 holds only the number of options, so the search starts at 1 and ends at the first
  // missing descriptor. Group headings may have no name, hence the null test.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
    if (!d) return {};
    if (d->name && std::strcmp(d->name, name) == 0) return {i, d};
  }
}

double FromWord(const SANE_Option_Descriptor* d, SANE_Word w) {
  return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}
// With a fixed-point option 25.4 becomes 25.4 * 65536 = 1664614.4 and is stored as 1664615; an
// integer option gets 25.
SANE_Word ToWord(const SANE_Option_Descriptor* d, double v) {
  // Fixed-point values round up, so that a length in millimetres gives the device at least
  // the pixels it stands for.
  return d->type == SANE_TYPE_FIXED ? static_cast<SANE_Word>(std::ceil(v * (1 << SANE_FIXED_SCALE_SHIFT)))
                                    : static_cast<SANE_Word>(std::lround(v));
}

// The size test leaves out arrays: ReadNumber and SetNumber pass the address of a single word,
// which an array option would overrun.
bool IsNumber(const Option& o) {
  return o.desc && (o.desc->type == SANE_TYPE_INT || o.desc->type == SANE_TYPE_FIXED) &&
         o.desc->size == static_cast<SANE_Int>(sizeof(SANE_Word));
}

bool ReadNumber(SANE_Handle handle, const Option& o, double& value) {
  // Being active is enough for reading; the option need not be settable. On failure the caller's
  // value is unchanged.
  if (!IsNumber(o) || !SANE_OPTION_IS_ACTIVE(o.desc->cap)) return false;
  SANE_Word w = 0;
  if (sane_control_option(handle, o.index, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD) return false;
  value = FromWord(o.desc, w);
  return true;
}

// The range of a numeric option (a word list gives its smallest and largest entry).
OptionRange RangeOf(SANE_Handle handle, const Option& o) {
  OptionRange r;
  if (!IsNumber(o) || !o.Usable()) return r;
  if (o.desc->constraint_type == SANE_CONSTRAINT_RANGE) {
    r.min = FromWord(o.desc, o.desc->constraint.range->min);
    r.max = FromWord(o.desc, o.desc->constraint.range->max);
  } else if (o.desc->constraint_type == SANE_CONSTRAINT_WORD_LIST && o.desc->constraint.word_list[0] > 0) {
    // Entry 0 of a SANE word list is the number of values, so the values start at 1: {3, 150, 300,
    // 600} gives a range from 150 to 600.
    r.min = r.max = FromWord(o.desc, o.desc->constraint.word_list[1]);
    for (SANE_Int i = 1; i <= o.desc->constraint.word_list[0]; ++i) {
      r.min = std::min(r.min, FromWord(o.desc, o.desc->constraint.word_list[i]));
      r.max = std::max(r.max, FromWord(o.desc, o.desc->constraint.word_list[i]));
    }
  } else {
    return r;
  }
  // An option whose current value cannot be read counts as absent, even though its limits are
  // known.
  r.present = ReadNumber(handle, o, r.current);
  return r;
}

std::vector<std::string> StringList(const Option& o) {
  std::vector<std::string> list;
  if (o.desc && o.desc->type == SANE_TYPE_STRING && o.desc->constraint_type == SANE_CONSTRAINT_STRING_LIST)
    for (const SANE_String_Const* s = o.desc->constraint.string_list; *s; ++s) list.emplace_back(*s);
  return list;
}

// The end of a frame falls under the default and would become an I/O error, so ReadFrame handles
// SANE_STATUS_EOF before it calls this.
RECERR FromStatus(SANE_Status status) {
  switch (status) {
    case SANE_STATUS_GOOD: return REC_OK;
    case SANE_STATUS_NO_DOCS: return RSD_NOPAPER_ERR;
    case SANE_STATUS_JAMMED: return RSD_PAPERJAM_ERR;
    case SANE_STATUS_COVER_OPEN: return RSD_COVEROPEN_ERR;
    case SANE_STATUS_DEVICE_BUSY: return RSD_BUSY_ERR;
    case SANE_STATUS_CANCELLED: return API_PROCESS_ABORTED_ERR;
    case SANE_STATUS_INVAL:
    case SANE_STATUS_UNSUPPORTED: return API_PARAMETER_ERR;
    default: return RSD_IO_ERR;
  }
}

// Sets a numeric option when its value differs by more than rounding.
RECERR SetNumber(SANE_Handle handle, const char* name, double value) {
  Option o = FindOption(handle, name);
  if (!IsNumber(o) || !o.Usable()) return REC_OK;  // the device has no such option
  double current = 0;
  // Rounding to fixed point shifts a value by less than 1/65536, far below this tolerance, so
  // applying the same settings again does not set the option again.
  if (ReadNumber(handle, o, current) && std::fabs(current - value) < 1e-3) return REC_OK;
  SANE_Word w = ToWord(o.desc, value);
  return FromStatus(sane_control_option(handle, o.index, SANE_ACTION_SET_VALUE, &w, nullptr));
}

RECERR SetString(SANE_Handle handle, const char* name, const std::string& value) {
  Option o = FindOption(handle, name);
  if (!o.Usable() || o.desc->type != SANE_TYPE_STRING) return REC_OK;
  // SANE writes up to the option's own size when reading, while the new text may be longer than
  // that; the buffer fits both, with room for the NUL.
  std::vector<char> buffer(std::max<size_t>(o.desc->size, value.size() + 1), '\0');
  if (sane_control_option(handle, o.index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) == SANE_STATUS_GOOD &&
      value == buffer.data())
    return REC_OK;
  // Clears the text just read, so that nothing of a longer old value follows the new one and the
  // string ends with a NUL.
  std::fill(buffer.begin(), buffer.end(), '\0');
  std::memcpy(buffer.data(), value.data(), value.size());
  return FromStatus(sane_control_option(handle, o.index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr));
}

// "ADF Duplex" gives the feeder bit with duplex set. Only "Flatbed" has to match exactly. A text
// that fits none of the names gives 0, and ReadCapabilities leaves that source out.
int SourceBitOf(const std::string& text, bool& duplex) {
  duplex = text.find("Duplex") != std::string::npos;
  if (text == "Flatbed") return kSourceFlatbed;
  if (text.find("Transparency") != std::string::npos) return kSourceTransp;
  if (text.find("Feeder") != std::string::npos || text.find("ADF") != std::string::npos) return kSourceAdf;
  return 0;
}

// The page's bytes into a Leptonica image: one or eight bits of grey stay as they are,
// four-bit grey is spread over eight bits, 16-bit samples keep their high byte, colour
// becomes 32 bits per pixel.
Pix* ToImage(const SANE_Parameters& p, const std::vector<uint8_t>& data, int lines) {
  const int width = p.pixels_per_line;
  const bool colour = p.format == SANE_FRAME_RGB;
  const int depth = colour ? 32 : (p.depth == 1 ? 1 : 8);
  Pix* pix = pixCreate(width, lines, depth);
  if (!pix) return nullptr;
  l_uint32* raster = pixGetData(pix);
  const int wpl = pixGetWpl(pix);
  const size_t bpl = static_cast<size_t>(p.bytes_per_line);
  const int step = p.depth == 16 ? 2 : 1;
  // SANE delivers 16-bit samples in the machine's byte order, so the high byte is the second one
  // on a little-endian machine.
  const int high = step == 2 && std::endian::native == std::endian::little ? 1 : 0;
  for (int y = 0; y < lines; ++y) {
    const uint8_t* src = data.data() + bpl * y;
    l_uint32* line = raster + static_cast<size_t>(wpl) * y;
    if (depth == 1) {
      // Both SANE and Leptonica use 1 for black at this depth, so nothing is inverted.
      // SET_DATA_BYTE places each byte correctly within Leptonica's 32-bit words, which a plain
      // copy would not do on a little-endian machine.
      for (size_t i = 0; i < (static_cast<size_t>(width) + 7) / 8; ++i) SET_DATA_BYTE(line, i, src[i]);
    } else if (depth == 8 && p.depth == 4) {
      for (int x = 0; x < width; ++x) {
        const uint8_t pair = src[x / 2];
        // The left pixel sits in the upper half of the byte. Multiplying by 17 spreads 0 to 15
        // over 0 to 255: the byte 0xA5 gives 170 and 85.
        SET_DATA_BYTE(line, x, ((x & 1) ? pair & 0x0F : pair >> 4) * 17);
      }
    } else if (depth == 8) {
      for (int x = 0; x < width; ++x) SET_DATA_BYTE(line, x, src[x * step + high]);
    } else {
      for (int x = 0; x < width; ++x) {
        // A pixel takes 3 * step bytes. With 16-bit samples, pixel 2 starts at byte 12 and its
        // high bytes are at 13, 15 and 17.
        const uint8_t* px = src + static_cast<size_t>(x) * 3 * step + high;
        composeRGBPixel(px[0], px[step], px[2 * step], line + x);
      }
    }
  }
  if (depth == 1) {
    // A partial last byte may carry padding bits beyond the width: clear them.
    pixSetPadBits(pix, 0);
  }
  return pix;
}

}  // namespace

// Copies the strings and does not open the device. A null field becomes an empty string, since a
// std::string cannot be made from null.
ScannerDevice::ScannerDevice(const SANE_Device& device, SANE_Int saneVersion)
    : m_name(device.name ? device.name : ""),
      m_vendor(device.vendor ? device.vendor : ""),
      m_model(device.model ? device.model : ""),
      m_type(device.type ? device.type : ""),
      m_saneVersion(saneVersion) {}

ScannerDevice::~ScannerDevice() {
  if (!m_handle) return;
  // A frame may still be started ahead; it is ended before the handle is closed.
  sane_cancel(m_handle);
  sane_close(m_handle);
}

std::string ScannerDevice::Version() const {
  // The backend is the part before the first colon: "test:0" gives "test". A name without a colon
  // is used whole.
  const std::string backend = m_name.substr(0, m_name.find(':'));
  return m_vendor + " " + m_model + " (SANE " + backend + " " + std::to_string(SANE_VERSION_MAJOR(m_saneVersion)) +
         "." + std::to_string(SANE_VERSION_MINOR(m_saneVersion)) + "." +
         std::to_string(SANE_VERSION_BUILD(m_saneVersion)) + ")";
}

// Opens the device once; later calls return at once. The order matters: the default settings are
// derived from the capabilities, so these are read first, and the settings node is defined only if
// it does not exist yet.
RECERR ScannerDevice::Open() {
  if (m_handle) return REC_OK;
  SANE_Status status = sane_open(m_name.c_str(), &m_handle);
  if (status != SANE_STATUS_GOOD) {
    // Null marks the device as closed for the next Open and for the destructor.
    m_handle = nullptr;
    // On opening, an invalid argument means that the device name is unknown, hence not the
    // parameter error FromStatus would give.
    return status == SANE_STATUS_INVAL ? RSD_NOTFOUND_ERR : FromStatus(status);
  }
  RECERR rc = ReadCapabilities();
  if (rc == REC_OK && !m_node.Defined()) rc = m_node.Define(ScannerNode::NameFor(m_name), ScannerValues::Defaults(m_caps));
  return rc;
}

// The largest scan area the geometry options allow now; {0, 0} without them.
KRECSCANSIZE ScannerDevice::GeometryMaximum() const {
  const OptionRange brx = RangeOf(m_handle, FindOption(m_handle, SANE_NAME_SCAN_BR_X));
  const OptionRange bry = RangeOf(m_handle, FindOption(m_handle, SANE_NAME_SCAN_BR_Y));
  // Both axes are needed; ReadCapabilities takes {0, 0} as a sign that the area cannot be set.
  if (!brx.present || !bry.present) return {0, 0};
  return {MillimetresToUnits(brx.max), MillimetresToUnits(bry.max)};
}

RECERR ScannerDevice::ReadCapabilities() {
  DeviceCapabilities caps;
  // Every source is kept (a feeder's front and duplex sources both), each with the area
  // its geometry allows: a device may give each source a range of its own. The source
  // chosen before is chosen again afterwards.
  const Option sourceOption = FindOption(m_handle, SANE_NAME_SCAN_SOURCE);
  // One byte more than the option's size, so the text read always ends with a NUL. An empty buffer
  // means there is no source to restore.
  std::vector<char> before(sourceOption.desc && sourceOption.desc->type == SANE_TYPE_STRING ? sourceOption.desc->size + 1 : 0,
                           '\0');
  if (!before.empty() &&
      sane_control_option(m_handle, sourceOption.index, SANE_ACTION_GET_VALUE, before.data(), nullptr) != SANE_STATUS_GOOD)
    before.clear();
  for (const std::string& s : StringList(sourceOption)) {
    bool duplex = false;
    const int bit = SourceBitOf(s, duplex);
    if (!bit) continue;
    // Measured before the switch as well, so that a source that cannot be set still gets an area.
    KRECSCANSIZE maximum = GeometryMaximum();
    if (SetString(m_handle, SANE_NAME_SCAN_SOURCE, s) >= 0) maximum = GeometryMaximum();
    caps.sources.push_back({bit, s, duplex, maximum});
  }
  // The source has to be back before the options below are read, because their ranges can depend
  // on it.
  if (!before.empty() && before[0]) SetString(m_handle, SANE_NAME_SCAN_SOURCE, before.data());
  const Option resolution = FindOption(m_handle, SANE_NAME_SCAN_RESOLUTION);
  const OptionRange range = RangeOf(m_handle, resolution);
  // Rounding inwards keeps whole numbers inside the device's range: 75.5 to 1200.9 becomes 76 to
  // 1200. Without a range the device is taken to scan at 300 dpi only.
  caps.resolutionMin = range.present ? static_cast<int>(std::ceil(range.min)) : 300;
  caps.resolutionMax = range.present ? static_cast<int>(std::floor(range.max)) : 300;
  if (range.present && resolution.desc->constraint_type == SANE_CONSTRAINT_WORD_LIST)
    for (SANE_Int i = 1; i <= resolution.desc->constraint.word_list[0]; ++i)
      caps.resolutions.push_back(
          static_cast<int>(std::lround(FromWord(resolution.desc, resolution.desc->constraint.word_list[i]))));

  const Option depthOption = FindOption(m_handle, SANE_NAME_BIT_DEPTH);
  std::vector<int> depths;
  if (IsNumber(depthOption) && depthOption.desc->constraint_type == SANE_CONSTRAINT_WORD_LIST)
    for (SANE_Int i = 1; i <= depthOption.desc->constraint.word_list[0]; ++i)
      depths.push_back(depthOption.desc->constraint.word_list[i]);
  auto addMode = [&caps](int mode, const std::string& sane, int depth) {
    // The first entry for a mode wins, so the order of the device's own list decides when, say,
    // both "Lineart" and "Gray" at depth 1 give black and white.
    if (!caps.Mode(mode)) caps.modes.push_back({mode, sane, depth});
  };
  for (const std::string& m : StringList(FindOption(m_handle, SANE_NAME_SCAN_MODE))) {
    if (m == "Lineart") addMode(kModeBlackWhite, m, 0);
    if (m == "Halftone") addMode(kModeHalftone, m, 0);
    const bool gray = m == "Gray", color = m == "Color";
    if (!gray && !color) continue;
    // Depth 0 means that there is no bit depth to choose, and Apply then leaves that option alone.
    if (depths.empty()) addMode(gray ? kModeGray8 : kModeColor8, m, 0);
    for (int d : depths) {
      if (gray && d == 1) addMode(kModeBlackWhite, m, d);
      if (gray && d == 4) addMode(kModeGray4, m, d);
      if ((d == 8 || d == 16)) addMode(gray ? kModeGray8 : kModeColor8, m, 8);
    }
  }
  // At least one mode is always listed. The empty SANE name keeps Apply from setting a mode
  // option.
  if (caps.modes.empty()) caps.modes.push_back({kModeGray8, "", 0});

  const KRECSCANSIZE current = GeometryMaximum();
  caps.geometry = current.width > 0 && current.height > 0;
  // Without geometry options a device scans Letter width and A4 height.
  const KRECSCANSIZE standIn{MillimetresToUnits(215.9), MillimetresToUnits(297)};
  caps.maximum = caps.geometry ? current : standIn;
  for (PaperSource& s : caps.sources) {
    if (!caps.geometry) s.maximum = standIn;
    // Width and height are raised separately, so the result may be a size no single source has:
    // 10200 x 14000 and 9000 x 16800 give 10200 x 16800.
    caps.maximum = {std::max(caps.maximum.width, s.maximum.width), std::max(caps.maximum.height, s.maximum.height)};
  }
  caps.margins = FindOption(m_handle, SANE_NAME_SCAN_TL_X).Usable() && FindOption(m_handle, SANE_NAME_SCAN_TL_Y).Usable();
  caps.brightness = RangeOf(m_handle, FindOption(m_handle, SANE_NAME_BRIGHTNESS));
  caps.contrast = RangeOf(m_handle, FindOption(m_handle, SANE_NAME_CONTRAST));
  // The member is replaced only here, once the new set is complete.
  m_caps = std::move(caps);
  return REC_OK;
}

// Turns the session's values into device options. The source goes first because the ranges of
// other options can depend on it; then come mode, depth, resolution, area, brightness and
// contrast. After the first error the remaining options are skipped, while those already set stay
// set. A source or mode the device lacks is passed over without an error.
RECERR ScannerDevice::Apply(const ScannerValues& v) {
  RECERR rc = Open();
  if (rc < 0) return rc;
  if (m_started) Cancel();  // a frame started ahead belongs to the former options
  const PaperSource* source = m_caps.Source(v.source, v.duplex != kDuplexSingle);
  if (source) rc = SetString(m_handle, SANE_NAME_SCAN_SOURCE, source->saneSource);
  const bool feeder = source && source->source == kSourceAdf;
  const bool duplex = feeder && source->duplex;
  if (feeder != m_feeder || duplex != m_duplex) m_feederEmpty = false;  // another source: its paper is not known yet
  m_feeder = feeder;
  m_duplex = duplex;
  // Dropout works on a colour scan turned to grey afterwards.
  int mode = v.colourMode;
  // Without a colour mode on the device the chosen mode stays.
  if (v.dropout != kDropoutWhite && mode != kModeColor8 && m_caps.Mode(kModeColor8)) mode = kModeColor8;
  const ColourMode* colour = m_caps.Mode(mode);
  if (rc >= 0 && colour && !colour->saneMode.empty()) rc = SetString(m_handle, SANE_NAME_SCAN_MODE, colour->saneMode);
  if (rc >= 0 && colour && colour->depth) rc = SetNumber(m_handle, SANE_NAME_BIT_DEPTH, colour->depth);
  // Kept in the member because ReadFrame later writes it into the finished image.
  m_resolution = m_caps.NearestResolution(v.resolution);
  if (rc >= 0) rc = SetNumber(m_handle, SANE_NAME_SCAN_RESOLUTION, m_resolution);
  if (rc >= 0 && m_caps.geometry) {
    // Within the paper and within what the chosen source reaches.
    const KRECSCANSIZE reach = source && source->maximum.width > 0 ? source->maximum : m_caps.maximum;
    const int64_t paperWidth = std::min(v.paperSize.width, reach.width);
    const int64_t paperHeight = std::min(v.paperSize.height, reach.height);
    // A width of 0 stands for the whole paper, less the left margin: with 10200 units of paper and
    // a left edge at 1200, the width is min(10200, 9000) = 9000 and the right edge lies at 10200
    // units or 215.9 mm.
    const int64_t width = std::min<int64_t>(v.area.width ? v.area.width : paperWidth, paperWidth - v.area.left);
    const int64_t height = std::min<int64_t>(v.area.height ? v.area.height : paperHeight, paperHeight - v.area.top);
    rc = SetNumber(m_handle, SANE_NAME_SCAN_TL_X, UnitsToMillimetres(v.area.left));
    if (rc >= 0) rc = SetNumber(m_handle, SANE_NAME_SCAN_TL_Y, UnitsToMillimetres(v.area.top));
    // A margin at or beyond the paper's edge makes the width zero or negative; the minimum of one
    // unit keeps the right edge to the right of the left one.
    if (rc >= 0) rc = SetNumber(m_handle, SANE_NAME_SCAN_BR_X, UnitsToMillimetres(v.area.left + std::max<int64_t>(width, 1)));
    if (rc >= 0) rc = SetNumber(m_handle, SANE_NAME_SCAN_BR_Y, UnitsToMillimetres(v.area.top + std::max<int64_t>(height, 1)));
  }
  // The values count steps from the minimum, so it is added back: step 100 in a range from -100 to
  // 100 sets 0.
  if (rc >= 0 && m_caps.brightness.present) rc = SetNumber(m_handle, SANE_NAME_BRIGHTNESS, m_caps.brightness.min + v.brightness);
  if (rc >= 0 && m_caps.contrast.present) rc = SetNumber(m_handle, SANE_NAME_CONTRAST, m_caps.contrast.min + v.contrast);
  return rc;
}

int ScannerDevice::FeederStatus() const {
  if (!m_feeder) return kAdfNone;
  if (m_feederEmpty) return kAdfEmpty;
  // The back of a sheet is reported only while its frame is already started.
  return m_started && m_backNext ? kAdfBacksideReady : kAdfReady;
}

RECERR ScannerDevice::Start() {
  // LookAhead has already started this frame, so it is only taken over; a second sane_start would
  // skip it.
  if (m_started) {
    m_started = false;
    return REC_OK;
  }
  // Once the feeder is known to be empty the device is not asked again until Refill or a change of
  // source clears the mark.
  if (m_feeder && m_feederEmpty) return RSD_NOPAPER_ERR;
  const SANE_Status status = StartFrame();
  // Only missing paper marks the feeder as empty. After a jam or an open cover the next call tries
  // again.
  m_feederEmpty = m_feeder && status == SANE_STATUS_NO_DOCS;
  if (status != SANE_STATUS_GOOD) sane_cancel(m_handle);
  return FromStatus(status);
}

// Opens the device if needed, takes over or starts a frame and reads it. The page belongs to the
// caller and stays null on failure.
RECERR ScannerDevice::ScanPage(Progress progress, void* context, Pix** page) {
  *page = nullptr;
  RECERR rc = Open();
  if (rc < 0) return rc;
  rc = Start();
  if (rc < 0) return rc;
  rc = ReadFrame(progress, context, page);
  // Cancelling brings the device back to rest, so the next scan can start a new frame.
  if (rc < 0) {
    sane_cancel(m_handle);
    return rc;
  }
  // A two-sided source gives a sheet's front, then its back.
  m_backNext = m_duplex && !m_backNext;
  // A feeder stays in its run and starts the next frame at once, which also shows whether paper is
  // left. For any other source the scan ends here.
  if (m_feeder)
    LookAhead();
  else
    sane_cancel(m_handle);
  return rc;
}

void ScannerDevice::LookAhead() {
  const SANE_Status status = StartFrame();
  m_started = status == SANE_STATUS_GOOD;
  // Any failure to start counts as an empty feeder. It is not returned, since the page just read
  // is good either way.
  m_feederEmpty = !m_started;
  if (!m_started) sane_cancel(m_handle);
}

RECERR ScannerDevice::ReadFrame(Progress progress, void* context, Pix** page) {
  SANE_Parameters p{};
  SANE_Status status = sane_get_parameters(m_handle, &p);
  if (status != SANE_STATUS_GOOD) return FromStatus(status);
  if ((p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) || !p.last_frame || p.pixels_per_line <= 0 ||
      p.bytes_per_line <= 0 || (p.depth != 1 && p.depth != 4 && p.depth != 8 && p.depth != 16) ||
      (p.format == SANE_FRAME_RGB && (p.depth == 1 || p.depth == 4)))
    return RSD_IO_ERR;  // frames this engine cannot take apart
  const int64_t samples = static_cast<int64_t>(p.pixels_per_line) * (p.format == SANE_FRAME_RGB ? 3 : 1);
  // ToImage reads each row by its pixel count, so a shorter row would be read past its end. For
  // example, 1001 pixels of one bit need (1001 + 7) / 8 = 126 bytes.
  if (p.bytes_per_line < (samples * p.depth + 7) / 8) return RSD_IO_ERR;  // lines shorter than their pixels
  // Stays 0 when the device does not know the number of lines; then nothing is reported between 0
  // and 100 percent.
  const size_t expected = p.lines > 0 ? static_cast<size_t>(p.bytes_per_line) * static_cast<size_t>(p.lines) : 0;
  std::vector<uint8_t> data;
  data.reserve(expected);
  uint8_t buffer[65536];
  // Ten below zero, so that the report of 0 percent passes the step of ten.
  int reported = -10;
  auto report = [&](int percent) -> RECERR {
    if (!progress || percent < reported + 10) return REC_OK;
    reported = percent;
    // A nonzero answer from the callback aborts the scan.
    return progress(percent, context) ? API_PROCESS_ABORTED_ERR : REC_OK;
  };
  // The first report waits for the first bytes, and an abort of a whole frame for the
  // reader's end: the caller cancels the frame at once (see AwaitReaderEnd).
  RECERR rc = REC_OK;
  bool started = false;
  while (rc == REC_OK) {
    // All bytes are there and the next read only brings the end of the frame, so the backend's
    // reader thread gets time to finish first.
    if (expected && data.size() >= expected) AwaitReaderEnd();
    SANE_Int length = 0;
    status = sane_read(m_handle, buffer, sizeof buffer, &length);
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) return FromStatus(status);
    data.insert(data.end(), buffer, buffer + length);
    if (!started) rc = report(0);
    started = true;
    // The minimum caps the result at 100 in case the device sends more than it announced.
    if (rc == REC_OK && expected) rc = report(static_cast<int>(std::min<size_t>(data.size(), expected) * 100 / expected));
  }
  if (rc < 0) {
    if (expected && data.size() >= expected) AwaitReaderEnd();
    return rc;
  }
  if (reported < 100) {
    // After a last report of 95, the step of ten would suppress 100; setting the mark back to 90
    // lets it through.
    reported = 90;  // the end is always reported
    rc = report(100);
    if (rc < 0) return rc;
  }
  // Only full lines count: the bytes of an incomplete last line are dropped.
  const int lines = static_cast<int>(data.size() / static_cast<size_t>(p.bytes_per_line));
  if (lines <= 0) return RSD_IO_ERR;
  *page = ToImage(p, data, lines);
  if (!*page) return RSD_IO_ERR;
  pixSetResolution(*page, m_resolution, m_resolution);
  return REC_OK;
}

SANE_Status ScannerDevice::StartFrame() {
  // Has to be counted before sane_start, which may create the backend's reader thread; counted
  // afterwards, that thread would never appear as extra.
  m_threadsAtStart = ThreadCount();
  return sane_start(m_handle);
}

void ScannerDevice::AwaitReaderEnd() const {
  using namespace std::chrono_literals;
  // Waits until the process has no more threads than before the frame started. Threads begun
  // elsewhere in the program count too, so the deadline limits the wait to about 100 ms. Without
  // extra threads it returns at once.
  const auto until = std::chrono::steady_clock::now() + 100ms;
  while (ThreadCount() > m_threadsAtStart && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(200us);
}

// Does not touch the device: Start will simply try the feeder again.
void ScannerDevice::Refill() { m_feederEmpty = false; }

// Ends whatever is running and forgets which side comes next, so the following page counts as a
// front. The feeder's empty mark is kept; only Refill or a new source in Apply clears it before a
// scan.
void ScannerDevice::Cancel() {
  if (m_started && m_handle) {
    // The sheet started ahead is already being fed: it is read out to its end, so that
    // the device finishes it rather than stopping half way.
    SANE_Parameters p{};
    // Stays 0 if the frame's size is unknown, and the wait for the reader thread is then left out.
    size_t expected = 0;
    if (sane_get_parameters(m_handle, &p) == SANE_STATUS_GOOD && p.lines > 0 && p.bytes_per_line > 0)
      expected = static_cast<size_t>(p.bytes_per_line) * static_cast<size_t>(p.lines);
    uint8_t buffer[65536];
    size_t read = 0;
    for (;;) {
      if (expected && read >= expected) AwaitReaderEnd();
      SANE_Int length = 0;
      // The bytes are thrown away. The end of the frame and any error both end the loop.
      if (sane_read(m_handle, buffer, sizeof buffer, &length) != SANE_STATUS_GOOD) break;
      read += static_cast<size_t>(length);
    }
  }
  m_started = false;
  m_backNext = false;
  if (m_handle) sane_cancel(m_handle);
}

}  // namespace quenbase::scanning
