// Times Save and Import of a large text on the real main window, and sets the
// program's own work against the edit box's own time for the same text. Then,
// for each shape of text that costs the box most or as usual, at the sizes
// given: Import, the memory it takes, and a key press in the box afterwards,
// the figures the content box's limit is decided by.
//
// The file dialog is answered by the benchmark; everything else is the real
// Win32 layer. Run it under Wine with a display and code page 936:
// bench/run-ui-bench.sh windows.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "encoding.h"
#include "main_window.h"
#include "responsiveness.h"
#include "sealed/seal.h"
#include "text_shapes.h"
#include "timing_toolkit.h"

using namespace txtseal;
using namespace txtseal::bench;

namespace {

void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The process's working set and its peak, in MiB.
struct Memory {
  double resident = 0;
  double peak = 0;
};

Memory memory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return {};
  return {static_cast<double>(counters.WorkingSetSize) / (1 << 20),
          static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20)};
}

// Imports each shape of text at `bytes` through the commands, with the file
// dialog answered, and types keys into the box after it.
void timeShapes(HWND box, TimingToolkit& toolkit, ui::Commands& commands, std::size_t bytes) {
  std::printf("\neach shape at %zu KiB in code page 936: Import, memory, a key press in the middle of the text\n",
              bytes >> 10);
  for (const TextShape& shape : kTextShapes) {
    if (!shapeWanted(shape)) continue;
    const Text text = shapedText(shape, bytes);
    const Bytes sealed = textToBytes(sealText(text, Text(kDefaultKey)));
    if (!toolkit.writeWholeFile(toolkit.path(), sealed).ok) return;
    SetWindowTextW(box, L"");
    SendMessageW(box, EM_SETMODIFY, FALSE, 0);
    pump();
    const Memory before = memory();
    auto start = Clock::now();
    commands.onImport();
    const double imported = msSince(start);
    start = Clock::now();
    UpdateWindow(box);
    pump();
    const double drawn = msSince(start);
    const Memory after = memory();

    // Into the middle of the text, as a user would click there.
    const auto middle = static_cast<WPARAM>(GetWindowTextLengthW(box) / 2);
    SendMessageW(box, EM_SETSEL, middle, static_cast<LPARAM>(middle));
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
    UpdateWindow(box);
    pump();
    std::vector<double> keys;
    for (int i = 0; i < 5; ++i) {
      start = Clock::now();
      SendMessageW(box, WM_CHAR, L'x', 1);
      UpdateWindow(box);
      pump();
      keys.push_back(msSince(start));
    }
    std::sort(keys.begin(), keys.end());
    std::printf("  %s: %d lines in the box\n", shape.name, static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0)));
    std::printf("    import %8.1f ms, then drawn in %6.1f ms; memory %6.0f MiB at its peak so far, %6.0f MiB held "
                "after (%6.0f before)\n",
                imported, drawn, after.peak, after.resident, before.resident);
    std::printf("    a key press and its drawing: %6.1f ms (the median of 5, the slowest %6.1f ms)\n", keys[2],
                keys[4]);
  }
  SetWindowTextW(box, L"");
  SendMessageW(box, EM_SETMODIFY, FALSE, 0);
  pump();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::size_t mib = argc > 1 ? static_cast<std::size_t>(_wtoi(argv[1])) : 4;
  // Sizes in KiB for the shapes, when given: the first argument is then the
  // sample's only.
  std::vector<std::size_t> shapeKiB;
  for (int i = 2; i < argc; ++i) shapeKiB.push_back(static_cast<std::size_t>(_wtoi(argv[i])));
  if (shapeKiB.empty()) shapeKiB.push_back(mib << 10);
  if (GetACP() != 936) std::printf("note: code page %u, not 936\n", GetACP());

  // The box's limit lifted, to measure past it.
  std::printf("the content box's limit: %zu characters; lifted here\n", ui::win32::kContentLimit);
  const auto window = ui::win32::MainWindow::create(GetModuleHandleW(nullptr), 0x7FFFFFFE);
  if (!window) return 1;
  window->show();
  pump();
  const HWND box = window->control(ui::Role::ContentBox);

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string path = ui::win32::narrow(temp) + "txtseal-ui-bench.txt";
  TimingToolkit toolkit(
      window->toolkit(), path,
      [](const Text& text) {
        const std::wstring wide = ui::win32::fromAnsi(text);
        const auto start = Clock::now();
        (void)ui::win32::toAnsi(wide);
        return msSince(start);
      },
      [](const Text& text) {
        const auto start = Clock::now();
        (void)ui::win32::fromAnsi(text);
        return msSince(start);
      });
  ui::Commands commands(toolkit);

  const std::u16string sample = sampleText(mib << 20);
  const std::wstring text(sample.begin(), sample.end());
  std::printf("text: %zu characters, %zu MiB in code page 936, lines of 60 characters\n", text.size(), mib);
  runRounds(
      commands, toolkit, [&] { SetWindowTextW(box, text.c_str()); },
      [&] {
        SetWindowTextW(box, L"");
        pump();
      },
      true);
  for (const std::size_t kib : shapeKiB) timeShapes(box, toolkit, commands, kib << 10);

  // The window's answers: WM_NULL sent from another thread every 10 ms, as
  // the system asks whether a window still answers.
  const HWND main = GetAncestor(box, GA_ROOT);
  std::atomic<bool> pinging = false;
  std::mutex lock;
  std::vector<Clock::time_point> answers;
  std::thread pinger;
  const files::UniqueHandle stopped(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  AnswerMeter meter{[&] {
                      answers.clear();
                      pinging = true;
                      ResetEvent(stopped.get());
                      pinger = std::thread([&] {
                        while (pinging) {
                          DWORD_PTR result = 0;
                          SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
                          {
                            const std::lock_guard<std::mutex> held(lock);
                            answers.push_back(Clock::now());
                          }
                          Sleep(10);
                        }
                        SetEvent(stopped.get());
                      });
                    },
                    [&] {
                      pinging = false;
                      // The last message sent is answered while the thread is waited for.
                      const HANDLE done = stopped.get();
                      while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
                        pump();
                      }
                      pinger.join();
                      return answers;
                    }};
  const HWND passwordBox = window->control(ui::Role::PasswordBox);
  measureAnswersAtTheLimit(
      commands, toolkit, meter, ui::win32::kContentLimit,
      [&](const Text& shown) {
        window->toolkit().setContentText(shown);
        pump();
      },
      [&](const std::string& utf8) { SetWindowTextW(passwordBox, ui::win32::widen(utf8).c_str()); });
  DeleteFileW(ui::win32::widen(path).c_str());
  return toolkit.messages == 0 ? 0 : 1;
}
