// What the caller's terminal goes through while the screen layer draws: the bytes the layer
// sends and the cells that change, piece by piece (a piece is one flush: one frame).
//
// A cell changes when the caller can see it change: its character, or its colour, except that a
// blank shows only its background (and blink), so a blank whose foreground alone differs is the
// same cell.
//
// The figures a piece's bytes are held against, each computed from the terminal's cells before
// and after the piece alone (never from the encoder):
//   Cells        one byte per changed cell: no encoding sends a changed cell in less.
//   ColourFloor  the changed cells and four bytes ("\e[1m") for each colour of them other than
//                the one in force before the piece.
//   Bound        a lower bound of what any encoder sending changed cells with plain ANSI must
//                send: the changed cells (1 byte each), plus for each colour the piece needs
//                the shortest colour change into it from any other colour the piece may pass
//                through (colour changes as deltas: only what changed, except that bright and
//                blink go off only by a reset, after which the whole colour is said), plus for
//                each run of adjacent changed cells in a row the shortest way the cursor can
//                come into it from anywhere the cursor may stand (an absolute move, relative
//                moves, backspaces, or the cells between written again). Each colour and each
//                run must be entered at least once, and every entry costs at least its
//                cheapest way in, so no order of the cells sends less. Cursor visibility and
//                clears are not in it.
// The bytes sent are split into cell characters, colour sequences, cursor moves and the rest.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "door/outencoder.h"
#include "support/screengrid.h"

namespace vexil {

namespace meter {

constexpr int32_t Cols = 80;
constexpr int32_t Rows = 25;

inline bool SameLook(const TScreenGrid& a, const TScreenGrid& b, int32_t x, int32_t y) {
  const char c = a.Cells(y, x, x)[0];
  if (c != b.Cells(y, x, x)[0]) return false;
  const int32_t mask = c == ' ' ? 0xF0 : 0xFF;
  return (a.AttrAt(x, y) & mask) == (b.AttrAt(x, y) & mask);
}

inline int32_t Digits(int32_t n) { return n >= 10 ? 2 : 1; }

// "\e[nX", the count left out when it is 1.
inline int32_t CsiLength(int32_t n) { return 3 + (n == 1 ? 0 : Digits(n)); }

// The shortest colour sequence from `from` to `to`, as above.
inline int32_t ColourLength(int32_t from, int32_t to) {
  if (from == to) return 0;
  const int32_t reset = 2 + 1 + 3 + 3 + 1 + ((to & 0x08) ? 2 : 0) + ((to & 0x80) ? 2 : 0);
  if (((from & 0x08) && !(to & 0x08)) || ((from & 0x80) && !(to & 0x80))) return reset;
  int32_t params = 0, chars = 0;
  auto add = [&](int32_t length) {
    ++params;
    chars += length;
  };
  if ((to & 0x08) && !(from & 0x08)) add(1);
  if ((to & 0x80) && !(from & 0x80)) add(1);
  if ((to & 0x07) != (from & 0x07)) add(2);
  if ((to & 0x70) != (from & 0x70)) add(2);
  return std::min(reset, 2 + chars + params - 1 + 1);
}

// The shortest cursor move from (fx, fy) (fx 0: not known) to (tx, ty).
inline int32_t MoveLength(int32_t fx, int32_t fy, int32_t tx, int32_t ty) {
  if (fx == tx && fy == ty) return 0;
  const int32_t absolute = 4 + Digits(ty) + Digits(tx);
  if (fx < 1) return absolute;
  const int32_t down = fy == ty ? 0 : CsiLength(fy < ty ? ty - fy : fy - ty);
  const int32_t across = fx == tx ? 0 : fx < tx ? std::min(CsiLength(tx - fx), tx - fx)
                                                : std::min(CsiLength(fx - tx), fx - tx);
  return std::min(absolute, down + across);
}

}  // namespace meter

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
  int64_t ColourFloor = 0;
  int64_t Bound = 0;
  // The bytes by kind.
  int64_t CellBytes = 0, ColourBytes = 0, MoveBytes = 0, OtherBytes = 0;
  // Pieces that changed a cell or sent a byte.
  int64_t Frames = 0;

  // The figures per second over `seconds`, the bytes under the name `bytes`; the goal is the
  // bytes within bound_bytes_per_s, twice the bound.
  void Report(benchmark::State& state, const char* bytes, double seconds) const {
    auto rate = [seconds](int64_t n) { return double(n) / seconds; };
    auto ratio = [](int64_t a, int64_t b) { return b > 0 ? double(a) / double(b) : 0.0; };
    state.counters[bytes] = rate(Bytes);
    state.counters["floor_bytes_per_s"] = rate(Cells);
    state.counters["colour_floor_bytes_per_s"] = rate(ColourFloor);
    state.counters["cells_bound_bytes_per_s"] = rate(Bound);
    state.counters["bound_bytes_per_s"] = 2.0 * rate(Bound);
    state.counters["over_floor"] = ratio(Bytes, Cells);
    state.counters["over_colour_floor"] = ratio(Bytes, ColourFloor);
    state.counters["over_bound"] = ratio(Bytes, Bound);
    state.counters["sent_cell_bytes_per_s"] = rate(CellBytes);
    state.counters["sent_colour_bytes_per_s"] = rate(ColourBytes);
    state.counters["sent_move_bytes_per_s"] = rate(MoveBytes);
    state.counters["sent_other_bytes_per_s"] = rate(OtherBytes);
    state.counters["cells_per_frame"] = ratio(Cells, Frames);
    state.counters["bytes_per_frame"] = ratio(Bytes, Frames);
  }

private:
  void Take(const std::string& sent) {
    const TScreenGrid before = grid_;
    grid_.Feed(sent);
    if (counting_ && !counting_()) return;
    Bytes += int64_t(sent.size());
    Split(sent);
    std::vector<std::array<int32_t, 2>> changed;
    for (int32_t y = 1; y <= meter::Rows; ++y)
      for (int32_t x = 1; x <= meter::Cols; ++x)
        if (!meter::SameLook(before, grid_, x, y)) changed.push_back({x, y});
    if (!changed.empty() || !sent.empty()) ++Frames;
    if (changed.empty()) return;
    Cells += int64_t(changed.size());
    ColourFloor += int64_t(changed.size()) + ColourFloorOf(before, changed);
    Bound += int64_t(changed.size()) + ColoursIn(before, changed) + RunsIn(before, changed);
  }

  void Split(const std::string& sent) {
    for (size_t i = 0; i < sent.size(); ++i) {
      const uint8_t c = uint8_t(sent[i]);
      if (c == 27 && i + 1 < sent.size() && sent[i + 1] == '[') {
        size_t j = i + 2;
        while (j < sent.size() && ((sent[j] >= '0' && sent[j] <= '9') || sent[j] == ';' || sent[j] == '?'))
          ++j;
        const char final = j < sent.size() ? sent[j] : 0;
        const int64_t n = int64_t(std::min(j + 1, sent.size()) - i);
        if (final == 'm') ColourBytes += n;
        else if (final == 'H' || (final >= 'A' && final <= 'D')) MoveBytes += n;
        else OtherBytes += n;
        i = j;
      } else if (c == 8) {
        ++MoveBytes;
      } else if (c < 32 || c == 127) {
        ++OtherBytes;
      } else {
        ++CellBytes;
      }
    }
  }

  int64_t ColourFloorOf(const TScreenGrid& before,
                        const std::vector<std::array<int32_t, 2>>& changed) const {
    std::array<bool, 256> colours{};
    for (const auto& c : changed) colours[grid_.AttrAt(c[0], c[1])] = true;
    colours[before.Attr()] = false;
    int64_t n = 0;
    for (const bool set : colours) n += set ? 4 : 0;
    return n;
  }

  // The colours the changed cells need: each character's own, and for blanks a background
  // (high nibble) that any foreground serves; every colour needed is entered at least once.
  int64_t ColoursIn(const TScreenGrid& before,
                    const std::vector<std::array<int32_t, 2>>& changed) const {
    std::array<bool, 256> exact{};
    std::array<bool, 16> blank{};
    for (const auto& c : changed) {
      const uint8_t a = grid_.AttrAt(c[0], c[1]);
      if (grid_.Cells(c[1], c[0], c[0])[0] == ' ') blank[size_t(a >> 4)] = true;
      else exact[a] = true;
    }
    const int32_t start = before.Attr();
    for (int32_t a = 0; a < 256; ++a)
      if (exact[size_t(a)] || a == start) blank[size_t(a >> 4)] = false;
    // Where the colour may come from: the colour in force, the characters' colours, any colour
    // a blank's background allows.
    std::vector<int32_t> from{start};
    for (int32_t a = 0; a < 256; ++a)
      if (exact[size_t(a)] || blank[size_t(a >> 4)]) from.push_back(a);
    int64_t n = 0;
    for (int32_t a = 0; a < 256; ++a) {
      if (!exact[size_t(a)] || a == start) continue;
      int32_t best = 1 << 20;
      for (int32_t f : from)
        if (f != a) best = std::min(best, meter::ColourLength(f, a));
      n += best;
    }
    for (int32_t k = 0; k < 16; ++k) {
      if (!blank[size_t(k)]) continue;
      int32_t best = 1 << 20;
      for (int32_t f : from)
        if (f >> 4 != k)
          for (int32_t lo = 0; lo < 16; ++lo) best = std::min(best, meter::ColourLength(f, k << 4 | lo));
      n += best;
    }
    return n;
  }

  // Each run of adjacent changed cells in a row is entered at least once, from the cursor's
  // place before the piece or from just after a changed cell of another run.
  int64_t RunsIn(const TScreenGrid& before,
                 const std::vector<std::array<int32_t, 2>>& changed) const {
    std::vector<int32_t> runOf(changed.size());
    int32_t runs = 0;
    for (size_t i = 0; i < changed.size(); ++i) {
      const bool joins = i > 0 && changed[i - 1][1] == changed[i][1] &&
                         changed[i - 1][0] + 1 == changed[i][0];
      runOf[i] = joins ? runOf[i - 1] : runs++;
    }
    const int32_t startX = before.X() <= meter::Cols ? before.X() : 0;
    int64_t n = 0;
    size_t first = 0;
    for (int32_t run = 0; run < runs; ++run) {
      size_t last = first;
      while (last + 1 < changed.size() && runOf[last + 1] == run) ++last;
      int32_t best = 1 << 20;
      for (size_t t = first; t <= last && best > 0; ++t) {
        const int32_t tx = changed[t][0], ty = changed[t][1];
        best = std::min(best, meter::MoveLength(startX, before.Y(), tx, ty));
        for (size_t s = 0; s < changed.size() && best > 0; ++s) {
          if (runOf[s] == run) continue;
          const int32_t sx = changed[s][0] < meter::Cols ? changed[s][0] + 1 : 0;
          best = std::min(best, meter::MoveLength(sx, changed[s][1], tx, ty));
        }
      }
      n += best;
      first = last + 1;
    }
    return n;
  }

  std::function<bool()> counting_;
  TScreenGrid grid_;
};

}  // namespace vexil
