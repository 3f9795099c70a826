// Score files are read without checks, and the league's come from other BBSes: every table must
// draw from a view holding every oddity a record can hold without cutting a number, running a
// line past the screen, breaking the frame or crashing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "menus/bbsvs.h"
#include "menus/records.h"
#include "menus/sbtables.h"
#include "menus_fixture.h"

namespace vexil {
namespace {

std::string ControlName() {
  std::string name;
  for (int32_t c = 1; c <= 30; ++c) name += char(c);  // ESC, CR, LF, BS and TAB among them
  return name;
}

const std::string FFName(30, '\xFF');

// A record with every field at an end of its range.
TPlayRec Odd(const std::string& name, int32_t date, int32_t score, uint8_t outcome, int32_t played) {
  TPlayRec rec = Rec(name, date, score, 65535, played, outcome);
  rec.SetColumnsDropped(65535);
  rec.SetSeconds(65535);
  rec.BiggestClear = 255;
  rec.BestChain = 255;
  rec.Level = 255;
  rec.Flags = 255;
  rec.Extra[0] = 255;
  return rec;
}

std::vector<TPlayRec> OddRecords() {
  std::vector<TPlayRec> recs;
  const int32_t dates[] = {19900101, 19900131, 20261201, 20261213, 20261214};
  const int32_t scores[] = {2147483647, 0, -2147483647 - 1, 2147483647};
  int32_t n = 0;
  for (const int32_t date : dates)
    for (const std::string& name : {FFName, ControlName(), std::string("|04Pipe `backtick"),
                                    std::string("A thirty character long name!!")}) {
      const uint8_t outcome = uint8_t(n % 5 == 4 ? 255 : n % 4);
      const int32_t played = n % 3 == 0 ? 0 : n % 3 == 1 ? 29991231 : date;
      recs.push_back(Odd(name, date, scores[n % 4], outcome, played));
      ++n;
    }
  TPlayRec longName = Odd("x", 20261214, 2147483647, 2, 19900101);
  longName.NameBytes[0] = 255;  // a length byte past 30
  recs.push_back(longName);
  recs.push_back(Odd("", 20261214, 2147483647, 1, 20261214));        // empty name
  TPlayRec unused = Odd("Unused", 20261214, 2147483647, 1, 20261214);
  unused.Mark = 0x55;                                                 // not in use
  recs.push_back(unused);
  recs.push_back(Odd("Ahead", 29991231, 2147483647, 1, 20261214));  // played ahead
  // Dates no calendar has, which no writer makes but a damaged file can hold.
  recs.push_back(Odd("Bogus", 20261399, 2147483647, 1, 20261399));
  recs.push_back(Odd("Bogus", 20250000, 5, 1, 0));
  recs.push_back(Odd("Bogus", -123456, 7, 1, -1));
  recs.push_back(Odd("Bogus", 0, 7, 1, 0));
  return recs;
}

TLeagueRecs OddLeagueRecs() {
  TLeagueRecs recs;
  const uint16_t bbses[] = {0, 1, 2, 65535, 4};
  int32_t n = 0;
  for (const TPlayRec& rec : OddRecords()) recs.push_back({bbses[n++ % 5], rec});
  return recs;
}

void OddLeagueTable() {
  LeagueBBSNames = {"", "Home Base", std::string(40, '\xFF'), "\x1b[2J\r\nEvil BBS", "The " + std::string(60, 'w')};
  LeagueBBSHidden = {false, false, false, false, false};
  LeagueName = "\x1b[31mLeague\r\n" + std::string(40, 'L');
  BBSName = ControlName();
}

// Comma-grouped numbers in a line are whole: every group after the first has three digits.
void ExpectWholeNumbers(const std::string& line) {
  for (size_t i = 0; i < line.size();) {
    if (!(line[i] >= '0' && line[i] <= '9') || (i > 0 && line[i - 1] >= '0' && line[i - 1] <= '9')) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < line.size() && ((line[end] >= '0' && line[end] <= '9') || line[end] == ',')) ++end;
    std::string number = line.substr(i, end - i);
    while (!number.empty() && number.back() == ',') number.pop_back();  // a comma after it
    size_t comma = number.find(',');
    while (comma != std::string::npos) {
      const size_t next = number.find(',', comma + 1);
      const size_t group = (next == std::string::npos ? number.size() : next) - comma - 1;
      EXPECT_EQ(group, 3u) << "a number cut short in: " << line;
      comma = next;
    }
    i = end;
  }
}

using BadInput = TTablesTest;

TEST_F(BadInput, EveryTableKeepsItsNumbersAndItsWidth) {
  CurrentUser = FFName;
  for (const bool league : {false, true}) {
    SCOPED_TRACE(league ? "league" : "local");
    if (league) {
      LeagueViewOf(OddLeagueRecs());
      OddLeagueTable();
    } else {
      LocalViewOf(OddRecords());
    }
    std::vector<std::function<void()>> builds = {
        [] { MonthlyChampionsTable(); }, [] { AllTimeTable(); }, [] { AllRecordsTable(); }};
    for (const int32_t date : {19900101, 20261214, 20261213, 20261399, 0, 29991231})
      builds.push_back([date] { DayTable(date); });
    for (const int32_t month : {199001, 202612, 202513, 202500, -1234, 0}) {
      builds.push_back([month] { DailyWinnersTable(month); });
      builds.push_back([month] { MonthlyStandingsTable(month); });
      builds.push_back([month] { BbsVsBbsTable(month); });
    }
    for (int32_t kind = bkClassic; kind <= bkCanyon; ++kind) {
      builds.push_back([kind] { TopDaysTable(kind); });
      builds.push_back([kind] { KindRecordsTable(kind); });
    }
    for (const auto& build : builds) {
      ClearBoardList();
      build();
      SCOPED_TRACE(ListTitle);
      ASSERT_EQ(ListAttrs.size(), ListLines.size());
      EXPECT_LE(ListHeader.size(), 78u);
      for (const std::string& line : ListLines) {
        ExpectWholeNumbers(line);
        // Only the headings of the caller's numbers, plain text with names in it, may run past
        // the screen, which cuts them.
        if (line.find(" NUMBERS") == std::string::npos) {
          EXPECT_LE(line.size(), 78u) << line;
        }
      }
    }
  }
}

using BadInputScreen = TScreenTest;

// Outside escape sequences nothing below a blank reaches the caller.
void ExpectNoControlBytes(const std::string& sent) {
  for (size_t i = 0; i < sent.size(); ++i) {
    const uint8_t c = uint8_t(sent[i]);
    if (c == 27 && i + 1 < sent.size() && sent[i + 1] == '[') {
      i += 2;
      while (i < sent.size() && ((sent[i] >= '0' && sent[i] <= '9') || sent[i] == ';' || sent[i] == '?')) ++i;
      ASSERT_LT(i, sent.size());
      // Cursor moves, relative ones included, colours, clearing and the cursor's visibility.
      EXPECT_NE(std::string("HABCDmJhl").find(sent[i]), std::string::npos)
          << "sequence ending in " << sent[i];
      continue;
    }
    EXPECT_TRUE(c >= 32 && c != 127) << "byte " << int(c) << " at " << i;
    if (c < 32 || c == 127) return;
  }
}

TEST_F(BadInputScreen, EveryTabDrawsInsideTheFrame) {
  WriteScores(OddRecords());
  CurrentUser = FFName;
  for (const bool league : {false, true}) {
    if (league) {
      LeagueOf(OddLeagueRecs());
      OddLeagueTable();
    }
    const std::string visits[] = {
        "2,3,\x1b[F4\x1b[F5\x1b[FQ",   // every tab, scrolled to the end
        "6.....7......Q",               // every board kind of Top Days and Records
        "B,,\x1b[FB\x1b[FLLQ",          // BBS against BBS, and the view switched
    };
    for (const std::string& keys : visits) {
      // Entered on today's board, and once on the first valid date there is.
      std::vector<int32_t> days = {0};
      if (keys == visits[0]) days.push_back(19900101);
      for (const int32_t day : days) {
        SCOPED_TRACE(testing::PrintToString(keys) + (league ? " league " : " local ") + std::to_string(day));
        const std::string sent = Sent(keys, [&] { Scoreboards(0, day); });
        ExpectNoControlBytes(sent);
        const std::vector<TScreenGrid> frames = Frames(sent);
        ASSERT_FALSE(frames.empty());
        for (const TScreenGrid& grid : frames) {
          for (int32_t x = 1; x <= 80; ++x) ASSERT_EQ(grid.AttrAt(x, 1), 31) << "title bar, column " << x;
          EXPECT_EQ(grid.Cells(2, 1, 80), "  1 Day   2 Winners   3 Month   4 Champs   5 All-Time   6 Top Days "
                                          "  7 Records  ");
          for (int32_t y = 4; y <= 23; ++y) {
            EXPECT_EQ(grid.Cells(y, 80, 80), " ") << "row " << y << " runs into column 80";
          }
          for (int32_t y = 6; y <= 21; ++y) EXPECT_EQ(grid.Cells(y, 1, 1), " ") << "row " << y;
          for (int32_t x = 1; x <= 79; ++x) ASSERT_EQ(grid.AttrAt(x, 24), 23) << "key help, column " << x;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexil
