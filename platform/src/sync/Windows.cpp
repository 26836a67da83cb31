// Creating, destroying and reading windows.
#include <unistd.h>

#include "sync/MessageQueue.h"
#include "sync/Window.h"
#include "sync/WindowClass.h"
#include "tav/win32.h"

namespace tav::sync {
namespace {

std::shared_ptr<Window> CheckedWindow(HWND hwnd) {
  auto window = WindowOf(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

// Returns 0 both for a failure and for a stored zero; the last error is set on failure but not
// cleared on success.
LONG_PTR GetValue(HWND hwnd, int index, size_t size) {
  auto window = CheckedWindow(hwnd);
  if (!window) return 0;
  LONG_PTR value = 0;
  if (!window->Get(index, size, &value)) SetLastError(ERROR_INVALID_INDEX);
  return value;
}

LONG_PTR SetValue(HWND hwnd, int index, size_t size, LONG_PTR value) {
  auto window = CheckedWindow(hwnd);
  if (!window) return 0;
  // Another thread may change a window's other values, but its procedure can be replaced by the
  // owner alone.
  if (window->Owner() != GetCurrentThreadId() && index == GWLP_WNDPROC) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR previous = 0;
  if (!window->Set(index, size, value, &previous)) SetLastError(ERROR_INVALID_INDEX);
  return previous;
}

}  // namespace
}  // namespace tav::sync

using namespace tav::sync;

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  auto windowClass = FindWindowClass(lpClassName);
  if (!windowClass) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // A parent may be absent, HWND_MESSAGE or an existing window; another handle is refused before
  // anything is created.
  if (hWndParent != nullptr && hWndParent != HWND_MESSAGE && !WindowOf(hWndParent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  MessageQueue& queue = CurrentQueue();
  auto window = std::make_shared<Window>(Window::Setup{GetCurrentThreadId(), windowClass->proc, windowClass->extraBytes,
                                                       dwStyle, dwExStyle, reinterpret_cast<LONG_PTR>(hMenu),
                                                       hInstance, hWndParent});
  // The window must be in the table before the first message, because CallWindow finds it by its
  // handle.
  auto hwnd = static_cast<HWND>(tav::kernel::Insert(window));
  queue.AddWindow(hwnd);
  // Lives on this stack frame, so the procedure may use the pointer only while it handles the two
  // creation messages. The members run from height to width and from y to x, the reverse of the
  // parameters.
  CREATESTRUCTW create{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
                       lpWindowName, lpClassName, dwExStyle};
  auto createArgument = reinterpret_cast<LPARAM>(&create);
  // WM_NCCREATE refuses with 0, WM_CREATE with -1. After the first refusal WM_CREATE is not sent,
  // but DestroyWindow still sends its two messages, so a procedure can see WM_DESTROY without
  // WM_CREATE.
  if (!CallWindow(hwnd, WM_NCCREATE, 0, createArgument) || CallWindow(hwnd, WM_CREATE, 0, createArgument) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  auto window = CheckedWindow(hWnd);
  if (!window) return FALSE;
  if (window->Owner() != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A procedure that calls DestroyWindow again while handling WM_DESTROY ends here with TRUE, and
  // the messages are not repeated.
  if (!window->BeginDestroy()) return TRUE;
  CallWindow(hWnd, WM_DESTROY, 0, 0);
  CallWindow(hWnd, WM_NCDESTROY, 0, 0);
  CurrentQueue().RemoveWindow(hWnd);
  // Comes after both messages: without the table entry CallWindow would return 0 and the procedure
  // would not hear of the end.
  tav::kernel::Remove(hWnd);
  return TRUE;
}

// WM_NCCREATE needs a nonzero answer, or CreateWindowExW gives up; the 0 for WM_CREATE lets
// creation go on.
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
  switch (Msg) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    default: return 0;
  }
}

// Still TRUE while the destroy messages are handled, as the handle leaves the table after them.
BOOL WINAPI IsWindow(HWND hWnd) { return WindowOf(hWnd) ? TRUE : FALSE; }

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
  if (nIndex == GWLP_WNDPROC || nIndex == GWLP_HINSTANCE || nIndex == GWLP_HWNDPARENT) {
    SetLastError(ERROR_INVALID_INDEX);  // pointer-sized: GetWindowLongPtrW only
    return 0;
  }
  return static_cast<LONG>(GetValue(hWnd, nIndex, sizeof(LONG)));
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  if (nIndex == GWLP_WNDPROC || nIndex == GWLP_HINSTANCE || nIndex == GWLP_HWNDPARENT) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // The new value is sign-extended to LONG_PTR on the way in, and the previous one is cut back to
  // LONG.
  return static_cast<LONG>(SetValue(hWnd, nIndex, sizeof(LONG), dwNewLong));
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) { return GetValue(hWnd, nIndex, sizeof(LONG_PTR)); }

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  return SetValue(hWnd, nIndex, sizeof(LONG_PTR), dwNewLong);
}

int WINAPI GetDlgCtrlID(HWND hWnd) { return static_cast<int>(GetValue(hWnd, GWLP_ID, sizeof(LONG_PTR))); }

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  auto window = CheckedWindow(hWnd);
  if (!window) return 0;
  // Windows belong to threads of this process, so its own id is the answer; an unknown handle
  // leaves the output untouched.
  if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(getpid());
  return window->Owner();
}
