// An 80x25 terminal for tests: feeds on the bytes a door sends (cursor moves, colours, clears)
// and holds the cells, so screens are checked as rows of text and colours rather than byte dumps.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

class TScreenGrid {
public:
  TScreenGrid() { Clear(); }
  void Feed(const std::string& bytes);
  // Row y (1..25) as 80 characters.
  std::string Row(int32_t y) const;
  // Characters from..to of row y, inclusive.
  std::string Cells(int32_t y, int32_t from, int32_t to) const;
  uint8_t AttrAt(int32_t x, int32_t y) const;
  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }
  uint8_t Attr() const { return attr_; }

private:
  void Clear();
  void Put(char c);
  void Command(char final);

  char ch_[25][80];
  uint8_t at_[25][80];
  int32_t x_ = 1, y_ = 1;
  uint8_t attr_ = 7;
  int32_t state_ = 0;  // 0 text, 1 after ESC, 2 inside ESC [
  std::string params_;
};

}  // namespace vexil
