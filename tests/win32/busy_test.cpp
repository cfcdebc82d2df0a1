// Work away from the window's thread (Win32Toolkit::runBusy), on a window of
// the test's own: the window keeps answering and takes no input meanwhile, and
// what the work throws comes back to the caller. Needs a window system: ctest
// runs these under Xvfb (win32_busy).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "win32_toolkit.h"

using namespace txtseal::ui::win32;
using namespace std::chrono_literals;

namespace {

constexpr UINT kAnswerMs = 10000;

class Busy : public ::testing::Test {
 protected:
  void SetUp() override {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"TxtsealBusyTest";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"busy", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                              instance, nullptr);
    if (!window_) {
      // The run under Xvfb must not pass by skipping.
      if (GetEnvironmentVariableW(L"TXTSEAL_WINDOWS_EXPECTED", nullptr, 0) > 0) FAIL() << "no window was created";
      GTEST_SKIP() << "no window system here";
    }
    box_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, window_, nullptr,
                           instance, nullptr);
    ASSERT_TRUE(box_);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(box_);
    toolkit_.attach(window_, box_, box_, [this](const MSG& msg) {
      if (msg.wParam == VK_ESCAPE) escapes_ += 1;
      return true;
    });
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
  }

  HWND window_ = nullptr;
  HWND box_ = nullptr;
  Win32Toolkit toolkit_;
  std::atomic<int> escapes_ = 0;
};

TEST_F(Busy, WorkRunsOnAnotherThreadWhileTheWindowAnswersAndTakesNoInput) {
  ASSERT_EQ(GetFocus(), box_);
  const DWORD windowThread = GetCurrentThreadId();
  DWORD workThread = windowThread;
  BOOL enabledMeanwhile = TRUE;
  bool answered = false;
  bool escapeSeen = false;
  toolkit_.runBusy([&] {
    workThread = GetCurrentThreadId();
    enabledMeanwhile = IsWindowEnabled(window_);
    // Answered only when the window's thread handles messages meanwhile.
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(box_, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerMs, &result) != 0;
    // A typed character is dropped; the window's own keys still reach it.
    // Handled in order, so the character has gone once Esc has arrived.
    PostMessageW(box_, WM_CHAR, L'x', 0);
    PostMessageW(box_, WM_KEYDOWN, VK_ESCAPE, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (escapes_ == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    escapeSeen = escapes_ == 1;
  });
  EXPECT_NE(workThread, windowThread);
  EXPECT_FALSE(enabledMeanwhile);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(escapeSeen);
  EXPECT_EQ(GetWindowTextLengthW(box_), 0) << "the character was typed into the box";

  EXPECT_TRUE(IsWindowEnabled(window_));
  EXPECT_FALSE(toolkit_.busy());
  EXPECT_EQ(GetFocus(), box_) << "the box that had the focus has it again";
}

TEST_F(Busy, WhatTheWorkThrowsIsThrownToTheCaller) {
  EXPECT_THROW(toolkit_.runBusy([] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_TRUE(IsWindowEnabled(window_));
  EXPECT_FALSE(toolkit_.busy());
  // And the toolkit works on as before.
  bool ran = false;
  toolkit_.runBusy([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(Busy, ARequestToQuitMeanwhileIsPassedOn) {
  const DWORD windowThread = GetCurrentThreadId();
  toolkit_.runBusy([&] {
    PostThreadMessageW(windowThread, WM_QUIT, 7, 0);
    // Handled by the loop that runs meanwhile, unless the work ended first.
    std::this_thread::sleep_for(200ms);
  });
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the request to quit was lost";
  EXPECT_EQ(msg.wParam, 7u);
}

}  // namespace
