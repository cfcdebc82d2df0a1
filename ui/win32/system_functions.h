// Functions of Windows versions later than the oldest the program runs on,
// Windows 7. The program never imports them, or it would not start there at
// all: each is looked up when needed, and its caller does without it where
// the system lacks it.
#pragma once

#include <windows.h>

namespace txtseal::ui::win32 {

// The function of that name in an already loaded system module, with its
// declared type; null where the system has none.
template <typename Function>
Function* systemFunction(const wchar_t* module, const char* name) {
  const HMODULE loaded = GetModuleHandleW(module);
  if (!loaded) return nullptr;
  // Through void*, which any function pointer converts to and from.
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

// Windows 10, version 1607.
using GetDpiForWindowFunction = UINT WINAPI(HWND);
using GetDpiForSystemFunction = UINT WINAPI();

}  // namespace txtseal::ui::win32
