// What Microsoft's static WebView2 loader (an MSVC library) expects of Microsoft's C and C++
// runtime and MinGW-w64 does not hold: only the symbols cmake/webview2-loader.allowed assigns
// here, each doing what MSVC's runtime does with it.
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <exception>
#include <new>

// /GS: the frame cookie, random per process as MSVC's start-up makes it (__security_init_cookie),
// set before main and so before any loader function is on the stack; its top 16 bits stay 0.
extern "C" {
std::uintptr_t __security_cookie = 0x2B992DDFA232;
}
namespace {
[[gnu::constructor]] void initCookie() {
  LARGE_INTEGER t{};
  QueryPerformanceCounter(&t);
  std::uintptr_t c = std::uintptr_t(t.QuadPart) ^ GetCurrentProcessId() ^ (std::uintptr_t(GetCurrentThreadId()) << 32) ^
                     GetTickCount64() ^ reinterpret_cast<std::uintptr_t>(&t);
  c &= 0x0000FFFFFFFFFFFF;
  if (c == 0 || c == 0x2B992DDFA232) c ^= 0x1F2E3D4C5B6A;
  __security_cookie = c;
}
}  // namespace

// Both in assembly: called from MSVC epilogues with the return value still in RAX/XMM0, and the
// indirect-call dispatch with its target in RAX.
asm(R"(
  .text
  .globl __security_check_cookie
__security_check_cookie:                # /GS: a mismatch ends the process (FAST_FAIL_STACK_COOKIE_CHECK_FAILURE)
  cmpq __security_cookie(%rip), %rcx
  jne 1f
  ret
1:
  movl $2, %ecx
  int $0x29
lvGuardDispatchNop:                     # Control Flow Guard off: the call goes straight to its target
  jmp *%rax
  .section .rdata,"dr"
  .globl __guard_dispatch_icall_fptr
  .p2align 3
__guard_dispatch_icall_fptr:
  .quad lvGuardDispatchNop
)");

// Thread-safe initialisation of function-local statics, MSVC's protocol: a guard 0 is not yet
// made, -1 is being made, any other value the global epoch at which it was made. The thread's
// own epoch lets the inline check skip the call once this thread has seen that epoch.
extern "C" {
[[gnu::section(".tls$")]] int _Init_thread_epoch = INT_MIN;  // the image's TLS template
}
namespace {
SRWLOCK initLock = SRWLOCK_INIT;
CONDITION_VARIABLE initDone = CONDITION_VARIABLE_INIT;
int globalEpoch = INT_MIN;
}  // namespace

extern "C" void _Init_thread_header(int* guard) noexcept {
  AcquireSRWLockExclusive(&initLock);
  while (*guard == -1) SleepConditionVariableSRW(&initDone, &initLock, INFINITE, 0);
  if (*guard == 0)
    *guard = -1;  // this thread makes it
  else
    _Init_thread_epoch = globalEpoch;
  ReleaseSRWLockExclusive(&initLock);
}

extern "C" void _Init_thread_footer(int* guard) noexcept {
  AcquireSRWLockExclusive(&initLock);
  *guard = ++globalEpoch;
  _Init_thread_epoch = globalEpoch;
  ReleaseSRWLockExclusive(&initLock);
  WakeAllConditionVariable(&initDone);
}

// operator new and delete, on the same heap as ours, and std::nothrow (an empty object whose
// address is all that is used), under their MSVC names. The library is built without
// exceptions: a throwing new that cannot allocate ends the process, as libc++ would.
extern "C" {
void* lvNewNothrow(std::size_t n, const std::nothrow_t&) noexcept { return ::operator new(n, std::nothrow); }
void* lvNewArrayNothrow(std::size_t n, const std::nothrow_t&) noexcept { return ::operator new[](n, std::nothrow); }
void* lvNewArray(std::size_t n) noexcept {
  if (void* p = ::operator new[](n, std::nothrow)) return p;
  std::terminate();
}
void lvDeleteSized(void* p, std::size_t) noexcept { ::operator delete(p); }
void lvDeleteArray(void* p) noexcept { ::operator delete[](p); }
void lvDeleteArraySized(void* p, std::size_t) noexcept { ::operator delete[](p); }
// libc++'s std::__libcpp_verbose_abort(format, ...), which its checks call: the process ends.
[[noreturn]] void lvVerboseAbort(const char*, ...) noexcept { std::abort(); }
extern const char lvNothrow;
const char lvNothrow = 0;
}
asm(R"(
  .globl "??2@YAPEAX_KAEBUnothrow_t@std@@@Z", "??_U@YAPEAX_K@Z", "??_U@YAPEAX_KAEBUnothrow_t@std@@@Z"
  .globl "??3@YAXPEAX_K@Z", "??_V@YAXPEAX@Z", "??_V@YAXPEAX_K@Z", "?nothrow@std@@3Unothrow_t@1@B"
  .set "??2@YAPEAX_KAEBUnothrow_t@std@@@Z", lvNewNothrow
  .set "??_U@YAPEAX_K@Z", lvNewArray
  .set "??_U@YAPEAX_KAEBUnothrow_t@std@@@Z", lvNewArrayNothrow
  .set "??3@YAXPEAX_K@Z", lvDeleteSized
  .set "??_V@YAXPEAX@Z", lvDeleteArray
  .set "??_V@YAXPEAX_K@Z", lvDeleteArraySized
  .set "?nothrow@std@@3Unothrow_t@1@B", lvNothrow
  .globl "?__libcpp_verbose_abort@__Cr@std@@YAXPEBDZZ"
  .set "?__libcpp_verbose_abort@__Cr@std@@YAXPEBDZZ", lvVerboseAbort
)");
