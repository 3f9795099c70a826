/*
 * Turns short coded texts into what they show: pipe codes into colour sequences through AnsiAttr,
 * second counts into clock and duration texts, base64 into bytes, and backtick-coded text into its
 * visible letters. It also masks control bytes in names and splits delimited text into tokens
 * counted from 1, or joins them back. No function keeps state; each works on its argument alone.
 */
#include "door/strutil.h"

#include "door/ansi.h"

namespace vexil {

namespace {

// Gives -1 for any other character, which PipeCodesToAnsi takes as a malformed code.
int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At least two digits; a wider number keeps all of its digits.
std::string Two(int64_t n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

// Negative seconds never reach the clock texts from the door; show them as a signed time.
std::string Clock(int32_t seconds, bool hours, bool secs) {
  // The size is taken in 64 bits so that -2147483648 negates without overflow.
  const int64_t s = seconds < 0 ? -int64_t(seconds) : int64_t(seconds);
  std::string text = seconds < 0 ? "-" : "";
  // For example, 3725 seconds gives "01:02:05"; without hours the minutes are not capped, so
  // FormatMS(3725) gives "62:05".
  if (hours && secs) return text + Two(s / 3600) + ":" + Two(s % 3600 / 60) + ":" + Two(s % 60);
  if (hours) return text + Two(s / 3600) + ":" + Two(s % 3600 / 60);
  return text + Two(s / 60) + ":" + Two(s % 60);
}

int32_t Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string PipeCodesToAnsi(const std::string& s) {
  // A text shorter than one code holds none and comes back unchanged.
  if (s.size() < 3) return s;
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '|' || s.size() - i < 3) {
      out += s[i++];
      continue;
    }
    const int32_t hi = HexDigit(s[i + 1]);
    const int32_t lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) {
      out += s[i++];
      continue;
    }
    int32_t v = hi * 16 + lo;
    // The blink bit is dropped, so "|9F" (159) is sent as attribute 31.
    if (v > 127) v -= 128;
    out += AnsiAttr(uint8_t(v));
    i += 3;
  }
  return out;
}

std::string FormatHMS(int32_t seconds) { return Clock(seconds, true, true); }
std::string FormatMS(int32_t seconds) { return Clock(seconds, false, true); }
std::string FormatHM(int32_t seconds) { return Clock(seconds, true, false); }

std::string FormatDuration(int32_t seconds) {
  const int64_t s = seconds < 0 ? -int64_t(seconds) : int64_t(seconds);
  return std::string(seconds < 0 ? "-" : "") + std::to_string(s / 86400) + "d " +
         std::to_string(s % 86400 / 3600) + "h " + std::to_string(s % 3600 / 60) + "m " +
         std::to_string(s % 60) + "s";
}

std::string Base64DecodeStr(const std::string& s) {
  std::string out;
  uint32_t bits = 0;
  int32_t count = 0;
  for (const char c : s) {
    if (c == '=') break;
    const int32_t v = Base64Value(c);
    if (v < 0) continue;
    // Six bits per character; once eight or more wait, the top eight of them form a byte. For
    // example, "TQ" gives 19<<6|16 = 1232 with count 12; count becomes 4 and 1232>>4 = 77, 'M'.
    // Older bits shift out of the 32, but only the lowest count+6 are ever read.
    bits = (bits << 6) | uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string StripBacktickCodes(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '`') {
      out += s[i++];
      continue;
    }
    // The backtick and its code letter; "r" takes one character more.
    const bool background = i + 1 < s.size() && s[i + 1] == 'r';
    // A code cut off by the end of the text is dropped with it; i may step past the end, which
    // ends the loop.
    i += background ? 3 : 2;
  }
  return out;
}

std::string PrintableName(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (uint8_t(c) < 32 || uint8_t(c) == 127) c = '?';
  return text;
}

TTokens SplitTokens(const std::string& s, char delimiter) {
  // Element 0 is placed empty so the first field lands at 1: "a,,b" split on ',' gives {"", "a",
  // "", "b"}, and an empty text gives one empty token.
  TTokens tokens(1);
  std::string field;
  for (const char c : s) {
    if (c == delimiter) {
      tokens.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  tokens.push_back(field);
  return tokens;
}

std::string JoinTokens(const TTokens& tokens, char delimiter) {
  return JoinTokensFrom(tokens, delimiter, 1);
}

std::string JoinTokensFrom(const TTokens& tokens, char delimiter, int32_t first) {
  const size_t start = first < 1 ? 1 : size_t(first);
  std::string out;
  for (size_t i = start; i < tokens.size(); ++i) {
    // A delimiter goes only between tokens, so joining a split text gives that text back.
    if (i > start) out += delimiter;
    out += tokens[i];
  }
  return out;
}

}  // namespace vexil
