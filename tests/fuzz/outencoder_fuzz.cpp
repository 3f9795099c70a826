// The screen layer's output encoder over any run of the layer's drawing, sent in pieces cut
// anywhere and handed over to another writer now and then. One terminal is fed the layer's own
// bytes, the other what the encoder makes of them: after every piece both show the same (the
// cursor too, while it shows), and after every hand-over what the other writer sends lands on
// both alike, wherever the layer's output stopped (just past the last column of a row too).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/gamescreen.h"
#include "door/outencoder.h"
#include "support/screengrid.h"

using namespace vexil;

namespace {

// The input read a byte at a time; 0 once it is used up.
class TInput {
public:
  TInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  bool Done() const { return at_ >= size_; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// What the layer writes as text (plain and code page 437 characters), and in what colours.
const char Letters[] = "ab *\xDB\xDE\xDD\xFA\xC4";
const uint8_t Attrs[] = {0x07, 0x08, 0x0F, 0x0C, 0x4F, 0x1F, 0x17, 0x8C, 0x8E, 0x70, 0x5F, 0x0E};
// Output of the layer's that the encoder does not follow, or follows only in part.
const char* const Raw[] = {"\r\n", "\b", "\x1b[2J", "\x1b[K", "\x1b[3C", "\x1b[0m", "\x1b[99;99H",
                           "x\ry"};
// What another writer sends after a hand-over: text, and moves relative to where it starts.
const char* const Foreign[] = {"Hi", "\r\nHi", "\rx", "\x1b[3DHi", "\x1b[2CHi", "\bHi",
                               "\x1b[AHi"};

template <size_t N>
const char* Pick(const char* const (&list)[N], uint8_t b) {
  return list[b % N];
}

bool SameScreen(const TScreenGrid& a, const TScreenGrid& b, bool cursor) {
  for (int32_t y = 1; y <= 25; ++y) {
    if (a.Row(y) != b.Row(y)) return false;
    for (int32_t x = 1; x <= 80; ++x)
      if (a.AttrAt(x, y) != b.AttrAt(x, y)) return false;
  }
  return !cursor || (a.X() == b.X() && a.Y() == b.Y());
}

// n characters from the letters, starting at the one `from` picks.
std::string Text(uint8_t from, int32_t n) {
  std::string text;
  for (int32_t k = 0; k < n; ++k) text += Letters[(from + k) % (sizeof Letters - 1)];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InitOutEncoder();
  OutBuf.clear();
  CurAttr = -1;
  TScreenGrid plain, encoded;
  bool cursorShown = true;  // as a terminal starts
  TInput in(data, size);

  const auto sendPiece = [&] {
    std::string piece;
    piece.swap(OutBuf);
    plain.Feed(piece);
    encoded.Feed(EncodeOutput(piece));
    if (!SameScreen(plain, encoded, cursorShown)) std::abort();
  };
  const auto handOver = [&](const char* foreign) {
    sendPiece();
    encoded.Feed(HandOverOutput());
    plain.Feed(foreign);
    encoded.Feed(foreign);
    if (!SameScreen(plain, encoded, true)) std::abort();
  };

  while (!in.Done()) {
    const uint8_t op = in.Next();
    switch (op % 8) {
      case 0:
      case 1: {
        // Text at a place; half the time it ends in the row's last column.
        const uint8_t what = in.Next(), where = in.Next(), row = in.Next();
        const int32_t n = what % 12;
        const int32_t x = (where & 0x80) ? 81 - n : 1 + where % 80;
        WriteAt(x, 1 + row % 25, Attrs[what / 12 % sizeof Attrs], Text(row, n));
        break;
      }
      case 2: {
        // Text from where the layer's output stands, across the end of a row if it is there.
        const uint8_t what = in.Next();
        AppendOut(Text(what, what % 6));
        break;
      }
      case 3:
        if (op & 0x80) {
          const uint8_t x = in.Next(), y = in.Next();
          GotoXY(1 + x % 80, 1 + y % 25);
        } else {
          SetAttr(in.Next());
        }
        break;
      case 4:
        if (op & 0x80) {
          ClearScreen();
        } else {
          cursorShown = (op & 0x40) != 0;
          ShowCursor(cursorShown);
        }
        break;
      case 5:
        AppendOut(Pick(Raw, in.Next()));
        break;
      case 6:
        sendPiece();
        break;
      case 7:
        handOver(Pick(Foreign, in.Next()));
        break;
    }
  }
  handOver("Hi");
  return 0;
}
