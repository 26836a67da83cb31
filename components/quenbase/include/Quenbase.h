// The OCR engine's C interface (libQuenbase.so). Every function returns a RECERR: REC_OK
// (0) for success, a negative code for an error, a positive one for a warning. Narrow
// texts are UTF-8; wide texts are UTF-16. Output buffers are bounded by the size the
// caller gives and are always terminated.
#pragma once

#include "QuenbaseErrors.h"
#include "tav/types.h"

#define QUENBASE_API EXTERN_C TAV_EXPORT

// ---------------------------------------------------------------------------
// Result texts.

// Sets *name to the code's symbolic name ("API_MODULELOAD_ERR"), a text owned by the
// engine. An unknown code sets *name to null and answers API_PARAMETER_ERR.
QUENBASE_API RECERR kRecGetErrorInfo(RECERR code, LPCSTR* name);

// Copies the code's user-interface text into buffer. On entry *size is the buffer's size
// in bytes; on return it is the size the whole text needs, terminator included. A text
// longer than the buffer is cut, terminated and answered with API_BUFFERSIZE_ERR; an
// unknown code gives an empty text and API_PARAMETER_ERR. The texts are English whatever
// uiLanguage says; reserved is not used.
QUENBASE_API RECERR kRecGetErrorUITextA(RECERR code, int uiLanguage, int reserved, LPSTR buffer, int* size);

// ---------------------------------------------------------------------------
// Paths.

// Copies the folder of the engine library, ending in '/', into path (size characters,
// terminator included). A path that does not fit is not cut: path is left empty and the
// result is API_BUFFERSIZE_ERR.
QUENBASE_API RECERR kRecGetDllPathW(LPWSTR path, int size);
