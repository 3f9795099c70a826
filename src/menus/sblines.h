// The one line list that every scoreboard table is built into and the scoreboard screen draws
// and scrolls, with the small texts and tests the table builders share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/deal.h"
#include "engine/leaguerules.h"
#include "engine/scores_view.h"
#include "engine/standings.h"

namespace vexil {

// The table of the last build; ClearBoardList empties it before every build.
extern std::string ListTitle;
extern std::string ListSubtitle;
extern std::string ListHeader;  // empty: no column header, and the window grows
extern std::vector<std::string> ListLines;
extern std::vector<uint8_t> ListAttrs;
extern int32_t ListCount;
// Index of the caller's own line (in BBS against BBS, this BBS's); -1 for none.
extern int32_t ListOwnLine;

void InitSbLines();
void ClearBoardList();
void AddBoardLine(std::string text, uint8_t attr);

// A finished table kept to be shown again. A table built from a view gives the same lines as long
// as the view's version is the same (ViewVersion: a view of another day, caller, league setting
// or BBS name, or of records changed in any way, has another), so while it is the kept lines are
// put back instead of being worked out again from every record.
class TKeptTable {
public:
  // Right after ClearBoardList: puts the kept table back as the list, true when it could.
  bool Restore();
  // Keeps the table just built into the list (after a Restore that gave false).
  void Keep();
  // Gives the lines back while they stand in the list (ClearBoardList calls it).
  void TakeBack();

private:
  bool valid_ = false;
  uint64_t viewVersion_ = 0;
  uint64_t seenVersion_ = 0;  // the view's version as Restore found it, 0 for none
  std::string title_, subtitle_, header_;
  std::vector<std::string> lines_;
  std::vector<uint8_t> attrs_;
  size_t lineCount_ = 0;
  int32_t ownLine_ = -1;
};

// The colour of a ranked line: the caller's own whatever its place, else by place.
uint8_t RankColour(int32_t place, bool own);
// "Finished", "Filled"/"Well filled", "Quit" or "Playing", with a late or early mark.
std::string ResultText(const TPlayRec& rec, bool shortText);
// The date is not after today and inside the make-up window in force.
bool MakeupOpen(int32_t date);
std::string DayStatusText(int32_t date);
bool IsOwnEntry(const TStand& row);
std::string PlayersText(int32_t players, int32_t bbses);
int32_t CountDistinctBBS(const TIdxArr& recs);
int32_t CountStandBBS(const TStandArr& rows);

// The widest line the screen shows.
constexpr int32_t BoardLineWidth = 78;

// One table line put together from its columns. Numbers are never shown cut: a number as wide
// as its column or wider takes the room it needs, with a blank in front, from the nearest name
// column, so the columns after it stay where the header has them; and a line that would still
// be wider than the screen's 78 characters gets the rest from its name columns too, last first.
class TTableLine {
public:
  TTableLine() { fields_.reserve(12); }
  TTableLine& Text(std::string s);                  // as it is
  TTableLine& Left(std::string s, int32_t width);   // padded right, cut when longer
  TTableLine& Right(std::string s, int32_t width);  // padded left, cut when longer
  TTableLine& Name(std::string s, int32_t width);   // as Left, and gives up room
  TTableLine& Number(std::string s, int32_t width); // padded left, never cut
  std::string Str() const;

private:
  enum class TKind : uint8_t { Text, Left, Right, Name, Number };
  struct TField {
    TKind kind;
    int32_t width;
    std::string text;
  };
  TTableLine& Add(TKind kind, std::string s, int32_t width);

  std::vector<TField> fields_;
};

// Date texts for dates that come from score records, which the engine never checks again: a
// date or month that is no calendar one shows as its number rather than indexing the name
// tables out of range.
std::string RecordLongDate(int32_t date);       // LongDateText
std::string RecordShortYearDate(int32_t date);  // ShortDateYearText
std::string RecordMonthTitle(int32_t month);    // MonthTitle
std::string RecordMonthAbbrev(int32_t month);   // "Jan 2026"

// BoardKindShown of the dates met in a walk through ViewOrder, which runs by date: each date's
// kind is worked out once.
class TDateKinds {
public:
  TBoardKind Of(int32_t date) {
    if (!known_ || date != date_) {
      date_ = date;
      kind_ = BoardKindShown(date);
      known_ = true;
    }
    return kind_;
  }

private:
  bool known_ = false;
  int32_t date_ = 0;
  TBoardKind kind_ = bkClassic;
};

}  // namespace vexil
