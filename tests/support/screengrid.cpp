/*
 * Keeps an 80 by 25 grid of characters and attributes, filled the way a terminal would fill it
 * from a byte stream. Feed runs a three-state parser: plain text, just after ESC, and inside CSI
 * parameters. It writes printable bytes through Put and hands each finished sequence to Command.
 * The cursor is 1-based in x_ and y_ and is clamped to the grid, and attr_ is stored with every
 * cell written or erased. Row, Cells and AttrAt read the grid back.
 */
#include "support/screengrid.h"

#include <vector>

namespace vexil {

namespace {

// ANSI colour number to PC colour.
constexpr uint8_t FromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Missing numbers count as 0: "" gives {0} and "5;;12" gives {5, 0, 12}.
std::vector<int32_t> Numbers(const std::string& params) {
  std::vector<int32_t> out{0};
  for (char c : params) {
    if (c == ';') out.push_back(0);
    else if (c >= '0' && c <= '9') out.back() = out.back() * 10 + (c - '0');
  }
  return out;
}

}  // namespace

void TScreenGrid::Clear() {
  for (int32_t y = 0; y < 25; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      ch_[y][x] = ' ';
      at_[y][x] = attr_;
    }
}

void TScreenGrid::Feed(const std::string& bytes) {
  for (char c : bytes) {
    if (state_ == 1) {
      // After ESC, any byte but '[' drops back to text, and that byte is lost.
      state_ = c == '[' ? 2 : 0;
      params_.clear();
    } else if (state_ == 2) {
      // Any other byte ends the sequence and is taken as its command.
      if ((c >= '0' && c <= '9') || c == ';' || c == '?') params_ += c;
      else {
        Command(c);
        state_ = 0;
      }
    } else if (c == 27) {
      state_ = 1;
    } else if (c == '\r') {
      x_ = 1;
    } else if (c == '\n') {
      // A line feed moves down without going back to column 1, and the grid never scrolls: on row
      // 25 it stays on row 25.
      y_ = Clamp(y_ + 1, 1, 25);
    } else if (c == '\b') {
      x_ = Clamp(x_ - 1, 1, 80);
    } else {
      Put(c);
    }
  }
}

void TScreenGrid::Put(char c) {
  // Wrapping waits: after column 80 is written x_ is 81, and only the next byte moves to column 1
  // of the next row, overwriting row 25 when already there.
  if (x_ > 80) {
    x_ = 1;
    y_ = Clamp(y_ + 1, 1, 25);
  }
  ch_[y_ - 1][x_ - 1] = c;
  at_[y_ - 1][x_ - 1] = attr_;
  ++x_;
}

void TScreenGrid::Command(char final) {
  const bool privateMode = !params_.empty() && params_[0] == '?';
  const std::vector<int32_t> p = Numbers(privateMode ? params_.substr(1) : params_);
  // Movements default to 1 for a missing or zero count.
  const int32_t n = p[0] < 1 ? 1 : p[0];
  switch (final) {
    case 'H':
    case 'f':
      y_ = Clamp(p[0] < 1 ? 1 : p[0], 1, 25);
      // For example, ESC[5H gives row 5, column 1.
      x_ = Clamp(p.size() > 1 && p[1] >= 1 ? p[1] : 1, 1, 80);
      break;
    case 'A': y_ = Clamp(y_ - n, 1, 25); break;
    case 'B': y_ = Clamp(y_ + n, 1, 25); break;
    case 'C': x_ = Clamp(x_ + n, 1, 80); break;
    case 'D': x_ = Clamp(x_ - n, 1, 80); break;
    case 'J':
      // Only 2J clears the grid; 0J and 1J change nothing.
      if (p[0] == 2) Clear();
      break;
    case 'K':
      // Erases from the cursor to the end of the line, whatever the parameter.
      for (int32_t x = x_; x <= 80; ++x) {
        ch_[y_ - 1][x - 1] = ' ';
        at_[y_ - 1][x - 1] = attr_;
      }
      break;
    case 'm':
      for (int32_t v : p) {
        // Attribute bits: the low three are the foreground, 0x08 bold, the next three the
        // background, and 0x80 blink; a background change keeps the other bits. For example, 31
        // sets the foreground to FromAnsi[1], which is 4.
        if (v == 0) attr_ = 7;
        else if (v == 1) attr_ |= 0x08;
        else if (v == 5) attr_ |= 0x80;
        else if (v >= 30 && v <= 37) attr_ = uint8_t((attr_ & 0xF8) | FromAnsi[v - 30]);
        else if (v >= 40 && v <= 47) attr_ = uint8_t((attr_ & 0x8F) | (FromAnsi[v - 40] << 4));
      }
      break;
    default:
      break;  // cursor visibility and the rest change no cell
  }
}

std::string TScreenGrid::Row(int32_t y) const { return Cells(y, 1, 80); }

std::string TScreenGrid::Cells(int32_t y, int32_t from, int32_t to) const {
  if (y < 1 || y > 25) return std::string();
  from = Clamp(from, 1, 80);
  to = Clamp(to, 1, 80);
  // Cells(3, 70, 200) gives columns 70 to 80, 11 characters; from above to gives an empty string.
  return from > to ? std::string() : std::string(ch_[y - 1] + from - 1, size_t(to - from + 1));
}

uint8_t TScreenGrid::AttrAt(int32_t x, int32_t y) const {
  // Coordinates off the grid clamp to the nearest cell, whereas Cells gives an empty string for a
  // row off the grid.
  return at_[Clamp(y, 1, 25) - 1][Clamp(x, 1, 80) - 1];
}

}  // namespace vexil
