#pragma once
// comPtr<T>: owns one reference to a COM object, so that every reference is released on every
// path by construction.
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <utility>

namespace win {

template <class T>
class comPtr {
 public:
  comPtr() noexcept = default;
  // Takes over a reference the caller already holds (an out-value, a fresh object).
  explicit comPtr(T* p) noexcept : p_(p) {}
  comPtr(const comPtr& o) noexcept : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  comPtr(comPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  comPtr& operator=(comPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~comPtr() { reset(); }

  // Adds a reference of its own to a borrowed pointer (arguments of a callback).
  static comPtr borrow(T* p) noexcept {
    if (p) p->AddRef();
    return comPtr(p);
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
  // For out-parameters: releases what it held first.
  T** put() noexcept {
    reset();
    return &p_;
  }

  // QueryInterface for U under the given IID; empty when the object does not offer it.
  template <class U>
  comPtr<U> as(const IID& iid) const noexcept {
    comPtr<U> u;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(u.put()));
    return u;
  }

 private:
  T* p_ = nullptr;
};

// The IUnknown part of an object we implement: answers IID_IUnknown and each of iids (I and
// the interfaces it derives from, one chain, so every answer is the same pointer). Starts with
// one reference, owned by whoever created it.
template <class I, const IID&... iids>
class comObject : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || ((iid == iids) || ...)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    // One step: the count tested is the one this call produced, never a later one.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  comObject() = default;
  virtual ~comObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace win
