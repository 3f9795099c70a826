// What the caller's terminal goes through while the screen layer draws: the bytes the layer
// sends and the cells that change, piece by piece. No encoding can send a changed cell in less
// than its one byte, so the changed cells are the floor the bytes are measured against. A
// higher floor counts the colours too: every colour of a piece's changed cells other than the
// one in force before it must be set at least once, in at least four bytes ("\e[1m").
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "door/outencoder.h"
#include "support/screengrid.h"

namespace vexil {

class TScreenMeter {
public:
  // Counts the pieces for which `counting` says so (all when it is empty).
  explicit TScreenMeter(std::function<bool()> counting = nullptr) : counting_(std::move(counting)) {
    OnEncoded = [this](const std::string&, const std::string& sent) { Take(sent); };
  }
  ~TScreenMeter() { OnEncoded = nullptr; }
  TScreenMeter(const TScreenMeter&) = delete;
  TScreenMeter& operator=(const TScreenMeter&) = delete;

  int64_t Bytes = 0;
  int64_t Cells = 0;
  int64_t ColourFloor = 0;  // the changed cells and four bytes per colour to set

private:
  void Take(const std::string& sent) {
    const TScreenGrid before = grid_;
    grid_.Feed(sent);
    if (counting_ && !counting_()) return;
    Bytes += int64_t(sent.size());
    std::array<bool, 256> colours{};
    for (int32_t y = 1; y <= 25; ++y)
      for (int32_t x = 1; x <= 80; ++x)
        if (before.Cells(y, x, x) != grid_.Cells(y, x, x) ||
            before.AttrAt(x, y) != grid_.AttrAt(x, y)) {
          ++Cells;
          ++ColourFloor;
          colours[grid_.AttrAt(x, y)] = true;
        }
    colours[before.Attr()] = false;
    for (const bool set : colours) ColourFloor += set ? 4 : 0;
  }

  std::function<bool()> counting_;
  TScreenGrid grid_;
};

}  // namespace vexil
