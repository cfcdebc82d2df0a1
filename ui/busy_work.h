// The hand-over both toolkits make for work too slow for the window's
// thread: the work runs on a worker while the window's thread keeps the
// window painted, and whatever the work throws is thrown again here.
#pragma once

#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace txtseal::ui {

// Runs work on a worker thread, which calls finished() when it is done,
// from that thread; waitUntilFinished() runs the window's messages on this
// thread until then. Without a thread to be had, the work runs here and the
// window waits.
template <class Finished, class WaitUntilFinished>
void runOnWorker(const std::function<void()>& work, Finished finished, WaitUntilFinished waitUntilFinished) {
  std::exception_ptr failure;
  {
    std::jthread worker;
    try {
      worker = std::jthread([&] {
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
        finished();
      });
    } catch (const std::system_error&) {
      return work();
    }
    waitUntilFinished();
  }  // joined here, also when the wait throws or the application quits
  if (failure) std::rethrow_exception(failure);
}

}  // namespace txtseal::ui
