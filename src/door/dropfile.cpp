#include "door/dropfile.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "door/door.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vexil {

namespace {

// Minutes as seconds; a count too large for the field is held at its limit rather than wrapped
// into a negative (at once expired) time.
int32_t MinutesAsSeconds(const std::string& line) {
  return SaturateInt32(int64_t(NumberOr(line, 0)) * 60);
}

// A record number counted from 1, counted from 0.
int32_t FromOneBased(const std::string& line) { return SaturateInt32(int64_t(NumberOr(line, 1)) - 1); }

// The first count lines of a file; CR LF, LF and a lone CR each end a line, and a last line
// needs no line end. Fewer when the file ends sooner. False when the file is not there or
// cannot be opened.
bool ReadLines(const std::string& path, size_t count, std::vector<std::string>& lines) {
  lines.clear();
  std::string data;
  if (!FileExists(path) || !ReadWholeFile(path, data)) return false;
  ForEachLine(data, [&](std::string_view line) {
    if (lines.size() < count) lines.emplace_back(line);
  });
  return true;
}

// The fixed lines of a format, lines beyond the end of the file empty. False: no file.
bool ReadFixedLines(const std::string& path, size_t count, std::vector<std::string>& lines) {
  if (!ReadLines(path, count, lines)) return false;
  lines.resize(count);
  return true;
}

// A port line such as "COM1:" (DOOR.SYS, cut its last character too) or "COM1" (DORINFO).
void TakePort(const std::string& line, bool cutLast) {
  const size_t cut = cutLast ? 4 : 3;
  const int32_t port = NumberOr(line.size() > cut ? line.substr(3, line.size() - cut) : "", 0);
  DropInfo.ComNum = port;
  if (port > 0) DropInfo.ComType = 1;
}

bool LeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

}  // namespace

void ReadDoor32Sys(const std::string& path) {
  std::vector<std::string> line;
  if (!ReadFixedLines(path, 11, line)) return;
  DropInfo.ComType = uint8_t(NumberOr(line[0], 0));  // its low 8 bits
  DropInfo.ComNum = NumberOr(line[1], -1);
  DropInfo.Baud = NumberOr(line[2], 38400);
  DropInfo.RecPos = FromOneBased(line[4]);
  DropInfo.RealName = line[5];
  DropInfo.Alias = line[6];
  DropInfo.Access = NumberOr(line[7], 0);
  DropInfo.MaxSeconds = MinutesAsSeconds(line[8]);
  DropInfo.Emulation = NumberOr(line[9], 1) == 0 ? etASCII : etANSI;
  DropInfo.Node = NumberOr(line[10], 0);
}

void ReadDoorSys(const std::string& path) {
  std::vector<std::string> line;
  if (!ReadFixedLines(path, 52, line)) return;
  TakePort(line[0], true);
  DropInfo.Node = NumberOr(line[3], 0);
  DropInfo.Baud = NumberOr(line[4], 38400);
  DropInfo.RealName = line[9];
  DropInfo.Access = NumberOr(line[14], 0);
  DropInfo.MaxSeconds = NumberOr(line[17], 0);  // this format gives seconds
  DropInfo.Emulation = UpperAscii(line[19]) == "GR" ? etANSI : etASCII;
  DropInfo.RecPos = FromOneBased(line[25]);
  DropInfo.Alias = line[35];
}

void ReadDorinfoDef(const std::string& path) {
  std::vector<std::string> line;
  if (!ReadFixedLines(path, 13, line)) return;
  TakePort(line[3], false);
  const size_t blank = line[4].find(' ');
  DropInfo.Baud = blank == std::string::npos ? 38400 : NumberOr(line[4].substr(0, blank), 38400);
  DropInfo.Alias = line[6];
  DropInfo.RealName = line[7].empty() ? line[6] : line[6] + " " + line[7];
  DropInfo.Emulation = NumberOr(line[9], 1) == 1 ? etANSI : etASCII;
  DropInfo.Access = NumberOr(line[10], 0);
  DropInfo.MaxSeconds = MinutesAsSeconds(line[11]);
}

void ReadInfoFile(const std::string& path) {
  std::vector<std::string> line;
  if (!ReadFixedLines(path, 14, line)) return;
  DropInfo.RecPos = NumberOr(line[0], 0);
  DropInfo.Emulation = NumberOr(line[1], 3) == 3 ? etANSI : etASCII;
  DropInfo.Fairy = UpperAscii(line[3]) == "FAIRY YES";
  DropInfo.MaxSeconds = MinutesAsSeconds(line[4]);
  DropInfo.Alias = line[5];
  DropInfo.RealName = line[7].empty() ? line[6] : line[6] + " " + line[7];
  DropInfo.ComNum = NumberOr(line[8], 0);
  DropInfo.Baud = NumberOr(line[9], 38400);
  const std::string link = UpperAscii(line[11]);
  DropInfo.ComType = link == "LOCAL" ? 0 : link == "TELNET" ? 2 : link == "WC5" ? 3 : 1;
  DropInfo.CleanMode = UpperAscii(line[13]) == "CLEAN MODE ON";
}

void ReadBbsdevDrp(const std::string& path) {
  const std::string file = path.empty() ? GetEnv("BBSDEV_DRP") : path;
  if (file.empty()) return;
  std::vector<std::string> line;
  if (!ReadLines(file, 19, line) || line.size() < 19) return;

  const std::string& version = line[0];
  const size_t dot = version.find('.');
  if (dot == std::string::npos || NumberOr(version.substr(0, dot), -1) != 1 ||
      NumberOr(version.substr(dot + 1), -1) < 0)
    return;
  for (const int n : {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 19})
    if (line[size_t(n - 1)].empty()) return;

  uint8_t comType = 0;
  int32_t comNum = 0;
  const std::string word = LowerAscii(line[1]);
  if (word == "socket" || word == "serial" || word == "fossil") {
    const int32_t number = NumberOr(line[2], -1);
    if (number < 0) return;
    if (word == "fossil" && number > 254) return;
    comType = word == "socket" ? 2 : 1;
    comNum = word == "fossil" ? number + 1 : number;
  } else if (word != "local" && word != "stdio") {
    return;
  }

  int32_t seconds = INT32_MAX;
  if (!line[10].empty()) {
    double expiry = 0;
    if (!ParseIsoUtc(line[10], expiry)) return;
    const int64_t nowUtcMs = NowMs() - int64_t(Clock().UtcOffsetSeconds()) * 1000;
    const double left = std::nearbyint(expiry * 86400.0 - double(nowUtcMs) / 1000.0);
    seconds = left <= 0 ? 0 : left >= double(INT32_MAX) ? INT32_MAX : int32_t(left);
  }

  DropInfo.ComType = comType;
  DropInfo.ComNum = comNum;
  DropInfo.Alias = line[3];
  DropInfo.RealName = line[3];
  DropInfo.Emulation = UpperAscii(line[7]) == "Y" ? etANSI : etASCII;
  DropInfo.MaxSeconds = seconds;
  const std::string access = LowerAscii(line[16]);
  if (access != "sysop" && access != "cosysop") DropInfo.Access = NumberOr(line[16], 0);
  DropInfo.Node = NumberOr(line[17], 0);
}

bool ParseIsoUtc(const std::string& stamp, double& dateTime) {
  if (stamp.size() != 20 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != 'T' ||
      stamp[13] != ':' || stamp[16] != ':' || stamp[19] != 'Z')
    return false;
  // Each part is held in 16 bits unsigned, so a signed part ("-1") wraps out of range.
  const auto part = [&](size_t from, size_t length, int32_t fallback) {
    return int32_t(uint16_t(NumberOr(stamp.substr(from, length), fallback)));
  };
  const int32_t year = part(0, 4, 0), month = part(5, 2, 0), day = part(8, 2, 0);
  const int32_t hour = part(11, 2, 99), minute = part(14, 2, 99), second = part(17, 2, 99);
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 59)
    return false;
  if (year > 9999 || day > DaysInMonth(year, month)) return false;
  dateTime = CivilToDayNumber(year, month, day) + ((hour * 60 + minute) * 60 + second) / 86400.0;
  return true;
}

}  // namespace vexil
