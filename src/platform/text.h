// Text rules that every layer reads by: lines, trimming, whole numbers taken from text, saturated
// sums, and the ASCII case folds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vexil {

// A key code or byte with a to z folded onto A to Z; every other value unchanged (code page 437
// letters above 127 included).
constexpr int32_t UpCaseAscii(int32_t key) { return key >= 'a' && key <= 'z' ? key - 32 : key; }
// The text with a to z folded onto A to Z, or A to Z onto a to z; no other letters.
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

// Calls line for each line of text; CR LF, LF and a lone CR each end a line. A last line without
// an end counts; an empty text has no lines.
void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& line);

// The text with blanks and control characters (bytes 0 to 32) gone from both ends.
std::string_view TrimControls(std::string_view s);

// An optionally signed decimal whole number in 64 bits, the whole text and nothing else.
bool ParseInt64(std::string_view s, int64_t& value);
// A 64-bit number held in 32 signed bits, saturated: a value out of range never turns into a
// small valid one.
int32_t SaturateInt32(int64_t v);

// A whole number as every line reader takes one: blanks and tabs before it, an optional sign,
// decimal digits and nothing after them. False for anything else, an empty text included, or a
// value outside lo..hi.
bool ReadWholeNumber(std::string_view text, int64_t lo, int64_t hi, int64_t& value);
// The same within 32 bits: fallback for an empty, malformed or out-of-range text.
int32_t NumberOr(std::string_view text, int32_t fallback);

}  // namespace vexil
