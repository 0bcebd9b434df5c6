#pragma once
// Move-only owners of Win32 handles, so that every handle is closed on every path by construction.
// A policy names the handle type, its "no handle" value and how it is closed.
#include <windows.h>

#include <utility>

namespace win {

template <class Policy>
class unique {
 public:
  using type = typename Policy::type;

  unique() noexcept = default;
  explicit unique(type v) noexcept : v_(v) {}
  unique(unique&& o) noexcept : v_(o.release()) {}
  unique& operator=(unique&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  unique(const unique&) = delete;
  unique& operator=(const unique&) = delete;
  ~unique() { reset(); }

  type get() const noexcept { return v_; }
  explicit operator bool() const noexcept { return v_ != Policy::invalid(); }
  void reset(type v = Policy::invalid()) noexcept {
    if (v_ != Policy::invalid()) Policy::close(v_);
    v_ = v;
  }
  [[nodiscard]] type release() noexcept { return std::exchange(v_, Policy::invalid()); }
  // For out-parameters: closes what it held first.
  type* put() noexcept {
    reset();
    return &v_;
  }

 private:
  type v_ = Policy::invalid();
};

namespace policy {
struct handle {  // processes, threads, events: NULL when absent
  using type = HANDLE;
  static type invalid() noexcept { return nullptr; }
  static void close(type h) noexcept { CloseHandle(h); }
};
struct file {  // CreateFileW answers INVALID_HANDLE_VALUE on failure
  using type = HANDLE;
  static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(type h) noexcept { CloseHandle(h); }
};
struct key {
  using type = HKEY;
  static type invalid() noexcept { return nullptr; }
  static void close(type k) noexcept { RegCloseKey(k); }
};
struct find {
  using type = HANDLE;
  static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(type h) noexcept { FindClose(h); }
};
struct module {
  using type = HMODULE;
  static type invalid() noexcept { return nullptr; }
  static void close(type m) noexcept { FreeLibrary(m); }
};
}  // namespace policy

using unique_handle = unique<policy::handle>;
using unique_hfile = unique<policy::file>;
using unique_hkey = unique<policy::key>;
using unique_hfind = unique<policy::find>;
using unique_hmodule = unique<policy::module>;

}  // namespace win
