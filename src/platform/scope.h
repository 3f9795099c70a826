// Scope guards: what a procedure changes for its own duration is put back on every way out of
// it, a thrown end of the program included.
#pragma once

#include <utility>

namespace vexil {

// Runs a procedure when the scope ends, unless Now() ran it already.
template <typename F>
class TScopeExit {
public:
  explicit TScopeExit(F f) : f_(std::move(f)) {}
  ~TScopeExit() { Now(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  // Runs it here, for a normal way out that must do more after it.
  void Now() {
    if (pending_) {
      pending_ = false;
      f_();
    }
  }

private:
  F f_;
  bool pending_ = true;
};

// Gives a variable a value for the scope and its old value back at the end.
template <typename T>
class TScopedValue {
public:
  TScopedValue(T& variable, T value) : variable_(variable), old_(std::exchange(variable, value)) {}
  ~TScopedValue() { variable_ = old_; }
  TScopedValue(const TScopedValue&) = delete;
  TScopedValue& operator=(const TScopedValue&) = delete;

private:
  T& variable_;
  T old_;
};

}  // namespace vexil
