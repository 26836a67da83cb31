// The engine's scanning functions (libQuenbase.so), over SANE. Every function returns a
// RECERR. The functions that take a session act on that settings collection's selected
// scanner; the caller serialises the requests that depend on the selection. Sizes,
// positions and extents are in 1/1200 inch; resolutions in dots per inch.
//
// SANE reads its own configuration from SANE_CONFIG_DIR where that is set. Scanner names
// are the SANE device names ("test:0"); narrow texts are UTF-8.
#pragma once

#include <cstdint>

#include "QuenbaseErrors.h"
#include "tav/types.h"

#ifndef QUENBASE_API
#define QUENBASE_API EXTERN_C TAV_EXPORT
#endif

#pragma pack(push, 4)
// A size: width, height.
typedef struct KRECSCANSIZE {
  int32_t width;
  int32_t height;
} KRECSCANSIZE;

// A scanning area: left, top, width, height (extents, not edges).
typedef struct KRECSCANAREA {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
} KRECSCANAREA;

// What the progress callback is handed while a page is scanned: kind 0 is progress, with
// the percentage done.
typedef struct KRECPROGRESS {
  int32_t kind;
  int32_t percent;
} KRECPROGRESS;
#pragma pack(pop)

// The progress callback: 0 goes on, any other answer aborts the page in progress.
typedef int (*KRECPROGRESSCALLBACK)(const KRECPROGRESS* progress, void* context);

// ---------------------------------------------------------------------------
// Initialisation, listing, selection.

// Starts scanning: SANE is initialised and its devices listed; a setting node is made for
// each device. location (SCCFG_LOC 0 to 2) names where the engine keeps its own scanner
// configuration; window and reserved are stored only. API_INIT_ERR while the engine is
// stopped (its last kRecQuit also ends scanning); API_PARAMETER_ERR for another location;
// REC_OK when scanning was already started (the location is kept).
QUENBASE_API RECERR kRecScanInitW(HWND window, int reserved, int location, LPCWSTR company);

// Ends scanning: every open device is closed and SANE is shut down. REC_OK also when
// scanning was not started; RSD_BUSY_ERR, ending nothing, while a session holds a device
// reserved (a scan may be reading from it).
QUENBASE_API RECERR kRecScanQuit();

// *count = the number of scanners (always written, 0 when scanning is not started). With
// names non-null, *names gets a block of count terminated names laid end to end, to be
// given back with kRecDeleteScannerNamesA. reserved must be 0.
QUENBASE_API RECERR kRecGetScannersA(int reserved, int* count, char** names);
QUENBASE_API RECERR kRecDeleteScannerNamesA(char* names);

// The full name of a scanner's setting node: "Scanners." and the device name with every
// character outside [A-Za-z0-9_] replaced by '_' ("test:0" gives "Scanners.test_0").
// Answers the name's length without the terminator; with a non-null buffer also copies
// the name (size bytes, terminator included; API_BUFFERSIZE_ERR, empty, when it does not
// fit).
QUENBASE_API RECERR kRecCreateScannerSettingName(LPCSTR name, LPSTR buffer, int size);

// The session's selected scanner: *name is a text owned by the engine (valid until the
// next selection of the session), "" when none is selected.
QUENBASE_API RECERR kRecGetScannerSelectedA(int session, LPCSTR* name);
// Selects a scanner by name ("" selects none); RSD_NOTFOUND_ERR for a name the engine
// does not list. reserved must be 0.
QUENBASE_API RECERR kRecSetScannerSelectedA(int session, LPCSTR name, int reserved);
// As kRecSetScannerSelectedA; a null name selects the engine's default scanner (the
// first listed).
QUENBASE_API RECERR kRecSetScannerSelectedW(int session, LPCWSTR name, int reserved);
QUENBASE_API RECERR kRecSetScannerUnselected(int session);

// The scanner wizard: no dialog exists here. The devices are listed again and, when the
// engine's session has no selection, the first is selected.
QUENBASE_API RECERR kRecScannerWizardA(HWND window, LPCSTR applicationName);
QUENBASE_API RECERR kRecScannerWizardByNameA(HWND window, LPCSTR name, int reserved, int flags);

// Reserving opens the session's scanner for that session alone; RSD_BUSY_ERR while
// another session holds it. Releasing cancels a frame started ahead and gives it back.
QUENBASE_API RECERR kRecReserveScanner(int session);
QUENBASE_API RECERR kRecReleaseScanner(int session);
// REC_OK when the session's scanner is idle; RSD_BUSY_ERR while any session holds it.
QUENBASE_API RECERR kRecCheckScannerReady(int session);
// "<vendor> <model> (SANE <backend> <major.minor.build>)" into buffer (size bytes).
QUENBASE_API RECERR kRecGetScannerVersionA(int session, LPSTR buffer, int size);

// The session's scanner settings back to the device's defaults.
QUENBASE_API RECERR kRecSetScanDefaults(int session);
// 1: errors are returned, never shown. Stored per session.
QUENBASE_API RECERR kRecSetScanErrorMode(int session, int mode);
// Applies the session's scanner settings to the device's options.
QUENBASE_API RECERR kRecSetScanParamsBySettings(int session);
// Cancels what the device does; the settings stay.
QUENBASE_API RECERR kRecResetScanner(int session);

// ---------------------------------------------------------------------------
// Start mode, sizes, paper size, area, feeder.

QUENBASE_API RECERR kRecGetScanStartMode(int session, int* mode);
QUENBASE_API RECERR kRecSetScanStartMode(int session, int mode);
QUENBASE_API RECERR kRecGetScanStartModeCapa(int session, int* capability);

// The device's maximum area and the sizes of its sources; a source the device lacks
// answers {0, 0} and RSD_BADPAPERSOURCE.
QUENBASE_API RECERR kRecGetScannerSize(int session, KRECSCANSIZE* size);
QUENBASE_API RECERR kRecGetScannerFlatbedSize(int session, KRECSCANSIZE* size);
QUENBASE_API RECERR kRecGetScannerADFSize(int session, KRECSCANSIZE* size);
QUENBASE_API RECERR kRecGetScannerTransparencySize(int session, KRECSCANSIZE* size);

// *supported = 1 when the paper (turned for landscape) fits the source's area.
QUENBASE_API RECERR kRecIsScanPaperSizeSupported(int session, int paperSize, int portrait, int paperSource,
                                                 int* supported);
// A paper size larger than the device is clipped (RSD_WARNPAPERSIZE); a size below one
// unit is refused (API_PARAMETER_ERR).
QUENBASE_API RECERR kRecGetScanPaperSize(int session, KRECSCANSIZE* size);
QUENBASE_API RECERR kRecSetScanPaperSize(int session, const KRECSCANSIZE* size);
// The area is clipped to the device (RSD_WARNPAPERSIZE); a width or height of 0 means up
// to the paper's edge.
QUENBASE_API RECERR kRecGetScanArea(int session, KRECSCANAREA* area);
QUENBASE_API RECERR kRecSetScanArea(int session, const KRECSCANAREA* area);
// The size of a standard paper format (RSDPP), portrait; API_PARAMETER_ERR for the
// formats without a size (mixed, auto, custom, scanner maximum) and unknown values.
QUENBASE_API RECERR kRecGetScanStandardPaperSize(int paperSize, KRECSCANSIZE* size);
// With null arrays *count = the number of (size, orientation) pairs that fit the source;
// else fills min(*count, n) pairs in size order, portrait before landscape, and sets
// *count to the number filled. A source the device lacks supports none.
QUENBASE_API RECERR kRecGetPaperSizesSupported(int session, uint64_t* count, int* sizes, int* orientations,
                                               int paperSource);
// 0x2: the paper size can be set; 0x8: the margins can be set.
QUENBASE_API RECERR kRecGetScanAdjustCapa(int session, int* capability);
// SANE has no feeder commands: REC_OK when the source is a feeder, else RSD_BADPAPERSOURCE.
QUENBASE_API RECERR kRecScanPreloadADF(int session);
QUENBASE_API RECERR kRecScanUnloadADF(int session);
QUENBASE_API RECERR kRecScanReloadADF(int session);
// RSDAS: 0 for a flatbed, 2 while another sheet waits in the feeder, 1 when it is empty.
QUENBASE_API RECERR kRecGetScanADF(int session, int* status);

// ---------------------------------------------------------------------------
// Paper source, duplex, image properties. Values outside what the device offers are
// refused with API_PARAMETER_ERR unless said otherwise.

// The whole RSDPS word; its source bits choose the SANE source.
QUENBASE_API RECERR kRecGetScanPaperSource(int session, int* source);
QUENBASE_API RECERR kRecSetScanPaperSource(int session, int source);
QUENBASE_API RECERR kRecGetScanPaperSourceCapa(int session, int* capability);
// A duplex mode the device lacks gives single-sided scanning and RSD_WARNDUPLEX.
QUENBASE_API RECERR kRecGetScanDuplex(int session, int* duplex);
QUENBASE_API RECERR kRecSetScanDuplex(int session, int duplex);
QUENBASE_API RECERR kRecGetScanDuplexCapa(int session, int* capability);
// A resolution the device lacks gives the nearest one and RSD_WARNRESOLUTION.
QUENBASE_API RECERR kRecGetScanResolutionCapa(int session, int* capability);
QUENBASE_API RECERR kRecGetScanResolution(int session, int* dpi);
QUENBASE_API RECERR kRecSetScanResolution(int session, int dpi);
// Orientation (RSDOR) is applied to each page after it is scanned.
QUENBASE_API RECERR kRecGetScanOrientationCapa(int session, int* capability);
QUENBASE_API RECERR kRecGetScanOrientation(int session, int* orientation);
QUENBASE_API RECERR kRecSetScanOrientation(int session, int orientation);
QUENBASE_API RECERR kRecGetScanAutoBrightnessCapa(int session, int* capability);
// Brightness and contrast: in steps of the device (0 to the maximum) or in percent
// (0 to 100); applied to each page after it is scanned when the device has no option.
QUENBASE_API RECERR kRecGetScanBrightness(int session, int* percent);
QUENBASE_API RECERR kRecSetScanBrightness(int session, int percent);
QUENBASE_API RECERR kRecGetScanBrightnessVal(int session, int* steps);
QUENBASE_API RECERR kRecSetScanBrightnessVal(int session, int steps);
QUENBASE_API RECERR kRecGetScanBrightnessMaxVal(int session, int* steps);
QUENBASE_API RECERR kRecGetScanBrightnessDefVal(int session, int* steps);
QUENBASE_API RECERR kRecGetScanContrast(int session, int* percent);
QUENBASE_API RECERR kRecSetScanContrast(int session, int percent);
QUENBASE_API RECERR kRecGetScanContrastVal(int session, int* steps);
QUENBASE_API RECERR kRecSetScanContrastVal(int session, int steps);
QUENBASE_API RECERR kRecGetScanContrastMaxVal(int session, int* steps);
QUENBASE_API RECERR kRecGetScanContrastDefVal(int session, int* steps);
// Colour mode (RSDII): one mode bit; the capability also carries RSDII_PACKED.
QUENBASE_API RECERR kRecGetScanBitsPerSampleCapa(int session, int* capability);
QUENBASE_API RECERR kRecGetScanBitsPerSample(int session, int* mode);
QUENBASE_API RECERR kRecSetScanBitsPerSample(int session, int mode);
// Dropout colour (RSDLC), applied to grey and black-and-white pages after the scan.
QUENBASE_API RECERR kRecGetScanDropoutCapa(int session, int* capability);
QUENBASE_API RECERR kRecGetScanDropout(int session, int* colour);
QUENBASE_API RECERR kRecSetScanDropout(int session, int colour);

// Raw access by number. Capabilities (RSDSC), in order from 0: start mode, paper source,
// duplex, resolution, orientation, automatic brightness, colour mode, dropout, adjustment.
// Parameters (RSDSP), in order from 0: start mode, paper source, duplex, resolution,
// orientation, brightness (steps), contrast (steps), colour mode, dropout.
// API_PARAMETER_ERR for another number.
QUENBASE_API RECERR kRecGetScanCapa(int session, int capability, unsigned int* value);
QUENBASE_API RECERR kRecGetScanParam(int session, int parameter, unsigned int* value);
QUENBASE_API RECERR kRecSetScanParam(int session, int parameter, unsigned int value);

// ---------------------------------------------------------------------------
// Progress of a page scan: callback (or null to remove it) and its context, per session.
QUENBASE_API RECERR kRecSetCBProgMon(int session, KRECPROGRESSCALLBACK callback, void* context);
