// Kernel objects and waits, events, threads, thread message queues and the windows a
// program registers with the platform. Every HANDLE and HWND is a key into the platform's
// handle table, never a pointer.
#pragma once

#include "tav/types.h"

// ---------------------------------------------------------------------------
// Waits.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259u

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Closes any kernel-object handle (event, thread, file). FALSE + ERROR_INVALID_HANDLE for
// an unknown handle.
EXTERN_C BOOL WINAPI CloseHandle(HANDLE hObject);

// Events. Named events are not supported: a non-null name fails with ERROR_NOT_SUPPORTED.
EXTERN_C HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                               BOOL bInitialState, LPCWSTR lpName);
EXTERN_C BOOL WINAPI SetEvent(HANDLE hEvent);
EXTERN_C BOOL WINAPI ResetEvent(HANDLE hEvent);

// On a single-threaded apartment's thread a wait with INFINITE keeps dispatching messages
// sent or posted to the thread's windows (incoming cross-apartment calls among them).
EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
EXTERN_C DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                                        DWORD dwMilliseconds);

// ---------------------------------------------------------------------------
// Threads. Thread ids are 32-bit, unique while the process runs; the thread handle is
// signalled when the thread has ended.
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

// CREATE_SUSPENDED is not supported (ERROR_NOT_SUPPORTED).
EXTERN_C HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                               LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                               DWORD dwCreationFlags, LPDWORD lpThreadId);
EXTERN_C BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
EXTERN_C DWORD WINAPI GetCurrentThreadId();
EXTERN_C DWORD WINAPI GetThreadId(HANDLE hThread);

// ---------------------------------------------------------------------------
// Messages.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// Queue-status bits for MsgWaitForMultipleObjects(Ex).
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
#define MWMO_INPUTAVAILABLE 0x0004u

// The first call on a thread creates its message queue.
EXTERN_C BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                             UINT wRemoveMsg);
// Blocks until a message arrives: > 0 for a message, 0 for WM_QUIT, -1 on error.
EXTERN_C BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
EXTERN_C BOOL WINAPI TranslateMessage(const MSG* lpMsg);
EXTERN_C LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
EXTERN_C BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C void WINAPI PostQuitMessage(int nExitCode);
// Returns WAIT_OBJECT_0 + nCount when the calling thread's queue holds input of dwWakeMask:
// a message in the queue, whether or not it was seen before (so MWMO_INPUTAVAILABLE is
// always in effect). With fWaitAll / MWMO_WAITALL the wait ends when every handle is
// signalled or, as for wait-any, when input arrives.
EXTERN_C DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                                           DWORD dwMilliseconds, DWORD dwWakeMask);
EXTERN_C DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles,
                                                             DWORD dwMilliseconds, DWORD dwWakeMask, DWORD dwFlags);

// ---------------------------------------------------------------------------
// Windows: message-only windows owned by the creating thread. CreateWindowExW sends
// WM_NCCREATE and WM_CREATE, DestroyWindow (owner thread only) WM_DESTROY and
// WM_NCDESTROY; a thread's windows are destroyed, without messages, when it ends.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef WORD ATOM;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HANDLE hCursor;
  HANDLE hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
#define MAKEINTATOM(i) ((LPCWSTR)((ULONG_PTR)((WORD)(i))))

#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)

#define WS_OVERLAPPED 0x00000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_POPUP 0x80000000u

#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008u
#define SMTO_ERRORONEXIT 0x0020u

inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;

EXTERN_C ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx);
EXTERN_C BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
EXTERN_C HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                                                DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                                HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
EXTERN_C BOOL WINAPI DestroyWindow(HWND hWnd);
EXTERN_C LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C BOOL WINAPI IsWindow(HWND hWnd);
EXTERN_C LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
EXTERN_C LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
EXTERN_C LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
EXTERN_C LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
EXTERN_C int WINAPI GetDlgCtrlID(HWND hWnd);
EXTERN_C DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
EXTERN_C BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// On the owner's thread the window procedure is called directly; from another thread the
// message goes to the owner and the sender waits, answering messages sent to its own
// windows (not with SMTO_BLOCK). SMTO_ABORTIFHUNG has no effect: no thread counts as hung.
EXTERN_C LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                                       UINT fuFlags, UINT uTimeout, DWORD_PTR* lpdwResult);
