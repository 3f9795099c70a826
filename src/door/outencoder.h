// The game screen layer's output encoder: what the caller's terminal shows (as far as the
// output sent so far tells), and the fewest bytes that bring it to what the layer's own output
// would show. Only cells that change are sent, in the cheapest of a few orders (by row, by
// colour, by nearness); colours go as what changed; each cursor move is the shortest of an
// absolute move, relative moves, backspaces, or writing the cells in between again. Output it
// cannot follow (other control bytes, sequences of other kinds, places off the 80 x 25 screen)
// goes out as it is, after the cursor and colour are brought to where that output expects them.
#pragma once

#include <functional>
#include <string>

namespace vexil {

// Start-up: nothing on the terminal is known.
void InitOutEncoder();

// The bytes to send for a piece of the screen layer's output (cursor moves "\e[y;xH", colour
// sequences, "\e[2J", "\e[?25h"/"\e[?25l" and text). After them the terminal shows what the
// piece would have shown; the cursor stands where the piece leaves it whenever it is visible.
std::string EncodeOutput(const std::string& piece);

// Something other than the layer writes to the terminal next: the bytes that bring the cursor
// and colour to where the layer's output left them (that writer expects them there). What the
// screen shows and where the cursor goes afterwards are then unknown.
std::string HandOverOutput();

// The terminal's colour was set by someone else.
void ForgetOutputColour();

// When set, told every piece of the layer's output with the bytes that went for it (an empty
// piece for what HandOverOutput gave): tests compare what both make a terminal show.
extern std::function<void(const std::string& piece, const std::string& sent)> OnEncoded;

}  // namespace vexil
