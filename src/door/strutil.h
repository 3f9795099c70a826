// Text helpers of the door kit: pipe colour codes, clock texts and a few small tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

// Tokens stand at indices 1..n; element 0 is unused and stays empty.
using TTokens = std::vector<std::string>;

// Each "|" followed by two hexadecimal digits becomes the colour sequences of that attribute
// (blink dropped); anything malformed stays as it is.
std::string PipeCodesToAnsi(const std::string& s);

// HH:MM:SS, MM:SS, HH:MM; each part at least two digits, never capped. Negative seconds give
// "-" and the text of their size.
std::string FormatHMS(int32_t seconds);
std::string FormatMS(int32_t seconds);
std::string FormatHM(int32_t seconds);
// "1d 1h 1m 1s".
std::string FormatDuration(int32_t seconds);

// Standard base64 to bytes; characters outside the alphabet are skipped, "=" ends the data.
std::string Base64DecodeStr(const std::string& s);
// The visible text of backtick-coded text.
std::string StripBacktickCodes(const std::string& s);

// A name (a player's, a BBS's, a league's) as it may reach the caller or the local console:
// every control byte (0 to 31, 127) shows as "?", so a stored or handed-over name can never move
// a cursor, clear a screen or start an escape sequence. Every place that draws a name uses it.
std::string PrintableName(std::string_view name);

TTokens SplitTokens(const std::string& s, char delimiter);
std::string JoinTokens(const TTokens& tokens, char delimiter);
// From token `first` on (below 1 counts as 1); past the last token gives an empty text.
std::string JoinTokensFrom(const TTokens& tokens, char delimiter, int32_t first);

}  // namespace vexil
