// A word that threads sleep on until another moves it: a wait that costs no lock, so the
// thread that wakes never waits for a sleeper (one of lower priority included).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace wk::platform {

class WakeWord {
 public:
  WakeWord() = default;
  WakeWord(const WakeWord&) = delete;
  WakeWord& operator=(const WakeWord&) = delete;

  // The word as it stands; read it before looking at what a wake announces, so that a
  // wake between the look and the sleep is not missed.
  uint32_t Value() const { return word_.load(); }
  // Sleeps while the word still holds `seen`, at most `timeout`; returns at once when it
  // moved already. May return early: the caller looks again.
  void Sleep(uint32_t seen, std::chrono::nanoseconds timeout);
  // Moves the word and wakes every sleeper.
  void WakeAll();

 private:
  std::atomic<uint32_t> word_{0};
};

}  // namespace wk::platform
