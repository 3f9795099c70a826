#include "door/outencoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/console.h"

namespace vexil {

namespace {

constexpr int32_t Cols = 80;
constexpr int32_t Rows = 25;
constexpr int32_t Unknown = -1;

using TCells = std::array<int32_t, size_t(Rows * Cols)>;

// A cell as one number: the character in the low byte, the attribute above it.
int32_t CellValue(uint8_t ch, int32_t attr) { return int32_t(ch) | (attr << 8); }

size_t At(int32_t x, int32_t y) { return size_t((y - 1) * Cols + (x - 1)); }

bool OnScreen(int32_t x, int32_t y) { return x >= 1 && x <= Cols && y >= 1 && y <= Rows; }

struct TEncoder {
  // The caller's terminal: its cells (Unknown where not known), cursor (0 when not known; x is 81
  // while it stands as the write of the last column left it) and colour, and whether the cursor
  // shows (taken as showing until it is hidden).
  TCells shown;
  int32_t x = 0, y = 0;
  int32_t attr = Unknown;
  bool cursorShown = true;
  // Where the layer's own output stands: its cursor (x is 81 just after the last column) and
  // colour.
  int32_t penX = 0, penY = 0;
  int32_t penAttr = Unknown;
  // The cells the piece being encoded writes (Unknown: not written), and its rows that do.
  TCells want;
  std::array<bool, size_t(Rows)> rowWanted{};

  TEncoder() {
    shown.fill(Unknown);
    want.fill(Unknown);
  }
};

TEncoder E;

std::string Csi(int32_t n, char final) {
  // A missing count is 1 on every terminal.
  return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
}

// The colour after a colour sequence's parameters; Unknown for one this encoder does not follow.
int32_t ApplySgr(int32_t attr, const std::string& params) {
  size_t i = 0;
  do {
    int32_t v = 0;
    while (i < params.size() && params[i] >= '0' && params[i] <= '9' && v < 1000)
      v = v * 10 + (params[i++] - '0');
    if (i < params.size() && params[i] != ';') return Unknown;
    if (v == 0) attr = 7;
    else if (attr == Unknown) return Unknown;
    else if (v == 1) attr |= 0x08;
    else if (v == 5) attr |= 0x80;
    else if (v >= 30 && v <= 37) attr = (attr & 0xF8) | AnsiColorMap[v - 30];
    else if (v >= 40 && v <= 47) attr = (attr & 0x8F) | (AnsiColorMap[v - 40] << 4);
    else return Unknown;
  } while (i++ < params.size());
  return attr;
}

// The shortest sequence that turns colour `from` into `to`. Bright and blink can only be turned
// off by a reset, which then sets the whole colour; otherwise only what changed is sent. Blink
// goes after a foreground colour, which on some interpreters clears it.
std::string ColourChange(int32_t from, int32_t to) {
  const uint8_t a = uint8_t(to);
  if (from == Unknown || ((from & 0x08) && !(a & 0x08)) || ((from & 0x80) && !(a & 0x80)))
    return AttrSgr(a);
  std::string p;
  auto add = [&p](int32_t v) { p += (p.empty() ? "" : ";") + std::to_string(v); };
  const bool foreground = (from & 7) != (a & 7);
  if ((a & 0x08) && !(from & 0x08)) add(1);
  if (foreground) add(30 + AnsiColorMap[a & 7]);
  if (((from >> 4) & 7) != ((a >> 4) & 7)) add(40 + AnsiColorMap[(a >> 4) & 7]);
  if ((a & 0x80) && (!(from & 0x80) || foreground)) add(5);
  return "\x1b[" + p + "m";
}

void SetColour(std::string& out, int32_t attr) {
  if (E.attr == attr) return;
  out += ColourChange(E.attr, attr);
  E.attr = attr;
}

size_t Digits(int32_t n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The length of Csi(n, final).
size_t CsiLength(int32_t n) { return n == 1 ? 3 : 3 + Digits(n); }

// Whether a cell is still to be sent in the piece being encoded.
bool Pending(size_t at) { return E.want[at] != Unknown && E.want[at] != E.shown[at]; }

// Whether the cells from column `from` up to `to` of row y can be written to pass over them:
// each known and in the colour in force, or still to be sent (then written in passing in the
// colour in force, as it is to end up; in another colour it is sent again later).
bool Rewritable(int32_t from, int32_t to, int32_t y) {
  if (E.attr == Unknown) return false;
  for (int32_t x = from; x < to; ++x) {
    const int32_t v = E.shown[At(x, y)];
    if (!Pending(At(x, y)) && (v == Unknown || (v >> 8) != E.attr)) return false;
  }
  return true;
}

// From column `from` to column `to` of row y, where the cursor stands: a relative move,
// backspaces, or the cells in between written again, whichever is shortest. Across gives the
// way, AcrossLength its length alone (the orders weigh many ways).
size_t AcrossLength(int32_t from, int32_t to, int32_t y) {
  if (from == to) return 0;
  const size_t n = size_t(from < to ? to - from : from - to);
  const size_t move = CsiLength(int32_t(n));
  if (n >= move) return move;
  return from > to || Rewritable(from, to, y) ? n : move;
}

std::string Across(int32_t from, int32_t to, int32_t y) {
  const int32_t n = from < to ? to - from : from - to;
  if (AcrossLength(from, to, y) == CsiLength(n)) return Csi(n, from < to ? 'C' : 'D');
  if (from > to) return std::string(size_t(n), '\b');
  std::string cells;
  for (int32_t x = from; x < to; ++x) {
    const size_t at = At(x, y);
    const uint8_t c = uint8_t(Pending(at) ? E.want[at] : E.shown[at]);
    cells += char(c);
    E.shown[at] = CellValue(c, E.attr);
  }
  return cells;
}

// The shortest way from the cursor to (x, y): an absolute move, or relative ones (up or down,
// then across). WayLength gives its length alone; WayTo is the move made (cells written in
// passing are noted).
size_t AbsoluteLength(int32_t x, int32_t y) { return 4 + Digits(x) + Digits(y); }

size_t DownLength(int32_t y) { return E.y == y ? 0 : CsiLength(E.y < y ? y - E.y : E.y - y); }

size_t WayLength(int32_t x, int32_t y) {
  if (E.x == x && E.y == y) return 0;
  const size_t absolute = AbsoluteLength(x, y);
  if (!OnScreen(E.x, E.y)) return absolute;
  const size_t down = DownLength(y);
  return down >= absolute ? absolute : std::min(absolute, down + AcrossLength(E.x, x, y));
}

std::string WayTo(int32_t x, int32_t y) {
  if (E.x == x && E.y == y) return std::string();
  if (WayLength(x, y) == AbsoluteLength(x, y))
    return "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
  const std::string down = E.y == y ? std::string() : E.y < y ? Csi(y - E.y, 'B') : Csi(E.y - y, 'A');
  return down + Across(E.x, x, y);
}

void MoveTo(std::string& out, int32_t x, int32_t y) {
  out += WayTo(x, y);
  E.x = x;
  E.y = y;
}

// The length of the change from colour `from` to `to` (0 for none), kept once worked out: the
// orders weigh many changes.
size_t ChangeLength(int32_t from, int32_t to) {
  if (from == to) return 0;
  if (from == Unknown) return ColourChange(from, to).size();
  static std::array<uint8_t, 256 * 256> known{};
  uint8_t& length = known[size_t(from) * 256 + size_t(to)];
  if (length == 0) length = uint8_t(ColourChange(from, to).size());
  return length;
}

void Put(std::string& out, int32_t x, int32_t y, int32_t value) {
  MoveTo(out, x, y);
  SetColour(out, value >> 8);
  out += char(value & 0xFF);
  E.shown[At(x, y)] = value;
  // After the last column terminals differ on where the cursor is (waiting to wrap, or on the
  // next row): no move starts from there, but the layer's pen may be just that.
  E.x = x + 1;
}

// Changed cells go in whichever of a few orders sends the fewest bytes. Past this many (a whole
// screen) only the two that take no search are tried: weighing each next cell against all the
// others would cost more time than the bytes it saves.
constexpr size_t MaxOrdered = 256;

struct TCell {
  int32_t x, y, value;
};

enum class TOrder {
  RowByRow,    // row by row
  ColourRows,  // colour by colour in the cheapest order of colours, each row by row
  Nearest,     // each time the cell cheapest to reach and colour
  Runs,        // the same, entering runs of one colour only at their left end
  Colours,     // colour by colour as ColourRows, each cell as Runs
};

// The colours the cells need, the one in force first, then in the order that costs least to
// change through.
std::vector<int32_t> ColourOrder(const std::vector<TCell>& cells) {
  std::vector<int32_t> needed;
  for (const TCell& c : cells)
    if ((c.value >> 8) != E.attr && std::find(needed.begin(), needed.end(), c.value >> 8) == needed.end())
      needed.push_back(c.value >> 8);
  const size_t n = needed.size();
  auto change = [](int32_t from, int32_t to) { return int32_t(ChangeLength(from, to)); };
  std::vector<int32_t> order{E.attr};
  if (n > 8) {
    // Many colours: each time the cheapest change.
    int32_t from = E.attr;
    while (!needed.empty()) {
      size_t pick = 0;
      for (size_t i = 1; i < needed.size(); ++i)
        if (change(from, needed[i]) < change(from, needed[pick])) pick = i;
      from = needed[pick];
      order.push_back(from);
      needed.erase(needed.begin() + std::ptrdiff_t(pick));
    }
    return order;
  }
  // Few: the cheapest path through all of them, over the sets of colours gone through.
  const size_t sets = size_t(1) << n;
  constexpr int32_t Far = 1 << 20;
  std::vector<int32_t> cost(sets * n, Far), prev(sets * n, -1);
  for (size_t i = 0; i < n; ++i) cost[(size_t(1) << i) * n + i] = change(E.attr, needed[i]);
  for (size_t set = 1; set < sets; ++set)
    for (size_t last = 0; last < n; ++last) {
      const int32_t here = cost[set * n + last];
      if (here >= Far) continue;
      for (size_t next = 0; next < n; ++next) {
        if (set & (size_t(1) << next)) continue;
        const size_t to = (set | (size_t(1) << next)) * n + next;
        const int32_t c = here + change(needed[last], needed[next]);
        if (c < cost[to]) {
          cost[to] = c;
          prev[to] = int32_t(last);
        }
      }
    }
  size_t set = sets - 1, last = 0;
  for (size_t i = 1; i < n; ++i)
    if (cost[set * n + i] < cost[set * n + last]) last = i;
  order.resize(n + 1);
  for (size_t k = n; k > 0; --k) {
    order[k] = needed[last];
    const int32_t p = prev[set * n + last];
    set &= ~(size_t(1) << last);
    last = size_t(p < 0 ? 0 : p);
  }
  return order;
}

bool Sent(const TCell& c) { return E.shown[At(c.x, c.y)] == c.value; }

void SendInOrder(std::string& out, const std::vector<TCell>& cells, TOrder order) {
  if (order == TOrder::RowByRow) {
    for (const TCell& c : cells)
      if (!Sent(c)) Put(out, c.x, c.y, c.value);
    return;
  }
  if (order == TOrder::ColourRows) {
    for (int32_t attr : ColourOrder(cells))
      for (const TCell& c : cells)
        if (!Sent(c) && (c.value >> 8) == attr) Put(out, c.x, c.y, c.value);
    return;
  }
  const std::vector<int32_t> colours =
      order == TOrder::Colours ? ColourOrder(cells) : std::vector<int32_t>();
  size_t colour = 0;
  for (;;) {
    size_t pick = SIZE_MAX, cost = SIZE_MAX;
    for (int32_t look = 0; pick == SIZE_MAX && look < 2;) {
      // A look that finds nothing goes on to the next colour, or lets in any place in a run.
      const bool byColour = colour < colours.size();
      const bool runStarts = order != TOrder::Nearest && look == 0;
      for (size_t i = 0; i < cells.size() && cost > 0; ++i) {
        const TCell& c = cells[i];
        if (Sent(c) || (byColour && (c.value >> 8) != colours[colour])) continue;
        if (runStarts && c.x > 1) {
          const size_t before = At(c.x - 1, c.y);
          if (Pending(before) && (E.want[before] >> 8) == (c.value >> 8)) continue;
        }
        const size_t n = WayLength(c.x, c.y) + ChangeLength(E.attr, c.value >> 8);
        if (n < cost) {
          cost = n;
          pick = i;
        }
      }
      if (pick == SIZE_MAX && byColour) ++colour;  // this colour is done
      else if (pick == SIZE_MAX) ++look;
    }
    if (pick == SIZE_MAX) return;  // all sent
    Put(out, cells[pick].x, cells[pick].y, cells[pick].value);
  }
}

// Sends the cells (still to be sent, in row order) in the order that takes fewest bytes.
void SendCells(std::string& out, const std::vector<TCell>& cells) {
  // Each order is tried from the same terminal; the shortest goes.
  const TEncoder start = E;
  std::string best;
  TEncoder after;
  bool first = true;
  const bool many = cells.size() > MaxOrdered;
  for (TOrder order : {TOrder::RowByRow, TOrder::ColourRows, TOrder::Nearest, TOrder::Runs, TOrder::Colours}) {
    if (many && order != TOrder::RowByRow && order != TOrder::ColourRows) continue;
    E = start;
    std::string tried;
    SendInOrder(tried, cells, order);
    if (first || tried.size() < best.size()) {
      best.swap(tried);
      after = E;
      first = false;
    }
  }
  E = after;
  out += best;
}

// Sends the cells the piece wrote so far that differ from what the terminal shows.
void SendWanted(std::string& out) {
  std::vector<TCell> cells;
  for (int32_t y = 1; y <= Rows; ++y) {
    if (!E.rowWanted[size_t(y - 1)]) continue;
    for (int32_t x = 1; x <= Cols; ++x)
      if (Pending(At(x, y))) cells.push_back({x, y, E.want[At(x, y)]});
  }
  if (!cells.empty()) SendCells(out, cells);
  // What the piece wrote is sent.
  for (int32_t y = 1; y <= Rows; ++y) {
    if (!E.rowWanted[size_t(y - 1)]) continue;
    E.rowWanted[size_t(y - 1)] = false;
    for (int32_t x = 1; x <= Cols; ++x) E.want[At(x, y)] = Unknown;
  }
}

void ForgetScreen() {
  E.shown.fill(Unknown);
  E.x = E.y = 0;
  E.penX = E.penY = 0;
}

// Brings the cursor to where the layer's output leaves it. Just past the last column no move
// gets there (terminals differ on where that is): the last cell the layer wrote, written again,
// leaves the terminal as the layer's own output would have. That cell is always known, as the
// piece that wrote it was sent.
void CursorToPen(std::string& out) {
  if (E.x == E.penX && E.y == E.penY) return;
  if (E.penX == Cols + 1) {
    const int32_t last = E.shown[At(Cols, E.penY)];
    if (last != Unknown) Put(out, Cols, E.penY, last);
  } else if (OnScreen(E.penX, E.penY)) {
    MoveTo(out, E.penX, E.penY);
  }
}

// Brings the cursor and colour to where the layer's output stands.
void CatchUp(std::string& out) {
  CursorToPen(out);
  if (E.penAttr != Unknown) SetColour(out, E.penAttr);
}

// Reads "\e[" params final at i; false when there is no whole sequence there.
bool ReadSequence(const std::string& s, size_t& i, std::string& params, char& final) {
  if (i + 1 >= s.size() || s[i + 1] != '[') return false;
  size_t j = i + 2;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == '?')) ++j;
  if (j >= s.size()) return false;
  params = s.substr(i + 2, j - i - 2);
  final = s[j];
  i = j + 1;
  return true;
}

bool ReadPlace(const std::string& params, int32_t& x, int32_t& y) {
  const size_t semi = params.find(';');
  if (semi == std::string::npos || semi == 0 || semi + 1 >= params.size() || semi > 2 ||
      params.size() - semi - 1 > 2)
    return false;
  for (size_t k = 0; k < params.size(); ++k)
    if (k != semi && (params[k] < '0' || params[k] > '9')) return false;
  y = std::stoi(params.substr(0, semi));
  x = std::stoi(params.substr(semi + 1));
  return OnScreen(x, y);
}

// Whether the piece places the cursor on the screen at i.
bool PlacedAt(const std::string& piece, size_t i) {
  std::string params;
  char final = 0;
  int32_t x = 0, y = 0;
  return i < piece.size() && piece[i] == 27 && ReadSequence(piece, i, params, final) &&
         final == 'H' && ReadPlace(params, x, y);
}

// Encodes a piece made only of what this encoder follows; false (with `out` and the state
// half-done) at the first thing it does not.
bool Encode(const std::string& piece, std::string& out) {
  size_t i = 0;
  while (i < piece.size()) {
    const uint8_t c = uint8_t(piece[i]);
    if (c == 27) {
      std::string params;
      char final = 0;
      if (!ReadSequence(piece, i, params, final)) return false;
      if (final == 'H') {
        if (!ReadPlace(params, E.penX, E.penY)) return false;
      } else if (final == 'm') {
        E.penAttr = ApplySgr(E.penAttr, params);
      } else if (final == 'J' && params == "2") {
        // Cleared in the colour in force; what a cleared cell shows is left unknown, as
        // terminals differ on it. Terminals differ on where the cursor goes, too (home, or where
        // it was): unless the piece places it next, it goes from where the layer's output has it.
        if (E.penAttr == Unknown) return false;
        SendWanted(out);
        if (!PlacedAt(piece, i)) CursorToPen(out);
        SetColour(out, E.penAttr);
        out += "\x1b[2J";
        ForgetScreen();
      } else if ((final == 'h' || final == 'l') && params == "?25") {
        SendWanted(out);
        // A cursor about to show stands where the output left it, in its colour.
        if (final == 'h') CatchUp(out);
        out += "\x1b[?25";
        out += final;
        E.cursorShown = final == 'h';
      } else {
        return false;
      }
      continue;
    }
    if (c < 32 || c == 127) return false;
    if (E.penX == Cols + 1) {
      E.penX = 1;
      ++E.penY;
    }
    // The last cell of the screen may scroll it.
    if (!OnScreen(E.penX, E.penY) || E.penAttr == Unknown || (E.penX == Cols && E.penY == Rows))
      return false;
    E.want[At(E.penX, E.penY)] = CellValue(c, E.penAttr);
    E.rowWanted[size_t(E.penY - 1)] = true;
    ++E.penX;
    ++i;
  }
  SendWanted(out);
  if (E.cursorShown) CursorToPen(out);
  return true;
}

// The piece as it is, once the terminal stands where the piece expects it; afterwards only its
// colour and cursor visibility are known.
std::string Verbatim(const std::string& piece) {
  std::string out;
  CatchUp(out);
  out += piece;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != 27) continue;
    std::string params;
    char final = 0;
    size_t j = i;
    if (!ReadSequence(piece, j, params, final)) {
      E.penAttr = Unknown;
      continue;
    }
    if (final == 'm') E.penAttr = ApplySgr(E.penAttr, params);
    if ((final == 'h' || final == 'l') && params == "?25") E.cursorShown = final == 'h';
  }
  ForgetScreen();
  E.attr = E.penAttr;
  return out;
}

std::string Encoded(const std::string& piece) {
  const TEncoder before = E;
  std::string out;
  if (Encode(piece, out)) return out;
  E = before;
  E.want.fill(Unknown);
  E.rowWanted.fill(false);
  return Verbatim(piece);
}

void Tell(const std::string& piece, const std::string& sent) {
  if (auto call = OnEncoded) call(piece, sent);
}

}  // namespace

std::function<void(const std::string& piece, const std::string& sent)> OnEncoded;

void InitOutEncoder() { E = TEncoder(); }

std::string EncodeOutput(const std::string& piece) {
  std::string out = Encoded(piece);
  Tell(piece, out);
  return out;
}

std::string HandOverOutput() {
  std::string out;
  CatchUp(out);
  ForgetScreen();
  E.cursorShown = true;
  Tell(std::string(), out);
  return out;
}

void ForgetOutputColour() { E.attr = E.penAttr = Unknown; }

}  // namespace vexil
