// Every scoreboard table over a view of odd records: no crash, and no line but the headings of
// the caller's numbers wider than the screen. Each record comes from eight bytes that pick its
// fields among the corners a score file or a league's records can hold (names of control bytes
// or 0xFF, names equal but for case, dates no calendar has, the widest scores), so the fuzzer
// reaches full views within a few bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "menus/bbsvs.h"
#include "menus/records.h"
#include "menus/sblines.h"
#include "menus/sbtables.h"
#include "platform/clock.h"
#include "support/fakeclock.h"

using namespace vexil;

namespace {

void CheckList() {
  if (ListLines.size() != ListAttrs.size() || int32_t(ListLines.size()) != ListCount) std::abort();
  if (ListHeader.size() > 78) std::abort();
  for (const std::string& line : ListLines)
    if (line.size() > 78 && line.find(" NUMBERS") == std::string::npos) std::abort();
}

template <typename F>
void Build(F build) {
  ClearBoardList();
  build();
  CheckList();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFakeClock clock(int64_t(CivilToDayNumber(2026, 12, 14)) * MsPerDay + MsPerDay / 2);
  SetClock(&clock);
  if (size < 1) return 0;
  const bool league = data[0] & 1;
  StartDate = 20260101;
  BoardSeed = 4242;
  CurrentUser = "Ann";
  LeagueID = league ? 7 : 0;
  LeagueFrom = league ? 20200101 : 0;
  LeagueBBS = 1;
  BBSName = "Home Base";
  LeagueBBSNames = {"", "Home Base", "The Other Place", "\x1b[2J"};
  LeagueBBSHidden = {false, false, data[0] & 2 ? true : false, false};

  LocalRecs.clear();
  LeagueRecs.clear();
  LeagueRecBBS.clear();
  static const std::string names[] = {"Ann", "aNN", "Bob", "", std::string(30, '\xFF'),
                                      "\x1b[2J\r\n\b\t\x01", "A thirty character long name!!",
                                      "Zed"};
  static const int32_t oddDates[] = {0, -5, 20261399, 2147483647, -2147483647 - 1, 19900101,
                                     29991231, 20260100};
  static const int32_t scores[] = {0, 1, 999, 1000000, 2147483647, -2147483647 - 1, -1, 50};
  std::vector<int32_t> dates;
  for (size_t at = 1; at + 8 <= size; at += 8) {
    const uint8_t* b = data + at;
    TPlayRec rec{};
    rec.Mark = b[5] & 0x80 ? 0x55 : PlayRecMark;
    rec.Outcome = b[5] & 0x7F;
    const int32_t date = b[1] == 0xFF ? oddDates[b[2] % 8]
                                      : AddDays(20261214, -int32_t((b[1] << 8 | b[2]) % 800) + 30);
    rec.SetBoardDate(date);
    // Played on its day, a make-up, played ahead, or an odd date.
    rec.SetPlayedDate(b[6] & 0x80 ? oddDates[b[6] % 8]
                      : b[1] == 0xFF ? date
                                     : AddDays(date, b[6] % 5 - 2));
    rec.SetScore(b[3] < 8 ? scores[b[3]] : int32_t(b[3]) * 37);
    std::string name = names[b[4] % 8];
    if (b[4] >= 64) name += char(b[4]);
    rec.SetName(name);
    if (b[4] == 0xFF) rec.NameBytes[0] = 0xFF;  // a length byte past 30
    rec.SetGemsCleared(uint16_t(b[7] * 257));
    rec.SetColumnsDropped(uint16_t(b[7] * 3));
    rec.SetSeconds(uint16_t(b[6] * 257));
    rec.BiggestClear = b[7];
    rec.BestChain = uint8_t(b[7] ^ b[6]);
    rec.Flags = b[6];
    dates.push_back(date);
    if (league) {
      LeagueRecBBS.push_back(b[0] == 0xFF ? uint16_t(65535) : uint16_t(b[0] % 6));
      LeagueRecs.push_back(rec);
    } else {
      LocalRecs.push_back(rec);
    }
  }
  LocalCount = int32_t(LocalRecs.size());
  LeagueRecCount = int32_t(LeagueRecs.size());
  BuildView(league);

  dates.push_back(20261214);
  dates.push_back(Today() / 100 * 100 + 1);
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  for (const int32_t date : dates) {
    Build([&] { DayTable(date); });
    Build([&] { DailyWinnersTable(date / 100); });
    Build([&] { MonthlyStandingsTable(date / 100); });
    Build([&] { BbsVsBbsTable(date / 100); });
  }
  Build([] { MonthlyChampionsTable(); });
  Build([] { AllTimeTable(); });
  Build([] { AllRecordsTable(); });
  for (int32_t kind = bkClassic; kind <= bkCanyon; ++kind) {
    Build([&] { TopDaysTable(kind); });
    Build([&] { KindRecordsTable(kind); });
  }
  return 0;
}
