/*
 * Implements the shared text rules: line splitting, trimming, ASCII case folds and whole-number
 * parsing. ReadWholeNumber does all the number parsing; ParseInt64 and NumberOr only fix its
 * range, and ParseInt64 also refuses the leading blanks that ReadWholeNumber would skip.
 */
#include "platform/text.h"

#include <algorithm>

namespace vexil {

void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& line) {
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      line(text);
      return;
    }
    line(text.substr(0, end));
    // A CR directly followed by LF is one line end and both are skipped, so "a\r\nb" gives "a"
    // then "b", while "a\n\nb" gives "a", "" and "b"; a trailing "a\n" gives only "a", since the
    // loop stops on the emptied text.
    text.remove_prefix(text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
                           ? end + 2
                           : end + 1);
  }
}

std::string_view TrimControls(std::string_view s) {
  // Compared as unsigned, so bytes 128 and up (code page 437 letters) are kept; as a signed char
  // they would be negative and would pass as blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool ParseInt64(std::string_view s, int64_t& value) {
  // The whole text: no blank before the number either, where ReadWholeNumber passes over some.
  if (!s.empty() && (s.front() == ' ' || s.front() == '\t')) return false;
  return ReadWholeNumber(s, INT64_MIN, INT64_MAX, value);
}

int32_t SaturateInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(UpCaseAscii(static_cast<unsigned char>(c)));
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

bool ReadWholeNumber(std::string_view text, int64_t lo, int64_t hi, int64_t& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  // The magnitude in 64 bits unsigned, so that every value of lo..hi can be told apart from one
  // beyond it without overflowing.
  uint64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const unsigned digit = unsigned(c - '0');
    if (magnitude > (UINT64_MAX - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  int64_t v;
  if (negative) {
    // A negative magnitude may be one more than -(lo+1), so INT64_MIN's 9223372036854775808
    // passes; building the value as -(m-1)-1 never negates a number that int64_t cannot hold.
    if (lo > 0 || magnitude > uint64_t(-(lo + 1)) + 1) return false;
    v = magnitude == 0 ? 0 : -int64_t(magnitude - 1) - 1;
  } else {
    if (hi < 0 || magnitude > uint64_t(hi)) return false;
    v = int64_t(magnitude);
  }
  if (v < lo || v > hi) return false;
  value = v;
  return true;
}

int32_t NumberOr(std::string_view text, int32_t fallback) {
  int64_t v = 0;
  return ReadWholeNumber(text, INT32_MIN, INT32_MAX, v) ? int32_t(v) : fallback;
}

}  // namespace vexil
