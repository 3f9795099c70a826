/*
 * Builds six scoreboard tables as text from the current view. Each builder sets ListTitle,
 * ListSubtitle and ListHeader, then appends one padded line per row through AddBoardLine, coloured
 * by place and by whether the row is the caller's own. The league view adds a BBS column and
 * narrows the name, while the local view widens the name and shows other columns. The Month and
 * All-Time tabs share StandingsLines. AllTimeTable reuses a kept copy when allTimeKept can restore
 * one, and InitSbTables drops that copy and the reused row storage.
 */
#include "menus/sbtables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "engine/leaguerules.h"
#include "menus/msgbox.h"
#include "menus/sblines.h"

namespace vexil {

namespace {

// Separator set between the parts of a title, with two spaces on each side.
const std::string Dot = "  \xFA  ";

// Every player of the view is a line of the All-Time table: at league scale the table is kept for
// the next opening, and the rows' room for the next build rather than given back and grown again
// row by row.
TKeptTable allTimeKept;
TStandArr allTimeRows;

// kind indexes BoardKindNames directly, so it must be a valid board kind.
std::string KindName(int32_t kind) { return BoardKindNames[kind]; }

std::string Num(int64_t n) { return std::to_string(n); }

// Appends a line, marking it as the caller's own when it is.
void AddRankedLine(std::string text, int32_t place, bool own) {
  // ListOwnLine is taken before the line is added, so it holds the index that line gets;
  // FooterText adds 1 to show it as a place.
  if (own) ListOwnLine = ListCount;
  AddBoardLine(std::move(text), RankColour(place, own));
}

}  // namespace

// DayRanking returns view indexes in rank order, and place counts them from 1, so the first index
// is ranked #1.
void DayTable(int32_t date) {
  TIdxArr rows;
  DayRanking(date, rows);
  // The kind named is the one BoardKindShown gives for this date, so each date carries its own
  // board kind.
  ListTitle = RecordLongDate(date) + Dot + KindName(BoardKindShown(date)) + " board";
  ListSubtitle = PlayersText(int32_t(rows.size()), CountDistinctBBS(rows)) + ", " +
                 DayStatusText(date);
  if (LeagueView)
    ListHeader = PadLeft("#", 3) + "  " + PadRight("Player", 22) + " " + PadRight("BBS", 20) +
                 PadLeft("Score", 8) + PadLeft("Gems", 6) + "  Result";
  else
    ListHeader = PadLeft("#", 3) + "  " + PadRight("Player", 30) + PadLeft("Score", 8) +
                 PadLeft("Gems", 7) + PadLeft("Col", 5) + PadLeft("Chn", 5) + " Result";
  int32_t place = 0;
  for (const int32_t i : rows) {
    const TPlayRec& rec = ViewRecs[size_t(i)];
    TTableLine line;
    line.Number(Num(++place), 3).Text("  ");
    if (LeagueView)
      line.Name(std::string(rec.Name()), 22)
          .Text(" ")
          .Name(ShortBBSName(ViewBBSOf(i), 20), 20)
          .Number(Thousands(rec.Score()), 8)
          .Number(Num(rec.GemsCleared()), 6)
          .Text("  ")
          .Text(ResultText(rec, true));
    else
      line.Name(std::string(rec.Name()), 30)
          .Number(Thousands(rec.Score()), 8)
          .Number(Num(rec.GemsCleared()), 7)
          .Number(Num(rec.ColumnsDropped()), 5)
          .Number(Num(rec.BestChain), 5)
          .Text(" ")
          .Text(ResultText(rec, false));
    AddRankedLine(line.Str(), place, IsMine(i));
  }
  // With no entrants the table is only this dim note (attr 8), and no own line is marked.
  if (rows.empty()) AddBoardLine("     Nobody has played this board.", 8);
}

// month is YYYYMM, so 202403 splits into year 2024 and mon 3.
void DailyWinnersTable(int32_t month) {
  const int32_t year = month / 100, mon = month % 100;
  ListTitle = "Daily winners" + Dot + RecordMonthTitle(month);
  ListSubtitle = "A day is final once its make-up window closes";
  if (LeagueView)
    ListHeader = "  " + PadRight("Date", 8) + PadRight("Board", 10) + PadRight("Winner", 20) + " " +
                 PadRight("BBS", 18) + PadLeft("Score", 8) + PadLeft("Plrs", 5);
  else
    ListHeader = "  " + PadRight("Date", 12) + PadRight("Board", 11) + PadRight("Winner", 30) +
                 PadLeft("Score", 8) + PadLeft("Players", 9);
  const int32_t today = Today();
  const int32_t first = FirstViewDate();
  bool listed = false;
  // Counting down from the month's last day lists the newest date first.
  for (int32_t day = DaysInMonthOf(year, mon); day >= 1; --day) {
    const int32_t date = MakeYMD(year, mon, day);
    // Days after today or before the view's first date are skipped. listed stays false only when
    // every day is skipped, which brings up the closing note.
    if (date > today || date < first) continue;
    listed = true;
    const std::string kind = KindName(BoardKindShown(date));
    TTableLine line;
    line.Text("  ");
    if (LeagueView)
      line.Left(ShortDateText(date), 8).Left(kind, 10);
    else
      line.Text(DayAbbrevs[WeekDayOf(date)]).Text(" ").Left(ShortDateText(date), 8).Left(kind, 11);
    const int32_t winner = DayWinner(date);
    // A negative winner means the day has no winner, so the row ends in a dash and is drawn dim.
    if (winner < 0) {
      AddBoardLine(line.Text("-").Str(), 8);
      continue;
    }
    const TPlayRec& rec = ViewRecs[size_t(winner)];
    if (LeagueView)
      line.Name(std::string(rec.Name()), 20)
          .Text(" ")
          .Name(ShortBBSName(ViewBBSOf(winner), 18), 18)
          .Number(Thousands(rec.Score()), 8)
          .Number(Num(DayEntrants(date)), 5);
    else
      line.Name(std::string(rec.Name()), 30)
          .Number(Thousands(rec.Score()), 8)
          .Number(Num(DayEntrants(date)), 9);
    // The day's make-up window is still open, so its winner can still change.
    if (MakeupOpen(date)) line.Text("  open");
    // Attr 31 marks a day the caller won and 7 any other, without the rank colours of the ranked
    // tables.
    AddBoardLine(line.Str(), IsMine(winner) ? 31 : 7);
  }
  if (!listed) AddBoardLine("     No boards were dealt in this month.", 8);
}

void MonthlyStandingsTable(int32_t month) {
  TStandArr rows;
  // Dates are YYYYMMDD integers, so day 31 covers every month: 202402 gives 20240201 to 20240231,
  // and every real date of February falls inside that range.
  BuildStandings(rows, month * 100 + 1, month * 100 + 31);
  ListTitle = "Monthly standings" + Dot + RecordMonthTitle(month);
  ListSubtitle = PlayersText(int32_t(rows.size()), CountStandBBS(rows)) +
                 ", ranked by total points for the month";
  StandingsLines(rows);
}

// swap with an empty temporary gives back the rows' storage, which clear() would keep.
void InitSbTables() {
  ClearBoardList();
  allTimeKept = TKeptTable{};
  TStandArr().swap(allTimeRows);
}

// When allTimeKept.Restore() succeeds nothing is rebuilt. Otherwise the lines are built afresh and
// kept for the next opening.
void AllTimeTable() {
  if (allTimeKept.Restore()) return;
  AllTimeLines();
  allTimeKept.Keep();
}

void AllTimeLines() {
  // rows aliases the file-scope allTimeRows, so AllTimeStandings refills storage that earlier
  // builds already grew.
  TStandArr& rows = allTimeRows;
  AllTimeStandings(rows);
  ListTitle = "All-time standings";
  if (LeagueView)
    ListSubtitle =
        PlayersText(int32_t(rows.size()), CountStandBBS(rows)) + ", every league board";
  else
    ListSubtitle = CountText(int32_t(rows.size()), "player", "players") +
                   ", every board since " + RecordLongDate(StartDate);
  StandingsLines(rows);
}

// Writes the shared standings header and one ranked line per row. The local view adds an Avg
// column, and the league view adds BBS names.
void StandingsLines(const TStandArr& rows) {
  if (LeagueView)
    ListHeader = PadLeft("#", 3) + "  " + PadRight("Player", 22) + " " + PadRight("BBS", 20) +
                 PadLeft("Total", 10) + PadLeft("Days", 6) + PadLeft("Wins", 6) +
                 PadLeft("Best", 8);
  else
    ListHeader = PadLeft("#", 3) + "  " + PadRight("Player", 30) + PadLeft("Total", 10) +
                 PadLeft("Days", 6) + PadLeft("Wins", 6) + PadLeft("Avg", 9) + PadLeft("Best", 9);
  // A league's few BBS names, each shortened once for the whole table.
  std::vector<std::string> bbsNames;
  std::vector<bool> bbsNamed;
  // The cache grows to the highest BBS number seen. A BBS met for the first time, say 3, resizes
  // both vectors to 4, and its name is shortened once and reused for every later row of that BBS.
  // The reference is only good until the next call, because a resize may move the strings.
  auto shortName = [&](uint16_t bbs) -> const std::string& {
    if (bbs >= bbsNames.size()) {
      bbsNames.resize(size_t(bbs) + 1);
      bbsNamed.resize(size_t(bbs) + 1);
    }
    if (!bbsNamed[bbs]) {
      bbsNames[bbs] = ShortBBSName(bbs, 20);
      bbsNamed[bbs] = true;
    }
    return bbsNames[bbs];
  };
  // Each row adds exactly one line, so reserving rows.size() more avoids regrowing during the
  // loop.
  ListLines.reserve(ListLines.size() + rows.size());
  ListAttrs.reserve(ListAttrs.size() + rows.size());
  int32_t place = 0;
  for (const TStand& row : rows) {
    TTableLine line;
    line.Number(Num(++place), 3).Text("  ");
    // In the local view Avg is Total / Games in whole numbers, so 1000 over 3 days shows 333, and
    // 0 days shows 0.
    if (LeagueView)
      line.Name(row.Name, 22)
          .Text(" ")
          .Name(shortName(row.BBS), 20)
          .Number(Thousands(row.Total), 10)
          .Number(Num(row.Games), 6)
          .Number(Num(row.DaysWon), 6)
          .Number(Thousands(row.Best), 8);
    else
      line.Name(row.Name, 30)
          .Number(Thousands(row.Total), 10)
          .Number(Num(row.Games), 6)
          .Number(Num(row.DaysWon), 6)
          .Number(Thousands(row.Games > 0 ? row.Total / row.Games : 0), 9)
          .Number(Thousands(row.Best), 9);
    // IsOwnEntry decides the own line, so the footer can point to the caller's place when it lies
    // outside the window.
    AddRankedLine(line.Str(), place, IsOwnEntry(row));
  }
  // An empty standings list shows one dim note instead of rows.
  if (rows.empty()) AddBoardLine("     No scores yet.", 8);
}

void MonthlyChampionsTable() {
  TMonthChampArr champs;
  MonthChamps(champs);
  ListTitle = "Monthly champions";
  ListSubtitle = "Highest total for each month";
  if (LeagueView)
    ListHeader = "  " + PadRight("Month", 9) + PadRight("Champion", 20) + " " + PadRight("BBS", 18) +
                 PadLeft("Total", 9) + PadLeft("Days", 5) + PadLeft("Plrs", 5);
  else
    ListHeader = "  " + PadRight("Month", 15) + PadRight("Champion", 30) + PadLeft("Total", 9) +
                 PadLeft("Days", 6) + PadLeft("Players", 9);
  // Today() is YYYYMMDD, so dividing by 100 gives YYYYMM: 20240315 becomes 202403, which compares
  // with c->Month.
  const int32_t thisMonth = Today() / 100;
  // Champions are listed in the reverse of MonthChamps' order.
  for (auto c = champs.rbegin(); c != champs.rend(); ++c) {
    TTableLine line;
    line.Text("  ");
    if (LeagueView)
      line.Left(RecordMonthAbbrev(c->Month), 9)
          .Name(c->Name, 20)
          .Text(" ")
          .Name(ShortBBSName(c->BBS, 18), 18)
          .Number(Thousands(c->Total), 9)
          .Number(Num(c->Games), 5)
          .Number(Num(c->Players), 5);
    else
      line.Left(RecordMonthTitle(c->Month), 15)
          .Name(c->Name, 30)
          .Number(Thousands(c->Total), 9)
          .Number(Num(c->Games), 6)
          .Number(Num(c->Players), 7);
    // The current month is not over, so its champion is only leading.
    if (c->Month == thisMonth) line.Text("  leading");
    // In the local view a name match is enough. In the league view the champion must also come
    // from LeagueBBS, so a player with the same name on another BBS is not marked.
    const bool own = (!LeagueView || c->BBS == LeagueBBS) && SameName(c->Name, CurrentUser);
    AddBoardLine(line.Str(), own ? 31 : 7);
  }
  if (champs.empty()) AddBoardLine("     No scores yet.", 8);
}

void TopDaysTable(int32_t kind) {
  // Caps the list at 50 rows.
  constexpr int32_t MaxPicks = 50;
  // Best first; of equal scores the one earlier in the view's order first.
  TIdxArr picks;
  TDateKinds kinds;
  // Only records whose board date TDateKinds maps to the requested kind are picked; kinds is kept
  // across the predicate calls.
  TopScoresOf(picks, MaxPicks,
              [&](const TPlayRec& rec) { return kinds.Of(rec.BoardDate()) == kind; });

  const std::string name = KindName(kind);
  ListTitle = "Highest single days" + Dot + name + " boards";
  if (LeagueView)
    ListHeader = PadLeft("#", 3) + PadLeft("Score", 9) + "  " + PadRight("Player", 20) + " " +
                 PadRight("BBS", 18) + " " + PadRight("Date", 13) + "Board";
  else
    ListHeader = PadLeft("#", 3) + PadLeft("Score", 9) + "  " + PadRight("Player", 30) + "  " +
                 PadRight("Date", 17) + PadRight("Board", 10) + " Gems";
  int32_t place = 0;
  for (const int32_t i : picks) {
    const TPlayRec& rec = ViewRecs[size_t(i)];
    TTableLine line;
    line.Number(Num(++place), 3).Number(Thousands(rec.Score()), 9).Text("  ");
    if (LeagueView)
      line.Name(std::string(rec.Name()), 20)
          .Text(" ")
          .Name(ShortBBSName(ViewBBSOf(i), 18), 18)
          .Text(" ")
          .Left(RecordShortYearDate(rec.BoardDate()), 13)
          .Text(name);
    else
      line.Name(std::string(rec.Name()), 30)
          .Text("  ")
          .Left(RecordLongDate(rec.BoardDate()), 17)
          .Left(name, 10)
          .Number(Num(rec.GemsCleared()), 5);
    // This table goes straight to AddBoardLine, so it sets no ListOwnLine and the footer gives no
    // place for the caller.
    AddBoardLine(line.Str(), RankColour(place, IsMine(i)));
  }
  if (picks.empty()) AddBoardLine("     Nobody has played a " + name + " board yet.", 8);
}

void DrawKindSelector(int32_t row, int32_t selected, bool withAll) {
  // Each label is the kind name with one space on each side plus a two-column gap, which is name +
  // 4. The " All " label takes 5 + 2 = 7. The width includes a trailing gap.
  int32_t width = withAll ? 7 : 0;
  for (const char* kindName : BoardKindNames) width += int32_t(std::string(kindName).size()) + 4;
  // Centres the choices in 80 columns. Names totalling 30 characters over five kinds with All give
  // 7 + 30 + 20 = 57 columns, so drawing starts at column (80 - 57) / 2 + 1 = 12.
  int32_t column = (80 - width) / 2 + 1;
  // The loop starts at -1 when "All" is offered and ends at bkCanyon, so the choices drawn must
  // match BoardKindNames used for the width.
  for (int32_t choice = withAll ? -1 : 0; choice <= bkCanyon; ++choice) {
    const std::string label = choice < 0 ? " All " : " " + KindName(choice) + " ";
    WriteAt(column, row, choice == selected ? 63 : 7, label);
    column += int32_t(label.size()) + 2;
  }
}

}  // namespace vexil
