// A terminal the test plays: what the door writes is kept, what it reads is fed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/console.h"

namespace vexil {

#ifndef _WIN32
// A terminal for tests: output collects in Output, input is what the test feeds. With
// EndOfInput set, the input ends once what was fed has been read.
class TScriptedTerminal : public TTerminalIo {
public:
  std::string Output;
  bool EndOfInput = false;
  void Feed(const std::string& bytes) { input_.insert(input_.end(), bytes.begin(), bytes.end()); }
  size_t Pending() const { return input_.size(); }

  void Write(const char* data, size_t size) override { Output.append(data, size); }
  bool WaitInput(int32_t) override { return !input_.empty(); }
  int32_t ReadByte() override {
    if (input_.empty()) return -1;
    const int32_t b = uint8_t(input_.front());
    input_.pop_front();
    return b;
  }
  bool Ended() override { return EndOfInput && input_.empty(); }

private:
  std::deque<char> input_;
};
#endif

}  // namespace vexil
