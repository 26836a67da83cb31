// A client of the platform layer: it includes only platform.h and links libtavplatform.so,
// and calls each function a client or a server uses once. Behaviour is tested in the
// areas' own tests; this checks that every name is declared, exported and callable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform.h"

namespace {

// A counted object that can aggregate the free-threaded marshaler.
struct Counted : IUnknown {
  // Answers IUnknown itself and passes IMarshal on to the aggregated marshaler. Other interfaces
  // get a null pointer and E_NOINTERFACE, as COM requires of a failed query.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // The marshaler's inner unknown is asked directly. Under aggregation the IMarshal it returns
    // counts on the outer object, so no AddRef is made here.
    if (riid == IID_IMarshal && marshaler != nullptr) return marshaler->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs); }
  // Reaching zero deletes nothing, because the object lives on its creator's stack.
  STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs); }
  // Starts at 1 for the stack frame that owns the object, so a balanced test ends at 1 again.
  volatile LONG refs = 1;
  // Holds the inner unknown of the aggregated marshaler. Nothing in this struct releases it, so
  // the code that created it has to.
  IUnknown* marshaler = nullptr;
};

std::u16string TempFolder() {
  char16_t path[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, path);
  EXPECT_GT(n, 0u);
  // The returned length excludes the terminator, so the string is built from exactly n units.
  return std::u16string(path, n);
}

TEST(Client, GuidsAndStrings) {
  const GUID guid = tav::MakeGuid("6A1C0099-7E57-4A11-9C0D-000000000099");
  OLECHAR text[TAV_GUID_STRING_CHARS];
  // The returned count includes the terminating null, so a complete string fills the whole buffer.
  EXPECT_EQ(StringFromGUID2(guid, text, TAV_GUID_STRING_CHARS), TAV_GUID_STRING_CHARS);
  CLSID clsid;
  IID iid;
  EXPECT_EQ(CLSIDFromString(text, &clsid), S_OK);
  EXPECT_EQ(IIDFromString(text, &iid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, guid));
  EXPECT_TRUE(IsEqualGUID(IidOf<IDispatch>(), IID_IDispatch));

  BSTR a = SysAllocString(u"abc");
  // Only the first four units are taken, giving "abcd". That makes a ("abc") compare as less than
  // b until a is reallocated below.
  BSTR b = SysAllocStringLen(u"abcdef", 4);
  BSTR c = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringLen(a), 3u);
  EXPECT_EQ(SysStringByteLen(c), 3u);
  EXPECT_EQ(VarBstrCmp(a, b, 0, 0), static_cast<HRESULT>(VARCMP_LT));
  EXPECT_TRUE(SysReAllocString(&a, u"abcd"));
  // Reallocation frees the old string and stores the new one through the pointer. Both a and c are
  // now "abcd", so their concatenation has 4 + 4 = 8 units.
  EXPECT_TRUE(SysReAllocStringLen(&c, u"abcd", 4));
  EXPECT_EQ(VarBstrCmp(a, b, 0, 0), static_cast<HRESULT>(VARCMP_EQ));
  BSTR joined = nullptr;
  EXPECT_EQ(VarBstrCat(a, c, &joined), S_OK);
  EXPECT_EQ(SysStringLen(joined), 8u);
  for (BSTR s : {a, b, c, joined}) SysFreeString(s);
}

TEST(Client, Variants) {
  // The copy and conversion calls clear their destination first, so each variant must be
  // initialised before its first use as a target.
  VARIANT v, copy, converted;
  VariantInit(&v);
  VariantInit(&copy);
  VariantInit(&converted);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"12");
  EXPECT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_EQ(VariantChangeType(&converted, &copy, 0, VT_I4), S_OK);
  EXPECT_EQ(converted.lVal, 12);
  VARIANT ref;
  VariantInit(&ref);
  // This variant only points at v and owns nothing, so it is not cleared at the end.
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &v;
  // Follows the reference and copies the string it finds. The result is a plain VT_BSTR without
  // the by-reference flag, and the string copy held before is freed.
  EXPECT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_EQ(VariantChangeTypeEx(&converted, &copy, LOCALE_USER_DEFAULT, 0, VT_R8), S_OK);
  EXPECT_EQ(converted.dblVal, 12.0);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(VariantClear(&converted), S_OK);
}

TEST(Client, SafeArrays) {
  // Each bound is a count followed by a lower bound, so the first dimension runs from 1 to 2 and
  // the second from 0 to 2.
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};
  SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(SafeArrayGetDim(grid), 2u);
  EXPECT_EQ(SafeArrayGetElemsize(grid), 4u);
  LONG low = 0, high = 0;
  // Dimensions are numbered from 1 here, although the bounds array is indexed from 0. The upper
  // bound of dimension 2 is 0 + 3 - 1 = 2.
  EXPECT_EQ(SafeArrayGetLBound(grid, 1, &low), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(grid, 2, &high), S_OK);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 2);
  // Indices are given in dimension order: 2 is the last index of the first dimension and 1 the
  // middle of the second.
  LONG at[2] = {2, 1};
  LONG value = 7;
  EXPECT_EQ(SafeArrayPutElement(grid, at, &value), S_OK);
  // Cleared so that the 7 checked below can only have come from the array.
  value = 0;
  EXPECT_EQ(SafeArrayGetElement(grid, at, &value), S_OK);
  EXPECT_EQ(value, 7);
  void* element = nullptr;
  EXPECT_EQ(SafeArrayPtrOfIndex(grid, at, &element), S_OK);
  void* data = nullptr;
  // Access takes a lock and Unaccess drops it. The calls must balance, because a locked array
  // cannot be redimensioned or destroyed.
  EXPECT_EQ(SafeArrayAccessData(grid, &data), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(grid), S_OK);
  EXPECT_EQ(SafeArrayLock(grid), S_OK);
  EXPECT_EQ(SafeArrayUnlock(grid), S_OK);
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(grid, &vt), S_OK);
  EXPECT_EQ(vt, VT_I4);
  SAFEARRAY* copy = nullptr;
  EXPECT_EQ(SafeArrayCopy(grid, &copy), S_OK);
  // Unlike SafeArrayCopy, this fills an existing array, which must match the source in shape.
  EXPECT_EQ(SafeArrayCopyData(grid, copy), S_OK);
  SAFEARRAYBOUND longer{4, 0};
  // Only the last dimension can change, here from 3 to 4 elements, and its lower bound stays 0.
  EXPECT_EQ(SafeArrayRedim(copy, &longer), S_OK);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(grid), S_OK);

  SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, 2);
  SafeArrayDestroy(names);
  // For interface elements the extra argument is the interface ID to store with the array, which
  // SafeArrayGetIID then reads back.
  SAFEARRAY* objects = SafeArrayCreateVectorEx(VT_UNKNOWN, 0, 1, const_cast<IID*>(&IID_IDispatch));
  GUID iid;
  EXPECT_EQ(SafeArrayGetIID(objects, &iid), S_OK);
  EXPECT_EQ(SafeArraySetIID(objects, IID_IUnknown), S_OK);
  SafeArrayDestroy(objects);
  SAFEARRAYBOUND one{1, 0};
  SAFEARRAY* ex = SafeArrayCreateEx(VT_VARIANT, 1, &one, nullptr);
  SafeArrayDestroy(ex);

  SAFEARRAY* records = nullptr;
  EXPECT_EQ(SafeArrayAllocDescriptorEx(VT_RECORD, 1, &records), S_OK);
  EXPECT_EQ(SafeArraySetRecordInfo(records, nullptr), S_OK);
  // A non-null start value shows that the call really writes null. The pointer is never
  // dereferenced.
  IRecordInfo* info = reinterpret_cast<IRecordInfo*>(1);
  EXPECT_EQ(SafeArrayGetRecordInfo(records, &info), S_OK);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(SafeArrayDestroyDescriptor(records), S_OK);

  SAFEARRAY* manual = nullptr;
  EXPECT_EQ(SafeArrayAllocDescriptor(1, &manual), S_OK);
  // A bare descriptor knows neither element size nor bounds. Both must be filled in before the
  // data is allocated, here 3 elements of 2 bytes, or 6 bytes.
  manual->cbElements = 2;
  manual->rgsabound[0] = {3, 0};
  EXPECT_EQ(SafeArrayAllocData(manual), S_OK);
  EXPECT_EQ(SafeArrayDestroyData(manual), S_OK);
  // The data goes first and the descriptor last, since freeing the descriptor loses the only
  // pointer to the data.
  EXPECT_EQ(SafeArrayDestroyDescriptor(manual), S_OK);
}

TEST(Client, ErrorInformationMemoryAndStreams) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(u"failed"));
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_PPV_ARGS(&info)), S_OK);
  // The object lives on through info, which is a second reference to it.
  create->Release();
  EXPECT_EQ(SetErrorInfo(0, info), S_OK);
  info->Release();
  IErrorInfo* taken = nullptr;
  // Taking the error object also clears it from the thread and passes its reference to the caller.
  EXPECT_EQ(GetErrorInfo(0, &taken), S_OK);
  ASSERT_NE(taken, nullptr);
  taken->Release();

  void* block = CoTaskMemAlloc(8);
  // The block may move when it grows, so the returned pointer replaces the old one.
  block = CoTaskMemRealloc(block, 64);
  EXPECT_NE(block, nullptr);
  CoTaskMemFree(block);

  IStream* stream = nullptr;
  // With a null handle the stream allocates its own memory, and TRUE makes the final Release free
  // it.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULONG written = 0;
  EXPECT_EQ(stream->Write("data", 4, &written), S_OK);
  EXPECT_EQ(written, 4u);
  stream->Release();
}

TEST(Client, SynchronisationAndThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // The owning thread may enter again, but every successful entry needs its own leave, hence the
  // two calls below.
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  DeleteCriticalSection(&section);
  EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 100));
  DeleteCriticalSection(&section);
  EXPECT_TRUE(InitializeCriticalSectionEx(&section, 0, 0));
  DeleteCriticalSection(&section);

  volatile LONG n = 0;
  EXPECT_EQ(InterlockedIncrement(&n), 1);
  EXPECT_EQ(InterlockedDecrement(&n), 0);
  EXPECT_EQ(InterlockedExchange(&n, 5), 0);
  // The exchange calls return the value from before the change, while increment and decrement
  // return the new one. Here 5 comes back and n becomes 7.
  EXPECT_EQ(InterlockedExchangeAdd(&n, 2), 5);
  // The new value comes before the comparand: n is 7, so it matches, becomes 1, and 7 is returned.
  EXPECT_EQ(InterlockedCompareExchange(&n, 1, 7), 7);
  void* volatile p = nullptr;
  EXPECT_EQ(InterlockedExchangePointer(&p, &section), nullptr);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, nullptr, &section), &section);

  // The first event is manual-reset and the second auto-reset, and both start unsignalled.
  HANDLE events[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  EXPECT_TRUE(SetEvent(events[1]));
  // Only the second event is set, so the result carries index 1. The successful wait also resets
  // that auto-reset event.
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(ResetEvent(events[0]));
  // A zero timeout polls the state and returns at once.
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT);

  DWORD id = 0;
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD { return GetCurrentThreadId() != 0 ? 3 : 0; }, nullptr, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(GetThreadId(thread), id);
  // The exit code is meaningful only once the thread has ended, so the wait comes before reading
  // it.
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 3u);
  for (HANDLE h : {events[0], events[1], thread}) EXPECT_TRUE(CloseHandle(h));

  const DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  EXPECT_TRUE(TlsSetValue(slot, &section));
  EXPECT_EQ(TlsGetValue(slot), &section);
  EXPECT_TRUE(TlsFree(slot));

  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  Sleep(1);
  EXPECT_NE(GetCurrentProcessId(), 0u);
}

TEST(Client, FilesTextAndLocale) {
  char16_t name[MAX_PATH];
  // Passing 0 as the number makes the call pick a unique name and create the file, so the open
  // below replaces an existing empty file.
  ASSERT_NE(GetTempFileNameW(TempFolder().c_str(), u"cli", 0, name), 0u);
  HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(file, "12345", 5, &done, nullptr));
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 5);
  char back[5];
  // Writing left the position at 5, the end of the file. Without the rewind the read would return
  // no bytes.
  EXPECT_TRUE(SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0);
  EXPECT_TRUE(ReadFile(file, back, 5, &done, nullptr));
  EXPECT_EQ(done, 5u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(DeleteFileW(name));

  char16_t wide[8];
  // A length of -1 includes the terminator, so h, e-acute and the null make 3 units.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, wide, 8), 3);
  char narrow[8];
  // The accented letter takes two bytes again, giving 1 + 2 + 1 = 4 with the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 8, nullptr, nullptr), 4);
  EXPECT_EQ(lstrlenW(wide), 2);
  EXPECT_EQ(_wcsicmp(u"ABC", u"abc"), 0);
  EXPECT_EQ(_mbsicmp(reinterpret_cast<const unsigned char*>("ABC"), reinterpret_cast<const unsigned char*>("abc")),
            0);
  EXPECT_NE(_mbscmp(reinterpret_cast<const unsigned char*>("ABC"), reinterpret_cast<const unsigned char*>("abc")), 0);
  char16_t formatted[32];
  int consumed = 0;
  // Two letters plus six zero-padded digits give 8 units, and %n stores that same running count.
  EXPECT_EQ(swprintf(formatted, 32, u"%s%06d%n", u"id", 42, &consumed), 8);
  EXPECT_EQ(consumed, 8);
  int parsed = 0;
  EXPECT_EQ(swscanf(u"n=17", u"n=%d", &parsed), 1);
  EXPECT_EQ(parsed, 17);
  char16_t dir[32], file_name[32], ext[8];
  // A null drive buffer with size 0 skips that part. The extension keeps its leading dot.
  EXPECT_EQ(_wsplitpath_s(u"/a/b.txt", nullptr, 0, dir, 32, file_name, 32, ext, 8), 0);
  EXPECT_EQ(std::u16string(ext), u".txt");

  EXPECT_EQ(GetThreadLocale(), 0x409u);
  EXPECT_TRUE(SetThreadLocale(0x409));
  EXPECT_EQ(GetSystemDefaultLCID(), 0x409u);
}

TEST(Client, Modules) {
  const std::u16string path = tav::ToUtf16(CLIENT_DLL_FOLDER "/Win32TestModule.dll");
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, 0);
  ASSERT_NE(module, nullptr);
  // The export comes back as an untyped function pointer, so the cast must match its real
  // signature.
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "Win32TestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  char16_t file[4096];
  EXPECT_GT(GetModuleFileNameW(module, file, 4096), 0u);
  HMODULE same = nullptr;
  // The address of the function stands in for a module name. The unchanged-refcount flag means
  // same holds no reference, so one FreeLibrary balances the load.
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(answer), &same));
  EXPECT_EQ(same, module);
  EXPECT_TRUE(FreeLibrary(module));
}

// A message-only window whose procedure answers WM_USER + 1 with its argument plus one.
LRESULT CALLBACK AddOne(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) return static_cast<LRESULT>(wParam) + 1;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(Client, MessagesAndWindows) {
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));  // creates the queue
  EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), 0x8064, 1, 2));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, 0x8064u);
  TranslateMessage(&msg);
  // No ordinary message carries this request: GetMessageW reports it as WM_QUIT and returns FALSE,
  // which is what ends a message loop.
  PostQuitMessage(0);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));

  WNDCLASSEXW wc{};
  // The structure size must be set before registration, which uses it to validate the structure.
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = AddOne;
  wc.lpszClassName = u"TavClientWindow";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  // The menu argument carries the control ID 9, which is read back below in two ways.
  HWND window = CreateWindowExW(0, u"TavClientWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(9)), nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(GetDlgCtrlID(window), 9);
  EXPECT_EQ(GetWindowLongW(window, GWL_ID), 9);
  SetWindowLongPtrW(window, GWLP_USERDATA, 77);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 77);
  // A send runs the window procedure before returning, so its result, 4 + 1 = 5, is available
  // directly.
  EXPECT_EQ(SendMessageW(window, WM_USER + 1, 4, 0), 5);
  DWORD_PTR result = 0;
  // Here the return value only tells success from failure. The procedure's answer, 5 + 1 = 6,
  // arrives through result.
  EXPECT_NE(SendMessageTimeoutW(window, WM_USER + 1, 5, 0, SMTO_NORMAL, 1000, &result), 0);
  EXPECT_EQ(result, 6u);
  EXPECT_TRUE(PostMessageW(window, WM_USER + 1, 6, 0));
  ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
  // A posted message reaches the procedure only when it is dispatched, and the dispatch returns
  // the answer, 6 + 1 = 7.
  EXPECT_EQ(DispatchMessageW(&msg), 7);
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(IsWindow(window));
  // A class can be unregistered only when no window of it is left, so the window is destroyed
  // first.
  EXPECT_TRUE(UnregisterClassW(u"TavClientWindow", nullptr));
}

// Apartments and marshalling on a thread of its own, so the test thread stays as it was.
DWORD WINAPI ApartmentsAndMarshalling(LPVOID) {
  HRESULT failures = S_OK;
  // Keeps the most recent failure and lets later steps run. Success codes such as S_FALSE do not
  // count as failures.
  auto check = [&failures](HRESULT hr) {
    if (FAILED(hr)) failures = hr;
  };
  check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  check(CoInitialize(nullptr));  // S_FALSE: counted
  // Created already signalled, so the wait below ends at once with index 0. The start value of 99
  // shows that the index was really written.
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  DWORD index = 99;
  check(CoWaitForMultipleHandles(0, 1000, 1, &event, &index));
  if (index != 0) failures = E_FAIL;
  CloseHandle(event);

  Counted object;
  // The object is passed as the outer unknown, and the inner unknown is stored in it, which
  // enables its IMarshal answer from here on.
  check(CoCreateFreeThreadedMarshaler(&object, &object.marshaler));
  IStream* stream = nullptr;
  check(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, &object, &stream));
  IUnknown* back = nullptr;
  // Also releases the stream, so stream must not be released again and is free for reuse below.
  check(CoGetInterfaceAndReleaseStream(stream, IID_IUnknown, reinterpret_cast<void**>(&back)));
  // The free-threaded marshaler passes the direct pointer within a process, so a proxy here would
  // be a failure.
  if (back != &object) failures = E_FAIL;
  if (back != nullptr) back->Release();

  check(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  // Table-strong marshalling keeps a reference on the object and allows repeated unmarshalling,
  // until CoReleaseMarshalData drops that reference.
  check(CoMarshalInterface(stream, IID_IUnknown, &object, MSHCTX_INPROC, nullptr, MSHLFLAGS_TABLESTRONG));
  for (int i = 0; i < 2; ++i) {
    // Unmarshalling reads forward from the current position, so the stream is rewound before each
    // pass and again before the data is released.
    check(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
    check(CoUnmarshalInterface(stream, IID_IUnknown, reinterpret_cast<void**>(&back)));
    if (back != nullptr) back->Release();
  }
  check(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
  check(CoReleaseMarshalData(stream));
  stream->Release();
  object.marshaler->Release();
  // Back at 1, only the stack's own reference remains, so the marshalling steps balanced their
  // counts.
  if (object.refs != 1) failures = E_FAIL;

  // One call for each successful initialisation above, including the one that returned S_FALSE.
  CoUninitialize();
  CoUninitialize();
  // The HRESULT travels as the thread's exit code, and the test casts it back before comparing.
  return static_cast<DWORD>(failures);
}

TEST(Client, ApartmentsAndMarshalling) {
  HANDLE thread = CreateThread(nullptr, 0, ApartmentsAndMarshalling, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(static_cast<HRESULT>(code), S_OK);
  CloseHandle(thread);
}

// The registry in a file of the test's own, and the activation test server registered in it.
class ClientRegistry : public ::testing::Test {
 protected:
  // Points the registry at a fresh file before the test body makes any registry call.
  void SetUp() override {
    char16_t name[MAX_PATH];
    ASSERT_NE(GetTempFileNameW(TempFolder().c_str(), u"reg", 0, name), 0u);
    path_ = tav::ToUtf8(name);
    // The temporary-name call creates an empty file. Only its unique name is wanted, so the
    // registry starts with no file at all.
    DeleteFileW(name);
    setenv("TAVRELIX_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override {
    // Unloads servers that are no longer in use while the registry setting is still in place.
    CoFreeUnusedLibraries();
    unsetenv("TAVRELIX_REGISTRY");
    DeleteFileW(tav::ToUtf16(path_).c_str());
  }
  std::string path_;
};

TEST_F(ClientRegistry, KeysAndValues) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Creates the missing parent keys as well, so TavClient exists for the enumeration below.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\TavClient\\Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const DWORD number = 5;
  EXPECT_EQ(RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\TavClient", 0, KEY_READ, &key), ERROR_SUCCESS);
  char16_t name[16];
  // On input this is the buffer size in characters, and on output the length of the name. It
  // therefore has to be set to 16 again before the next enumeration.
  DWORD length = 16;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Child");
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\TavClient\\Child", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The size goes in as the capacity in bytes and comes back as the number of bytes stored.
  DWORD type = 0, read = 0, size = sizeof read;
  EXPECT_EQ(RegQueryValueExW(key, u"n", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(read, 5u);
  length = 16;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"n"), ERROR_SUCCESS);
  RegCloseKey(key);
  // The child is deleted by itself first, and the tree call then removes the remaining parent.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\TavClient\\Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\TavClient"), ERROR_SUCCESS);
}

TEST_F(ClientRegistry, Activation) {
  const char16_t* clsid = u"{6A1C0002-7E57-4A11-9C0D-000000000002}";
  const std::u16string server = tav::ToUtf16(CLIENT_SERVER_MODULE);
  const std::u16string classKey = std::u16string(u"CLSID\\") + clsid;
  // Sets the default value of the named subkey and creates the key if needed. Activation reads the
  // server's path from here.
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, (classKey + u"\\InprocServer32").c_str(), REG_SZ, server.c_str(), 0),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, (classKey + u"\\ProgID").c_str(), REG_SZ, u"Tav.Client.1", 0),
            ERROR_SUCCESS);
  // The two lookups use separate entries: ProgID under the class key leads from CLSID to name, and
  // this one leads back.
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, u"Tav.Client.1\\CLSID", REG_SZ, clsid, 0), ERROR_SUCCESS);

  CLSID id;
  ASSERT_EQ(CLSIDFromProgID(u"Tav.Client.1", &id), S_OK);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(id, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Tav.Client.1");
  // The returned string belongs to the caller and comes from the COM task allocator, so it is
  // freed there.
  CoTaskMemFree(progId);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(id, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&factory)), S_OK);
  factory->Release();
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  object->Release();
  // Factory and object are released first, since a server with live objects must stay loaded.
  CoFreeUnusedLibraries();
  CoFreeUnusedLibrariesEx(0, 0);
}

}  // namespace
