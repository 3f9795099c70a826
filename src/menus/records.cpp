/*
 * Builds the hall-of-records tables into the shared board list. The one-kind table walks the
 * view's records in date order, keeps those whose date shows the wanted kind, and gathers a row
 * per player plus the three game records. The every-board table starts from the all-time standings
 * instead. Both find each holder by scanning the rows for the highest value, with the first row
 * keeping a tie, then add the caller's own numbers. The every-board table is kept after a build
 * and put back while the view's version stays the same.
 */
#include "menus/records.h"

#include <algorithm>
#include <string>

#include "door/gamescreen.h"
#include "engine/config.h"
#include "engine/deal.h"
#include "engine/leaguerules.h"
#include "engine/scores_view.h"
#include "engine/standings.h"
#include "menus/msgbox.h"
#include "menus/sblines.h"
#include "platform/text.h"

namespace vexil {

namespace {

// Goes between the parts of a table title, as in "Hall of records" + Dot + "every board".
const std::string Dot = "  \xFA  ";

// The every-board table is built from every record of the view: kept for the next opening.
TKeptTable allRecordsKept;

std::string Num(int64_t n) { return std::to_string(n); }

// A mark and a number, "x4" or "#2", put together by appending: gcc 12 at -O3 wrongly warns
// about a short literal put in front of a string.
std::string Marked(char mark, int64_t n) { return std::string(1, mark).append(Num(n)); }

// Integer division truncates, so a Total of 1000 over 3 Games gives 333; zero games gives 0 rather
// than a division by zero.
int64_t Average(const TStand& row) { return row.Games > 0 ? row.Total / row.Games : 0; }

using TRecordRowProc = void (*)(const std::string&, const std::string&, const std::string&,
                                const std::string&, uint16_t, const std::string&);

// Every holder index in games is used directly, so at least one game must have been met before
// this is called.
void GameRecordLines(const TGameRecords& games, TRecordRowProc recordRow) {
  const auto gameRow = [&](const std::string& longLabel, const std::string& shortLabel,
                           int32_t i, const std::string& value) {
    // The holder's name, BBS and board date all come from the record that holds the game record.
    const TPlayRec& rec = ViewRecs[size_t(i)];
    recordRow(longLabel, shortLabel, value, std::string(rec.Name()), ViewBBSOf(i),
              RecordShortYearDate(rec.BoardDate()));
  };
  gameRow("Most gems in a day", "Most gems, a day", games.MostGems,
          Num(ViewRecs[size_t(games.MostGems)].GemsCleared()));
  gameRow("Biggest clear", "Biggest clear", games.BiggestClear,
          Num(ViewRecs[size_t(games.BiggestClear)].BiggestClear) + " gems");
  gameRow("Longest chain", "Longest chain", games.LongestChain,
          Marked('x', ViewRecs[size_t(games.LongestChain)].BestChain));
}

// The row with the highest value, the first one met keeping a tie; -1 when no row counts.
template <typename TValue, typename TCounts>
int32_t HolderOf(const TStandArr& rows, TValue value, TCounts counts) {
  // Only a strictly greater value takes over, so with values 5, 7, 7 the holder is row 1.
  int32_t holder = -1;
  for (size_t r = 0; r < rows.size(); ++r)
    if (counts(rows[r]) && (holder < 0 || value(rows[r]) > value(rows[size_t(holder)])))
      holder = int32_t(r);
  return holder;
}

template <typename TValue>
int32_t HolderOf(const TStandArr& rows, TValue value) {
  // Every row counts here, so with any rows at all the result is a valid index, which the callers
  // that index rows directly rely on.
  return HolderOf(rows, value, [](const TStand&) { return true; });
}

// A record with no date of its own passes an empty date.
void RowRecordLine(TRecordRowProc recordRow, const std::string& longLabel,
                   const std::string& shortLabel, const TStand& row, const std::string& value,
                   const std::string& date = std::string()) {
  recordRow(longLabel, shortLabel, value, row.Name, row.BBS, date);
}

// The best average among the rows with enough games, or the line that says nobody has them.
void BestAverageLine(TRecordRowProc recordRow, const TStandArr& rows, int32_t minGames,
                     const std::string& longLabel, const std::string& shortLabel,
                     const std::string& leagueNobody, const std::string& localNobody) {
  // Rows below minGames never compete: with minGames 3, a row with 2 games and an average of 900
  // is skipped whatever the others hold.
  const int32_t holder = HolderOf(rows, Average, [&](const TStand& s) { return s.Games >= minGames; });
  if (holder >= 0) {
    RowRecordLine(recordRow, longLabel, shortLabel, rows[size_t(holder)],
                  Thousands(Average(rows[size_t(holder)])));
  } else if (LeagueView) {
    // The label and dash widths match KindRecordRow's label and value columns (18 and 8 in league
    // view, 22 and 10 locally), so the dash sits under the values.
    AddBoardLine("  " + PadRight(shortLabel, 18) + PadLeft("-", 8) + leagueNobody, 7);
  } else {
    AddBoardLine("  " + PadRight(longLabel, 22) + PadLeft("-", 10) + localNobody, 7);
  }
}

std::string BestDayText(const TStand& row) {
  return Thousands(row.Best) + " " + RecordShortYearDate(row.BestDate);
}

}  // namespace

// The holders start at -1, so the first game met takes all three records; after that only a
// strictly greater value replaces a holder, and the earlier game keeps a tie.
void TGameRecords::Meet(int32_t i) {
  const TPlayRec& rec = ViewRecs[size_t(i)];
  if (MostGems < 0 || rec.GemsCleared() > ViewRecs[size_t(MostGems)].GemsCleared()) MostGems = i;
  if (BiggestClear < 0 || rec.BiggestClear > ViewRecs[size_t(BiggestClear)].BiggestClear)
    BiggestClear = i;
  if (LongestChain < 0 || rec.BestChain > ViewRecs[size_t(LongestChain)].BestChain)
    LongestChain = i;
}

// The league layout shows the short label, the holder and the holder's BBS name cut to 16. The
// local layout gives the long label and a 26-wide name column that runs straight into the date.
void KindRecordRow(const std::string& longLabel, const std::string& shortLabel,
                   const std::string& value, const std::string& holder, uint16_t holderBBS,
                   const std::string& date) {
  TTableLine line;
  line.Text("  ");
  if (LeagueView)
    line.Left(shortLabel, 18)
        .Number(value, 8)
        .Text("  ")
        .Name(holder, 18)
        .Text(" ")
        .Name(ShortBBSName(holderBBS, 16), 16)
        .Text(" ")
        .Text(date);
  else
    line.Left(longLabel, 22).Number(value, 10).Text("   ").Name(holder, 26).Text(date);
  AddBoardLine(line.Str(), 7);
}

// Has the same layout as KindRecordRow, but as its own function it can be passed separately as the
// row procedure.
void AllRecordRow(const std::string& longLabel, const std::string& shortLabel,
                  const std::string& value, const std::string& holder, uint16_t holderBBS,
                  const std::string& date) {
  KindRecordRow(longLabel, shortLabel, value, holder, holderBBS, date);
}

// A value wider than its Number column takes room from the nearest Name column, so the right-hand
// pair shifts only as far as TTableLine allows.
void KindStatPair(const std::string& leftLabel, const std::string& leftValue,
                  const std::string& rightLabel, const std::string& rightValue) {
  AddBoardLine(TTableLine()
                   .Text("  ")
                   .Name(leftLabel, 16)
                   .Number(leftValue, 20)
                   .Text("    ")
                   .Name(rightLabel, 18)
                   .Number(rightValue, 14)
                   .Str(),
               15);
}

void AllStatPair(const std::string& leftLabel, const std::string& leftValue,
                 const std::string& rightLabel, const std::string& rightValue) {
  KindStatPair(leftLabel, leftValue, rightLabel, rightValue);
}

void KindRecordsTable(int32_t kind) {
  // The kind's own rows, in the order of each player's first game of the kind, found through
  // an index of the players.
  TStandArr rows;
  TPlayerRows players;
  players.Clear();
  TGameRecords games;
  TDateKinds kinds;
  // previousDate is updated before the kind test, so headsDate is true only for the first record
  // of each date in the walk, even when that date's kind is skipped.
  int32_t previousDate = 0;
  for (const int32_t i : ViewOrder.All()) {
    const TPlayRec& rec = ViewRecs[size_t(i)];
    const int32_t date = rec.BoardDate();
    const bool headsDate = date != previousDate;
    previousDate = date;
    if (kinds.Of(date) != kind) continue;
    games.Meet(i);
    const uint16_t bbs = ViewBBSOf(i);
    bool added;
    // The index FindOrAdd gives is used into rows, so a newly added player must get the index of
    // the row appended just below.
    const int32_t r = players.FindOrAdd(bbs, rec.Name(), added);
    if (added) {
      rows.emplace_back();
      rows.back().Name = std::string(rec.Name());
      rows.back().BBS = bbs;
      rows.back().LastDay = 0;
    }
    AddGameToRow(rows[size_t(r)], rec, headsDate);
  }
  KindRecordsLines(kind, rows, games);
}

void KindRecordsLines(int32_t kind, const TStandArr& rows, const TGameRecords& games) {
  const std::string k = BoardKindNames[kind];
  ListTitle = "Hall of records" + Dot + k + " boards";
  // With no rows HolderOf would give -1, so this returns before the holder lines that index rows
  // directly.
  if (rows.empty()) {
    AddBoardLine("     Nobody has played a " + k + " board yet.", 8);
    return;
  }

  // rows is not empty here, so the holder index is valid.
  const TStand& highest = rows[size_t(HolderOf(rows, [](const TStand& s) { return s.Best; }))];
  RowRecordLine(KindRecordRow, "Highest " + k + " day", "Highest day", highest,
                Thousands(highest.Best), RecordShortYearDate(highest.BestDate));
  GameRecordLines(games, KindRecordRow);
  // Only the Flash kind has a Flash-gems record.
  if (kind == bkFlash) {
    const TStand& flash =
        rows[size_t(HolderOf(rows, [](const TStand& s) { return s.FlashCount; }))];
    RowRecordLine(KindRecordRow, "Most Flash gems", "Most Flash gems", flash,
                  Num(flash.FlashCount));
  }
  const TStand& wins = rows[size_t(HolderOf(rows, [](const TStand& s) { return s.DaysWon; }))];
  RowRecordLine(KindRecordRow, "Most " + k + " wins", "Most wins", wins, Num(wins.DaysWon));
  BestAverageLine(KindRecordRow, rows, 3, "Best average (3+)", "Best avg (3+)",
                  "  nobody has 3 yet", "   nobody has 3 " + k + " boards yet");
  const TStand& played = rows[size_t(HolderOf(rows, [](const TStand& s) { return s.Games; }))];
  RowRecordLine(KindRecordRow, "Most " + k + " boards", "Most played", played,
                Num(played.Games));

  AddBoardLine("", 7);
  AddBoardLine("  YOUR " + UpperAscii(k) + " NUMBERS" + Dot + CurrentUser, 14);
  // Outside the league view the caller's row is matched only with BBS 0; in it, only with this
  // BBS.
  const uint16_t ownBBS = LeagueView ? LeagueBBS : 0;
  const TStand* me = nullptr;
  for (const TStand& s : rows)
    if (s.BBS == ownBBS && SameName(s.Name, CurrentUser)) {
      me = &s;
      break;
    }
  if (!me) {
    AddBoardLine("  You have not played a " + k + " board yet.", 8);
    return;
  }
  // The place is 1 plus the number of rows with a strictly higher Best, so equal days share a
  // place. With bests 900, 800, 800 and the caller at 800, the place is #2.
  int32_t place = 1;
  for (const TStand& s : rows)
    if (s.Best > me->Best) ++place;
  KindStatPair("Boards played", Num(me->Games), "Wins", Num(me->DaysWon));
  KindStatPair("Best day", BestDayText(*me), "Average", Thousands(Average(*me)));
  KindStatPair("Gems cleared", Thousands(me->Gems), "Longest chain", Marked('x', me->BestChain));
  KindStatPair("Best-day rank", Marked('#', place) + " of " + Num(int64_t(rows.size())),
               kind == bkFlash ? "Flash gems cleared" : "Boards finished",
               Num(kind == bkFlash ? me->FlashCount : me->Completed));
}

void AllRecordsLines() {
  ListTitle = "Hall of records" + Dot + "every board";
  TStandArr rows;
  AllTimeStandings(rows);
  if (rows.empty()) {
    AddBoardLine("     No scores yet.  Somebody has to go first.", 8);
    return;
  }
  TGameRecords games;
  // The game records here cover every record of the view, of every kind.
  for (const int32_t i : ViewOrder.All()) games.Meet(i);

  const TStand& highest = rows[size_t(HolderOf(rows, [](const TStand& s) { return s.Best; }))];
  RowRecordLine(AllRecordRow, "Highest single day", "Highest single day", highest,
                Thousands(highest.Best), RecordShortYearDate(highest.BestDate));
  GameRecordLines(games, AllRecordRow);
  const TStand& streak =
      rows[size_t(HolderOf(rows, [](const TStand& s) { return s.LongestStreak; }))];
  RowRecordLine(AllRecordRow, "Longest streak", "Longest streak", streak,
                CountText(streak.LongestStreak, "day", "days"));
  const TStand& wins = rows[size_t(HolderOf(rows, [](const TStand& s) { return s.DaysWon; }))];
  RowRecordLine(AllRecordRow, "Most daily wins", "Most daily wins", wins, Num(wins.DaysWon));
  BestAverageLine(AllRecordRow, rows, 5, "Best average (5+ days)", "Best avg (5+ days)",
                  "  nobody has 5 days yet", "   nobody has 5 days yet");
  TMonthChampArr champs;
  MonthChamps(champs);
  if (!champs.empty()) {
    // The first month with the highest total keeps a tie.
    size_t best = 0;
    for (size_t c = 1; c < champs.size(); ++c)
      if (champs[c].Total > champs[best].Total) best = c;
    const TMonthChamp& month = champs[best];
    AllRecordRow("Biggest month", "Biggest month", Thousands(month.Total), month.Name, month.BBS,
                 RecordMonthAbbrev(month.Month));
  }

  AddBoardLine("", 7);
  if (LeagueView)
    AddBoardLine("  YOUR LEAGUE NUMBERS" + Dot + CurrentUser + " of " + BBSNameOf(LeagueBBS), 14);
  else
    AddBoardLine("  YOUR NUMBERS" + Dot + CurrentUser, 14);
  // A rank of p means the caller's row is rows[p - 1], and 0 means the caller has no row.
  const int32_t p = MyStandingRank(rows);
  if (p == 0) {
    AddBoardLine(LeagueView ? "  You have not played a league board yet."
                            : "  You have not played a board yet.",
                 8);
    return;
  }
  const TStand& me = rows[size_t(p - 1)];
  AllStatPair("Boards played", Num(me.Games), "Daily wins", Num(me.DaysWon));
  AllStatPair("Total points", Thousands(me.Total), "Boards finished", Num(me.Completed));
  AllStatPair("Average", Thousands(Average(me)), "Gems cleared", Thousands(me.Gems));
  AllStatPair("Best day", BestDayText(me), "Longest chain", Marked('x', me.BestChain));
  AllStatPair("Current streak", CountText(me.CurrentStreak, "day", "days"), "Longest streak",
              CountText(me.LongestStreak, "day", "days"));
  AllStatPair(LeagueView ? "League rank" : "All-time rank",
              Marked('#', p) + " of " + Num(int64_t(rows.size())), "Flash gems cleared",
              Num(me.FlashCount));
}

// The list is cleared first so that a table lent to it takes its lines back before the kept table
// is reset.
void InitRecords() {
  ClearBoardList();
  allRecordsKept = TKeptTable{};
}

void AllRecordsTable() {
  // Restore gives false unless the list was just cleared and the view's version is unchanged. The
  // table is then built afresh and kept with the version Restore noted.
  if (allRecordsKept.Restore()) return;
  AllRecordsLines();
  allRecordsKept.Keep();
}

}  // namespace vexil
