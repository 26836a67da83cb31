// The engine's result codes. A code has the layout of an HRESULT: 0 is success, negative
// codes (0x8004Cxxx, 0x8004Dxxx) are errors, positive ones (0x0004Cxxx, 0x0004Dxxx) are
// warnings, which count as success. Each has a symbolic name and a short English text,
// which kRecGetErrorInfo and kRecGetErrorUITextA answer.
//
// The constants live in namespace quenbase, so that they never clash with the type
// library's RECERR enumeration, which names the same values for automation clients.
#pragma once

#include <cstdint>

#ifndef TAV_RECERR_DEFINED
#define TAV_RECERR_DEFINED
// Defines the numeric result codes shared by the engine's C interface, all generated from one
// macro list. Each list entry joins a name, a 32-bit pattern and an English sentence, and a caller
// passes in a macro X that decides what an entry becomes, so code and text cannot drift apart.
// Here the list is expanded once, into typed constants that drop the sentence. The result type is
// signed because the top bit of the pattern carries the failure mark: a test for less than zero
// finds errors and lets warnings through. The guard around the type lets another header supply it
// first, and that definition then stands.
typedef int32_t RECERR;
#endif

// X(name, value, text): the one list of codes; add new codes here.
#define QUENBASE_ERROR_CODES(X)                                                                              \
  X(REC_OK, 0x00000000, "No error.")                                                                         \
  /* the automation server's own codes */                                                                    \
  X(TAVR_E_NOTALLOWED, 0x8004C001, "Operation not allowed.")                                                 \
  X(TAVR_E_TOOMANYENGINE, 0x8004C002, "Only one Engine object can be created.")                              \
  X(TAVR_E_ENGINEINITFAILED, 0x8004C003, "Engine not initialized.")                                          \
  X(TAVR_E_IMAGEFILESINITFAILED, 0x8004C004, "ImageFiles collection cannot be created.")                     \
  X(TAVR_E_MEMORYBITMAPSINITFAILED, 0x8004C005, "MemoryBitmaps collection cannot be created.")               \
  X(TAVR_E_UDMANAGERINITFAILED, 0x8004C006, "UDManager object cannot be created.")                           \
  X(TAVR_E_BARCODETYPESINITFAILED, 0x8004C007, "BarcodeTypes collection cannot be created.")                 \
  X(TAVR_E_MODULEINFOSINITFAILED, 0x8004C008, "ModuleInfos collection cannot be created.")                   \
  X(TAVR_E_UILANGUAGESINITFAILED, 0x8004C009, "UILanguages collection cannot be created.")                   \
  X(TAVR_E_SPELLLANGUAGESINITFAILED, 0x8004C00A, "SpellLanguages collection cannot be created.")             \
  X(TAVR_E_DOCUMENTSINITFAILED, 0x8004C00B, "Documents collection cannot be created.")                       \
  X(TAVR_E_SCANNERSINITFAILED, 0x8004C00C, "Scanners collection cannot be created.")                         \
  X(TAVR_E_SCANNERINITFAILED, 0x8004C00D, "Scanner not initialized.")                                        \
  X(TAVR_E_CONVERTERSINITFAILED, 0x8004C00E, "Converters collection cannot be created.")                     \
  X(TAVR_E_SETTINGMANAGERINITFAILED, 0x8004C00F, "SettingManager object cannot be created.")                 \
  X(TAVR_E_OBJECTISINVALID, 0x8004C010, "Invalid object: cannot be used.")                                   \
  X(TAVR_E_CONVERTERMANAGERUNKNOWN, 0x8004C011, "ConverterManager not found.")                               \
  X(TAVR_E_CONVERTERNOTFOUND, 0x8004C012, "Converter not found.")                                            \
  X(TAVR_W_ZONEINVALID, 0x0004C013, "Some zones have incorrect attributes.")                                 \
  /* engine start and end, modules, parameters */                                                            \
  X(API_PROCESS_ABORTED_ERR, 0x8004C405, "The process has been aborted.")                                    \
  X(API_MODULEMISSING_ERR, 0x8004C407, "Module not present.")                                                \
  X(API_MODULELOAD_ERR, 0x8004C408, "OS could not load a module.")                                           \
  X(API_MODULEENTRY_ERR, 0x8004C409, "A module of the engine has no entry point.")                           \
  X(API_PARAMETER_ERR, 0x8004C410, "Invalid parameter.")                                                     \
  X(API_BUFFERSIZE_ERR, 0x8004C411, "The buffer is too small.")                                              \
  X(API_INIT_ERR, 0x8004C412, "The engine is not initialized.")                                              \
  X(API_INIT_WARN, 0x0004C413, "The engine has already been initialized.")                                   \
  X(API_UILANG_ERR, 0x8004C414, "The language is not available as user-interface language.")                 \
  X(API_DIALOGCANCEL_WARN, 0x0004C415, "The dialog has been cancelled.")                                     \
  X(API_TIMEOUT_ERR, 0x8004C420, "The time-out has expired.")                                                \
  /* memory */                                                                                               \
  X(MEM_ALLOCATION_ERR, 0x8004C201, "Not enough memory.")                                                    \
  /* image files and images */                                                                               \
  X(IMF_OPEN_ERR, 0x8004C601, "The image file cannot be opened.")                                            \
  X(IMF_READ_ERR, 0x8004C602, "The image file cannot be read.")                                              \
  X(IMF_WRITE_ERR, 0x8004C603, "The image file cannot be written.")                                          \
  X(IMF_PAGE_ERR, 0x8004C604, "The image file has no such page.")                                            \
  X(IMF_PASSWORD_ERR, 0x8004C605, "The password of the file is wrong.")                                      \
  X(IMG_FORMAT_ERR, 0x8004C701, "The image format is not supported.")                                        \
  X(IMG_SIZE_ERR, 0x8004C702, "The image is too large or too small.")                                        \
  X(IMG_NOIMAGE_ERR, 0x8004C703, "The image does not exist.")                                                \
  X(IMG_BITSPERPIXEL_ERR, 0x8004C704, "The image has a colour depth the operation does not support.")        \
  X(IMG_NOMOREROWS_WARN, 0x0004C705, "All rows of the image have been read.")                                \
  /* recognition */                                                                                          \
  X(OCR_LANGUAGE_ERR, 0x8004C901, "The recognition data of a language is missing.")                          \
  X(OCR_RECOGNITION_ERR, 0x8004C902, "The recognition has failed.")                                          \
  /* scanning */                                                                                             \
  X(RSD_NOTFOUND_ERR, 0x8004C501, "Scanner not found.")                                                      \
  X(RSD_BUSY_ERR, 0x8004C502, "Scanner is busy.")                                                            \
  X(RSD_NOPAPER_ERR, 0x8004C503, "No paper in the feeder.")                                                  \
  X(RSD_PAPERJAM_ERR, 0x8004C504, "Paper jam in the feeder.")                                                \
  X(RSD_COVEROPEN_ERR, 0x8004C505, "The scanner cover is open.")                                             \
  X(RSD_IO_ERR, 0x8004C506, "Error during the communication with the scanner.")                              \
  X(RSD_NOTINIT_ERR, 0x8004C507, "Scanning is not initialized.")                                             \
  X(RSD_WARNPAPERSOURCE, 0x0004C523, "The scanner has used another paper source.")                           \
  X(RSD_BADPAPERSOURCE, 0x8004C524, "The scanner does not support the paper source.")                        \
  X(RSD_WARNRESOLUTION, 0x0004C525, "The scanner has used another resolution.")                              \
  X(RSD_WARNPAPERSIZE, 0x0004C529, "The scanner has used another paper size.")                               \
  X(RSD_WARNDUPLEX, 0x0004C52D, "The scanner has used another duplex mode.")                                 \
  /* spell checking */                                                                                       \
  X(SPL_NOINIT_ERR, 0x8004D002, "No user dictionary is open.")                                               \
  X(SPL_OPEN_ERR, 0x8004D003, "A user dictionary is already open.")                                          \
  X(SPL_NOTFOUND_ERR, 0x8004D004, "Section not found.")                                                      \
  X(SPL_ITEMNOTFOUND_ERR, 0x8004D005, "Item not found.")                                                     \
  X(SPL_FILEFORMAT_ERR, 0x8004D006, "The user dictionary file cannot be read.")                              \
  X(SPL_FILEOPEN_ERR, 0x8004D007, "The user dictionary file cannot be opened.")                              \
  X(SPL_FILEWRITE_ERR, 0x8004D008, "The user dictionary file cannot be written.")                            \
  X(SPL_LANGUAGE_ERR, 0x8004D009, "The spelling dictionary of the language is not installed.")              \
  X(SPL_NOMORE_WARN, 0x0004D00B, "No more items.")                                                           \
  /* the setting store */                                                                                    \
  X(STSMN_NOTFOUND_ERR, 0x8004D907, "Node not found.")                                                       \
  X(STSMN_EXISTS_ERR, 0x8004D908, "Node already exists.")                                                    \
  X(STSMN_NOTENUM_ERR, 0x8004D909, "The setting is not an enumeration.")                                     \
  X(STSMN_TYPE_ERR, 0x8004D90A, "The setting has another type.")                                             \
  X(STSMN_DELETE_ERR, 0x8004D90B, "The node cannot be deleted.")                                             \
  X(STS_FILEOPEN_ERR, 0x8004D90C, "The setting file cannot be read.")                                        \
  X(STS_FILEWRITE_ERR, 0x8004D90D, "The setting file cannot be written.")                                    \
  X(STS_FILEFORMAT_ERR, 0x8004D90E, "The setting file is not valid.")                                        \
  /* documents: zone operations */                                                                           \
  X(DOCUMENT_ZOP_ERR, 0x8004DC0A, "Zone operation error.")                                                   \
  X(DOCUMENT_ZOP_NOTFOUND_ERR, 0x8004DC0B, "Zone not found.")                                                \
  X(DOCUMENT_ZOP_SHAPE_ERR, 0x8004DC0C, "Zone has invalid shape.")                                           \
  X(DOCUMENT_ZOP_NEEDOCR_ERR, 0x8004DC0D, "OCR needed.")                                                     \
  /* workflows */                                                                                            \
  X(WORKFLOW_START_ERR, 0x8004DD01, "The starting of the active workflow has failed.")                       \
  X(WORKFLOW_PROCESSED_ERR, 0x8004DD02, "The workflow is already processed.")                                \
  X(WORKFLOW_INTERACTIVE_ERR, 0x8004DD03, "The workflow step is not in interactive mode.")                   \
  X(WORKFLOW_INPUT_ERR, 0x8004DD04, "The workflow doesn't need any input file.")                             \
  X(WORKFLOW_OUTPUT_ERR, 0x8004DD05, "The workflow doesn't need any output file.")                           \
  X(WORKFLOW_CREATION_ERR, 0x8004DD06, "Workflow creation error.")                                           \
  X(WORKFLOW_INACTIVE_ERR, 0x8004DD07, "The workflow is inactive but the method needs an active one.")       \
  X(WORKFLOW_ACTIVE_ERR, 0x8004DD08, "The workflow is active but the method needs an inactive one.")         \
  X(WORKFLOW_INVALID_ERR, 0x8004DD09, "The workflow definition is invalid or doesn't exist.")                \
  X(WORKFLOW_DOCUMENT_ERR, 0x8004DD0A, "The workflow definition doesn't belong to document.")                \
  X(WORKFLOW_ITEMNOTFOUND_ERR, 0x8004DD0B, "Item not found.")                                                \
  X(WORKFLOW_PARAMNOTFOUND_ERR, 0x8004DD0C, "Parameter not found.")

namespace quenbase {

// Pasting u onto the value makes the literal unsigned, and the cast then reinterprets its 32 bits
// as signed: API_PARAMETER_ERR, 0x8004C410, is 2147795984 unsigned and becomes -2147171312, while
// API_INIT_WARN, 0x0004C413, has the top bit clear and stays 312339. Because of the paste, a value
// in the list must be a bare literal; a parenthesised expression would not compile, and a macro
// name would not be expanded first. The text parameter is unused here but must be accepted, since
// every entry passes three arguments. The inline constants can be defined in a header included by
// many source files without clashing at link time.
#define QUENBASE_DECLARE_CODE(name, value, text) inline constexpr RECERR name = static_cast<RECERR>(value##u);
// Expands to one constant per entry; the semicolon comes from the helper macro because the list
// has no separators. Two entries with the same name fail to compile here, but two with the same
// value pass unnoticed, so check a new number against the list. The list is a single logical line:
// each row except the last needs its trailing backslash, and a row appended at the end needs one
// added to the row before it. Notes inside the list must use the block comment form, as a double
// slash would swallow all the rows joined after it. The helper is undefined afterwards, while the
// list stays available for further expansions.
QUENBASE_ERROR_CODES(QUENBASE_DECLARE_CODE)
#undef QUENBASE_DECLARE_CODE

}  // namespace quenbase
