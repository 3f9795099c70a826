/*
 * Tests of the drop-file readers, each of which takes a path and fills the global DropInfo. A case
 * starts from a base list of lines as one BBS writes them, swaps lines with With or cuts them with
 * First, joins them with a chosen line end through Join, writes the text into a temporary
 * directory and calls the reader. The result is compared through Describe with an expected
 * TDoorDropInfo built from a base value by Changed, so one failure shows every field at once. The
 * fixture resets the door and the environment overrides before each test, and a fake clock fixes
 * the moment that BBSDEV.DRP expiry times count from.
 */
#include "door/dropfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/fakeclock.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

using TLines = std::vector<std::string>;
using TReader = void (*)(const std::string&);

// Writes the compared fields, name by name, into one line; a field not named here is never
// compared. ComType and Emulation pass through int so they print as numbers.
std::string Describe(const TDoorDropInfo& d) {
  std::ostringstream s;
  s << "Access=" << d.Access << " Alias=[" << d.Alias << "] DisplayAlias=[" << d.DisplayAlias
    << "] Baud=" << d.Baud << " CleanMode=" << d.CleanMode << " ComNum=" << d.ComNum
    << " ComType=" << int(d.ComType) << " Emulation=" << int(d.Emulation)
    << " Fairy=" << d.Fairy << " MaxSeconds=" << d.MaxSeconds << " Node=" << d.Node
    << " RealName=[" << d.RealName << "] DisplayRealName=[" << d.DisplayRealName
    << "] RecPos=" << d.RecPos;
  return s.str();
}

// Lines numbered from 1 replaced, as one BBS's file differs from another's.
TLines With(TLines lines, const std::vector<std::pair<size_t, std::string>>& changes) {
  // at() throws for 0 or for a number past the end, so a mistyped case fails instead of writing
  // outside the list.
  for (const auto& [number, text] : changes) lines.at(number - 1) = text;
  return lines;
}

TLines First(const TLines& lines, size_t count) {
  // count must be at most lines.size(); the first count lines are kept.
  return TLines(lines.begin(), lines.begin() + ptrdiff_t(count));
}

// Puts end between lines, and after the last only when finalEnd is set: {"a","b"} with LF gives
// "a\nb", or "a\nb\n" with finalEnd.
std::string Join(const TLines& lines, const std::string& end, bool finalEnd) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || finalEnd) text += end;
  }
  return text;
}

const std::string CRLF = "\r\n", LF = "\n", CR = "\r";

// What a Unix BBS passing the caller's socket writes.
const TLines Door32 = {"2",     "1234", "115200", "Vexbbs 1.0", "7", "Joan Smith",
                       "Ghost", "50",   "32699",  "1",          "3"};

// The newer 52-line DOOR.SYS.
const TLines DoorSys52 = {
    "COM1:", "115200", "8", "2", "115200", "Y", "Y", "Y", "Y", "Joan Smith", "Springfield, IL",
    "555-0100", "555-0101", "(hidden)", "100", "12", "01-02-26", "2700", "45", "GR", "23", "Y",
    "1,2,3", "1", "12-31-99", "14", "Z", "0", "0", "0", "9999", "01-01-90",
    "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "Sam Sysop", "Ghost", "00:00", "Y", "Y", "Y", "7", "0",
    "01-01-26", "10:00", "09:00", "9999", "0", "0", "0", "None", "0", "0"};

const TLines Dorinfo = {"Vexillo Test BBS", "SAM",   "SYSOP", "COM2",           "38400 BAUD,N,8,1",
                        "0",                "JOAN",  "SMITH", "SPRINGFIELD, IL", "1",
                        "100",              "32762", "-1"};

const TLines Info = {"5",     "3",    "unused", "FAIRY YES", "60", "Ghost",  "Joan",
                     "Smith", "7",    "57600",  "x",         "TELNET", "x", "Clean Mode On"};

const TDoorDropInfo Door32Read{.Access = 50, .Alias = "Ghost", .Baud = 115200, .ComNum = 1234,
                               .ComType = 2, .MaxSeconds = 32699 * 60, .Node = 3,
                               .RealName = "Joan Smith", .RecPos = 6};
const TDoorDropInfo DoorSysRead{.Access = 100, .Alias = "Ghost", .Baud = 115200, .ComNum = 1,
                                .ComType = 1, .MaxSeconds = 2700, .Node = 2,
                                .RealName = "Joan Smith", .RecPos = 13};
const TDoorDropInfo DorinfoRead{.Access = 100, .Alias = "JOAN", .Baud = 38400, .ComNum = 2,
                                .ComType = 1, .MaxSeconds = 32762 * 60,
                                .RealName = "JOAN SMITH"};
const TDoorDropInfo InfoRead{.Alias = "Ghost", .Baud = 57600, .CleanMode = true, .ComNum = 7,
                             .ComType = 2, .Fairy = true, .MaxSeconds = 3600,
                             .RealName = "Joan Smith", .RecPos = 5};

// Takes info by value, lets change edit the copy and returns it, so an expected value reads as a
// base plus its differences.
TDoorDropInfo Changed(TDoorDropInfo info, const std::function<void(TDoorDropInfo&)>& change) {
  change(info);
  return info;
}

class DropFiles : public ::testing::Test {
protected:
  // InitDoor puts DropInfo back to its start values, and clearing the overrides keeps a BBSDEV_DRP
  // set by one test out of the next.
  void SetUp() override {
    InitDoor();
    ClearEnvOverrides();
  }
  void TearDown() override { ClearEnvOverrides(); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_.Path(name);
    EXPECT_TRUE(ReplaceFile(path, text));
    return path;
  }

  TTempDir dir_;
  TFakeClock clock_;
  // Declared after clock_, so it is built once the clock exists and is gone before the clock is
  // destroyed; the expiry cases below depend on the time set on clock_.
  TScopedClock scoped_{clock_};
};

TEST_F(DropFiles, FixedLineFormatsAsRealBBSesWriteThem) {
  struct Case {
    const char* what;
    TReader reader;
    const char* name;
    TLines lines;
    std::string end;
    bool finalEnd;
    TDoorDropInfo expected;
  };
  // In the DOOR32 cases a baud with a trailing blank falls back to 38400, "lots" minutes give 0,
  // emulation "0" gives ASCII, and 2147483647 minutes are held at 2147483647 seconds rather than
  // multiplied by 60; a one-line file leaves ComNum -1 and Baud 38400.
  const Case cases[] = {
      {"DOOR32 CR LF", ReadDoor32Sys, "DOOR32.SYS", Door32, CRLF, true, Door32Read},
      {"DOOR32 LF, no final line end", ReadDoor32Sys, "door32.sys", Door32, LF, false, Door32Read},
      {"DOOR32 lone CR", ReadDoor32Sys, "DOOR32.SYS", Door32, CR, true, Door32Read},
      {"DOOR32 with a 12th empty line", ReadDoor32Sys, "DOOR32.SYS",
       [] { TLines l = Door32; l.push_back(""); return l; }(), CRLF, true, Door32Read},
      {"DOOR32 socket -1, node 0", ReadDoor32Sys, "DOOR32.SYS", With(Door32, {{2, "-1"}, {11, "0"}}),
       LF, true, Changed(Door32Read, [](auto& d) { d.ComNum = -1, d.Node = 0; })},
      {"DOOR32 of 8 lines", ReadDoor32Sys, "DOOR32.SYS", First(Door32, 8), CRLF, true,
       Changed(Door32Read, [](auto& d) { d.MaxSeconds = 0, d.Node = 0; })},
      {"DOOR32 of one line", ReadDoor32Sys, "DOOR32.SYS", {"0"}, CRLF, false,
       TDoorDropInfo{.Baud = 38400, .ComNum = -1, .MaxSeconds = 0}},
      {"DOOR32 odd values", ReadDoor32Sys, "DOOR32.SYS",
       With(Door32, {{1, "258"}, {3, "115200 "}, {5, " +7"}, {9, "lots"}, {10, "0"}}), CRLF, true,
       Changed(Door32Read, [](auto& d) { d.Baud = 38400, d.MaxSeconds = 0, d.Emulation = etASCII; })},
      // Lines 1 to 5 take 32 bytes: the CR of line 6 is byte 4096 of the file, its LF byte 4097.
      {"DOOR32 CR LF split by the reader's blocks", ReadDoor32Sys, "DOOR32.SYS",
       With(Door32, {{6, std::string(4063, 'J')}}), CRLF, true,
       Changed(Door32Read, [](auto& d) { d.RealName = std::string(4063, 'J'); })},
      {"DOOR32 emulation 4 and minutes past 32 bits", ReadDoor32Sys, "DOOR32.SYS",
       With(Door32, {{9, "2147483647"}, {10, "4"}}), CRLF, true,
       Changed(Door32Read, [](auto& d) { d.MaxSeconds = 2147483647; })},

      {"DOOR.SYS of 52 lines", ReadDoorSys, "DOOR.SYS", DoorSys52, CRLF, true, DoorSysRead},
      {"DOOR.SYS of 31 lines has no alias", ReadDoorSys, "DOOR.SYS", First(DoorSys52, 31), LF,
       false, Changed(DoorSysRead, [](auto& d) { d.Alias = ""; })},
      {"DOOR.SYS of 55 lines", ReadDoorSys, "DOOR.SYS",
       [] {
         TLines lines = DoorSys52;
         for (const char* comment : {"; written by", "; the BBS", "; for node 2"})
           lines.push_back(comment);
         return lines;
       }(),
       CRLF, false, DoorSysRead},
      {"DOOR.SYS COM4 without colon", ReadDoorSys, "DOOR.SYS", With(DoorSys52, {{1, "COM4"}}), LF,
       true, Changed(DoorSysRead, [](auto& d) { d.ComNum = 0, d.ComType = 0; })},
      {"DOOR.SYS COM0:", ReadDoorSys, "DOOR.SYS", With(DoorSys52, {{1, "COM0:"}}), LF, true,
       Changed(DoorSysRead, [](auto& d) { d.ComNum = 0, d.ComType = 0; })},
      {"DOOR.SYS COM2: and gr", ReadDoorSys, "DOOR.SYS",
       With(DoorSys52, {{1, "COM2:"}, {20, "gr"}}), CRLF, true,
       Changed(DoorSysRead, [](auto& d) { d.ComNum = 2; })},
      {"DOOR.SYS GR with a blank", ReadDoorSys, "DOOR.SYS", With(DoorSys52, {{20, "GR "}}), CRLF,
       true, Changed(DoorSysRead, [](auto& d) { d.Emulation = etASCII; })},

      {"DORINFO CR LF", ReadDorinfoDef, "DORINFO1.DEF", Dorinfo, CRLF, true, DorinfoRead},
      {"DORINFO LF, no final line end", ReadDorinfoDef, "DORINFO3.DEF", Dorinfo, LF, false,
       DorinfoRead},
      {"DORINFO COM0 at 0 baud", ReadDorinfoDef, "DORINFO1.DEF",
       With(Dorinfo, {{4, "COM0"}, {5, "0 BAUD,N,8,1"}}), CRLF, true,
       Changed(DorinfoRead, [](auto& d) { d.ComNum = 0, d.ComType = 0, d.Baud = 0; })},
      {"DORINFO baud without a blank, no last name, emulation 2", ReadDorinfoDef, "DORINFO1.DEF",
       With(Dorinfo, {{5, "19200"}, {8, ""}, {10, "2"}}), CRLF, true,
       Changed(DorinfoRead,
               [](auto& d) { d.Baud = 38400, d.RealName = "JOAN", d.Emulation = etASCII; })},

      {"INFO telnet", ReadInfoFile, "INFO.1", Info, CRLF, true, InfoRead},
      {"INFO WC5, no last name, flags off", ReadInfoFile, "info.bbs",
       With(Info, {{2, "1"}, {4, "FAIRY NO"}, {8, ""}, {12, "wc5"}, {14, ""}}), LF, false,
       Changed(InfoRead,
               [](auto& d) {
                 d.Emulation = etASCII, d.Fairy = false, d.RealName = "Joan", d.ComType = 3,
                 d.CleanMode = false;
               })},
      {"INFO local", ReadInfoFile, "INFO.1", With(Info, {{12, "Local"}}), CRLF, true,
       Changed(InfoRead, [](auto& d) { d.ComType = 0; })},
      {"INFO of 11 lines", ReadInfoFile, "INFO.1", First(Info, 11), CRLF, true,
       Changed(InfoRead, [](auto& d) { d.ComType = 1, d.CleanMode = false; })},
  };
  for (const Case& c : cases) {
    // Reset before each case, so a field this reader does not set holds its start value and not
    // the previous case's.
    InitDoor();
    c.reader(Write(c.name, Join(c.lines, c.end, c.finalEnd)));
    EXPECT_EQ(Describe(DropInfo), Describe(c.expected)) << c.what;
  }
}

// Neither a missing file nor a directory may change anything: DropInfo stays as InitDoor left it,
// with only the alias set beforehand.
TEST_F(DropFiles, MissingFileChangesNothing) {
  for (const TReader reader : {ReadDoor32Sys, ReadDoorSys, ReadDorinfoDef, ReadInfoFile,
                               ReadBbsdevDrp}) {
    InitDoor();
    DropInfo.Alias = "kept";
    // Nothing was written in this test, so no DOOR32.SYS exists in the directory.
    reader(dir_.Path("DOOR32.SYS"));
    reader(dir_.Dir());  // a directory is no drop file
    EXPECT_EQ(Describe(DropInfo), Describe(TDoorDropInfo{.Alias = "kept"}));
  }
}

// A BBSDEV.DRP that passes every check, and what it gives.
const TLines Bbsdev = {"1.0", "socket", "9", "Joan Smith", "Springfield", "555-0100", "1990-01-01",
                       "Y",   "x",      "",  "",          "a",           "b",        "c",
                       "d",   "e",      "250", "4",       "end"};

// What DropInfo holds before the file is read: a refused file must leave all of it.
const TDoorDropInfo Before{.Access = 77, .Alias = "old", .DisplayAlias = "oldA", .Baud = 2400,
                           .CleanMode = true, .ComNum = 5, .ComType = 3, .Emulation = etASCII,
                           .Fairy = true, .MaxSeconds = 99, .Node = 8, .RealName = "Old Name",
                           .DisplayRealName = "oldR", .RecPos = 12};

const TDoorDropInfo BbsdevRead = Changed(Before, [](TDoorDropInfo& d) {
  d.Access = 250, d.Alias = "Joan Smith", d.RealName = "Joan Smith", d.ComNum = 9, d.ComType = 2,
  d.Emulation = etANSI, d.MaxSeconds = 2147483647, d.Node = 4;
});

TEST_F(DropFiles, BbsdevDrpIsStoredOnlyWhenEveryCheckPasses) {
  // Local time 10:00 two hours ahead of UTC: it is 08:00 UTC.
  clock_.SetLocal(2026, 5, 1, 10, 0, 0);
  clock_.SetUtcOffset(7200);
  struct Case {
    std::string what;
    TLines lines;
    std::function<void(TDoorDropInfo&)> read;  // empty: the file is refused
  };
  // Builds the change for a comm type and number; fossil n becomes ComType 1 with port n + 1, so
  // 254 gives 255 and 255 is refused.
  const auto comm = [](uint8_t type, int32_t num) {
    return [=](TDoorDropInfo& d) { d.ComType = type, d.ComNum = num; };
  };
  const auto same = [](TDoorDropInfo&) {};
  std::vector<Case> cases = {
      {"as written", Bbsdev, same},
      {"version 1.7", With(Bbsdev, {{1, "1.7"}}), same},
      {"version 01.0", With(Bbsdev, {{1, "01.0"}}), same},
      {"version 1", With(Bbsdev, {{1, "1"}}), nullptr},
      {"version 1.", With(Bbsdev, {{1, "1."}}), nullptr},
      {"version 1.x", With(Bbsdev, {{1, "1.x"}}), nullptr},
      {"version 2.0", With(Bbsdev, {{1, "2.0"}}), nullptr},
      {"version 1.-1", With(Bbsdev, {{1, "1.-1"}}), nullptr},
      {"Socket", With(Bbsdev, {{2, "Socket"}}), same},
      {"blank before the word", With(Bbsdev, {{2, " socket"}}), nullptr},
      {"blank after the word", With(Bbsdev, {{2, "socket "}}), nullptr},
      {"socket without a number", With(Bbsdev, {{3, ""}}), nullptr},
      {"socket -1", With(Bbsdev, {{3, "-1"}}), nullptr},
      {"local", With(Bbsdev, {{2, "local"}, {3, "x"}}), comm(0, 0)},
      {"STDIO", With(Bbsdev, {{2, "STDIO"}, {3, ""}}), comm(0, 0)},
      {"serial 3", With(Bbsdev, {{2, "serial"}, {3, "3"}}), comm(1, 3)},
      {"serial -1", With(Bbsdev, {{2, "serial"}, {3, "-1"}}), nullptr},
      {"fossil 0", With(Bbsdev, {{2, "fossil"}, {3, "0"}}), comm(1, 1)},
      {"fossil 254", With(Bbsdev, {{2, "FOSSIL"}, {3, "254"}}), comm(1, 255)},
      {"fossil 255", With(Bbsdev, {{2, "fossil"}, {3, "255"}}), nullptr},
      {"fossil -1", With(Bbsdev, {{2, "fossil"}, {3, "-1"}}), nullptr},
      {"uart", With(Bbsdev, {{2, "uart"}}), nullptr},
      {"winserial", With(Bbsdev, {{2, "winserial"}}), nullptr},
      {"18 lines", First(Bbsdev, 18), nullptr},
      {"line 10 filled", With(Bbsdev, {{10, "notes"}}), same},
      {"ANSI y", With(Bbsdev, {{8, "y"}}), same},
      {"ANSI N", With(Bbsdev, {{8, "N"}}), [](auto& d) { d.Emulation = etASCII; }},
      {"ANSI yes", With(Bbsdev, {{8, "yes"}}), [](auto& d) { d.Emulation = etASCII; }},
      {"expiry an hour ahead", With(Bbsdev, {{11, "2026-05-01T09:00:00Z"}}),
       [](auto& d) { d.MaxSeconds = 3600; }},
      {"expiry at 11:00 UTC", With(Bbsdev, {{11, "2026-05-01T11:00:00Z"}}),
       [](auto& d) { d.MaxSeconds = 3 * 3600; }},
      {"expiry past", With(Bbsdev, {{11, "2026-05-01T07:59:59Z"}}),
       [](auto& d) { d.MaxSeconds = 0; }},
      {"expiry beyond 32 bits", With(Bbsdev, {{11, "9999-12-31T23:59:59Z"}}), same},
      {"expiry on 30 February", With(Bbsdev, {{11, "2026-02-30T09:00:00Z"}}), nullptr},
      {"expiry with t", With(Bbsdev, {{11, "2026-05-01t09:00:00Z"}}), nullptr},
      {"expiry with z", With(Bbsdev, {{11, "2026-05-01T09:00:00z"}}), nullptr},
      {"sysop keeps the level", With(Bbsdev, {{17, "SysOp"}}), [](auto& d) { d.Access = 77; }},
      {"cosysop keeps the level", With(Bbsdev, {{17, "COSYSOP"}}),
       [](auto& d) { d.Access = 77; }},
      {"a word as level", With(Bbsdev, {{17, "guest"}}), [](auto& d) { d.Access = 0; }},
      {"a word as node", With(Bbsdev, {{18, "two"}}), [](auto& d) { d.Node = 0; }},
  };
  for (const size_t line : {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 19})
    cases.push_back({"line " + std::to_string(line) + " empty", With(Bbsdev, {{line, ""}}), nullptr});

  for (const Case& c : cases) {
    // Reset to Before for each case, so a refused file must leave every field of Before in place.
    DropInfo = Before;
    ReadBbsdevDrp(Write("BBSDEV.DRP", Join(c.lines, CRLF, true)));
    // A case without read expects Before untouched.
    const TDoorDropInfo expected = c.read ? Changed(BbsdevRead, c.read) : Before;
    EXPECT_EQ(Describe(DropInfo), Describe(expected)) << c.what;
  }
}

TEST_F(DropFiles, BbsdevDrpLineCountAndEndings) {
  struct Case {
    const char* what;
    TLines lines;
    std::string end;
    bool finalEnd;
    bool read;
  };
  // Eighteen lines are refused even with a final line end, a 20th line is accepted, and LF, lone
  // CR and CR LF all read.
  const Case cases[] = {
      {"19 lines, LF, no final line end", Bbsdev, LF, false, true},
      {"19 lines, lone CR", Bbsdev, CR, true, true},
      {"18 lines and a final line end", First(Bbsdev, 18), CRLF, true, false},
      {"20 lines", [] { TLines l = Bbsdev; l.push_back("extra"); return l; }(), LF, true, true},
  };
  for (const Case& c : cases) {
    DropInfo = Before;
    ReadBbsdevDrp(Write("bbsdev.drp", Join(c.lines, c.end, c.finalEnd)));
    EXPECT_EQ(Describe(DropInfo), Describe(c.read ? BbsdevRead : Before)) << c.what;
  }
}

TEST_F(DropFiles, BbsdevDrpFromTheEnvironment) {
  const std::string path = Write("node1.drp", Join(Bbsdev, CRLF, true));
  DropInfo = Before;
  // An empty path with BBSDEV_DRP unset reads nothing; once the override names the file, the same
  // empty path reads it.
  ReadBbsdevDrp("");  // nothing set: nothing read
  EXPECT_EQ(Describe(DropInfo), Describe(Before));
  SetEnvOverride("BBSDEV_DRP", path);
  ReadBbsdevDrp("");
  EXPECT_EQ(Describe(DropInfo), Describe(BbsdevRead));
}

// The stamp must be exactly YYYY-MM-DDTHH:MM:SSZ with upper-case T and Z and a real calendar date:
// 29 February only in a leap year, year 0, month 13, hour 24 and second 60 are all refused.
TEST(ParseIsoUtc, AcceptsOnlyTheExactFormOfARealMoment) {
  struct Case {
    const char* stamp;
    bool ok;
    int32_t year, month, day, seconds;
  };
  // The seconds are hours × 3600 + minutes × 60 + seconds: 12:30:15 gives 43200 + 1800 + 15 =
  // 45015.
  const Case cases[] = {
      {"2026-03-01T12:30:15Z", true, 2026, 3, 1, 45015},
      {"2024-02-29T00:00:00Z", true, 2024, 2, 29, 0},
      {"0001-01-01T00:00:00Z", true, 1, 1, 1, 0},
      {"9999-12-31T23:59:59Z", true, 9999, 12, 31, 86399},
      {" 202-01-01T00:00:00Z", true, 202, 1, 1, 0},  // leading blanks read as a number
      {"2023-02-29T00:00:00Z", false},
      {"2026-04-31T00:00:00Z", false},
      {"0000-01-01T00:00:00Z", false},
      {"-001-01-01T00:00:00Z", false},
      {"2026-13-01T00:00:00Z", false},
      {"2026-00-01T00:00:00Z", false},
      {"2026-1 -01T00:00:00Z", false},
      {"2026-01-00T00:00:00Z", false},
      {"2026-01-01T24:00:00Z", false},
      {"2026-01-01T23:60:00Z", false},
      {"2026-01-01T23:59:60Z", false},
      {"2026-01-01T-1:00:00Z", false},
      {"2026-01-01Tab:00:00Z", false},
      {"2026-01-01 00:00:00Z", false},
      {"2026-01-01T00:00:00", false},
      {"2026-01-01T00:00:00ZZ", false},
      {"2026/01/01T00:00:00Z", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // at starts at -1 and is compared only when the parse succeeds.
    double at = -1;
    EXPECT_EQ(ParseIsoUtc(c.stamp, at), c.ok) << c.stamp;
    if (c.ok) {
      // The moment is a day number plus the fraction of the day gone: 45015 / 86400 is about 0.521
      // past the start of 1 March 2026.
      EXPECT_DOUBLE_EQ(at, CivilToDayNumber(c.year, c.month, c.day) + c.seconds / 86400.0)
          << c.stamp;
    }
  }
}

}  // namespace
}  // namespace vexil
