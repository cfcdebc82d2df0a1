// The table in which a handler that stops the program finds what to take
// back: the one place the platform lets it find its work (a signal handler on
// POSIX, the console's handler thread on Windows). An entry is filled before
// it is armed, and a handler acts on armed entries only, so it sees a whole
// entry or none.
#pragma once

#include <atomic>

namespace txtseal::files::interrupt {

template <typename Work>
class Slots {
 public:
  static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

  // A free entry, filled by fill(work) and then armed: its index, or -1 when
  // every entry is taken.
  template <typename Fill>
  int arm(Fill fill) {
    for (int i = 0; i < kCount; ++i) {
      int expected = kFree;
      if (!entries_[i].state.compare_exchange_strong(expected, kFilling)) continue;
      fill(entries_[i].work);
      entries_[i].state.store(kArmed);
      return i;
    }
    return -1;
  }

  // An armed entry's work, for what its owner changes while it stays armed.
  Work& work(int i) { return entries_[i].work; }

  void release(int i) noexcept { entries_[i].state.store(kFree); }

  template <typename Act>
  void forEachArmed(Act act) noexcept {
    for (Entry& entry : entries_) {
      if (entry.state.load() == kArmed) act(entry.work);
    }
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kFilling = 1;
  static constexpr int kArmed = 2;
  // A program has one output at a time; a few to spare.
  static constexpr int kCount = 8;

  struct Entry {
    std::atomic<int> state{kFree};
    Work work;
  };
  Entry entries_[kCount];
};

}  // namespace txtseal::files::interrupt
