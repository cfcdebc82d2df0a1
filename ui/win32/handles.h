// Move-only owners for the Win32 handles the window layer acquires.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <utility>

#include "files/system.h"

namespace txtseal::ui::win32 {

template <typename Handle, typename Traits>
class Unique {
 public:
  Unique() = default;
  explicit Unique(Handle h) : handle_(h) {}
  ~Unique() { reset(); }
  Unique(Unique&& other) noexcept : handle_(std::exchange(other.handle_, Traits::invalid())) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, Traits::invalid());
    }
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;

  [[nodiscard]] Handle get() const { return handle_; }
  [[nodiscard]] explicit operator bool() const { return handle_ != Traits::invalid(); }
  void reset(Handle h = Traits::invalid()) {
    if (handle_ != Traits::invalid()) Traits::close(handle_);
    handle_ = h;
  }

 private:
  Handle handle_ = Traits::invalid();
};

// Files, events and other kernel objects: the one owner every program uses.
using UniqueFile = files::UniqueHandle;
using UniqueEvent = files::UniqueHandle;

struct FindHandleTraits {
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) { FindClose(h); }
};
using UniqueFind = Unique<HANDLE, FindHandleTraits>;

template <typename Gdi>
struct GdiTraits {
  static Gdi invalid() { return nullptr; }
  static void close(Gdi h) { DeleteObject(h); }
};
using UniqueFont = Unique<HFONT, GdiTraits<HFONT>>;

// The screen's device context, from GetDC(nullptr).
struct ScreenDcTraits {
  static HDC invalid() { return nullptr; }
  static void close(HDC dc) { ReleaseDC(nullptr, dc); }
};
using UniqueScreenDc = Unique<HDC, ScreenDcTraits>;

// Files dropped on a window; finished with, the system frees them.
struct DropTraits {
  static HDROP invalid() { return nullptr; }
  static void close(HDROP drop) { DragFinish(drop); }
};
using UniqueDrop = Unique<HDROP, DropTraits>;

// The array CommandLineToArgvW makes.
struct ArgumentsTraits {
  static LPWSTR* invalid() { return nullptr; }
  static void close(LPWSTR* arguments) { LocalFree(arguments); }
};
using UniqueArguments = Unique<LPWSTR*, ArgumentsTraits>;

}  // namespace txtseal::ui::win32
