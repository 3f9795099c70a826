#include "menus/sblines.h"

#include <algorithm>
#include <bitset>

#include "door/gamescreen.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "menus/msgbox.h"
#include "platform/text.h"

namespace vexil {

std::string ListTitle;
std::string ListSubtitle;
std::string ListHeader;
std::vector<std::string> ListLines;
std::vector<uint8_t> ListAttrs;
int32_t ListCount = 0;
int32_t ListOwnLine = -1;

namespace {

// The kept table whose lines stand in the list now, if any.
TKeptTable* lentTable = nullptr;

}  // namespace

bool TKeptTable::Restore() {
  seenVersion_ = 0;
  if (lentTable != nullptr || !ListLines.empty() || !ListAttrs.empty() || !ListTitle.empty() ||
      !ListSubtitle.empty() || !ListHeader.empty())
    return false;
  // Noted for Keep: the build that follows leaves the view as it is.
  seenVersion_ = ViewVersion();
  if (!valid_ || seenVersion_ != viewVersion_) return false;
  ListTitle = title_;
  ListSubtitle = subtitle_;
  ListHeader = header_;
  ListLines.swap(lines_);
  ListAttrs.swap(attrs_);
  ListCount = int32_t(ListLines.size());
  ListOwnLine = ownLine_;
  lentTable = this;
  return true;
}

void TKeptTable::Keep() {
  // A list that was not cleared before the build holds more than this table.
  valid_ = lentTable == nullptr && ListLines.size() == ListAttrs.size();
  if (!valid_) return;
  lineCount_ = ListLines.size();
  viewVersion_ = seenVersion_ != 0 ? seenVersion_ : ViewVersion();
  seenVersion_ = 0;
  title_ = ListTitle;
  subtitle_ = ListSubtitle;
  header_ = ListHeader;
  ownLine_ = ListOwnLine;
  // The lines stay in the list: they come back here when the list is cleared.
  lines_.clear();
  attrs_.clear();
  lentTable = this;
}

void TKeptTable::TakeBack() {
  if (lentTable != this) return;
  lentTable = nullptr;
  lines_.swap(ListLines);
  attrs_.swap(ListAttrs);
  // Lines added to the list after the table was kept are no part of it.
  valid_ = valid_ && lines_.size() == lineCount_ && attrs_.size() == lineCount_;
}

void InitSbLines() { ClearBoardList(); }

void ClearBoardList() {
  if (lentTable != nullptr) lentTable->TakeBack();
  ListTitle.clear();
  ListSubtitle.clear();
  ListHeader.clear();
  ListLines.clear();
  ListAttrs.clear();
  ListCount = 0;
  ListOwnLine = -1;
}

void AddBoardLine(std::string text, uint8_t attr) {
  ListLines.push_back(std::move(text));
  ListAttrs.push_back(attr);
  ListCount = int32_t(ListLines.size());
}

uint8_t RankColour(int32_t place, bool own) {
  if (own) return 31;
  switch (place) {
    case 1: return 14;
    case 2: return 15;
    case 3: return 6;
    default: return 7;
  }
}

std::string ResultText(const TPlayRec& rec, bool shortText) {
  std::string text;
  switch (rec.Outcome) {
    case 1: text = "Finished"; break;
    case 2: text = shortText ? "Filled" : "Well filled"; break;
    case 3: text = "Quit"; break;
    default: text = "Playing"; break;
  }
  if (rec.PlayedDate() > rec.BoardDate())
    text += shortText ? " late" : ", late";
  else if (rec.PlayedDate() < rec.BoardDate())
    text += shortText ? " early" : ", early";
  return text;
}

bool MakeupOpen(int32_t date) {
  const int32_t today = Today();
  return date <= today && DaysBetween(date, today) <= EffectiveMakeupDays;
}

std::string DayStatusText(int32_t date) {
  if (date == Today()) return "today's board";
  if (MakeupOpen(date))
    return "open for make-ups until " + ShortDateText(AddDays(date, EffectiveMakeupDays));
  return "final";
}

bool IsOwnEntry(const TStand& row) {
  if (LeagueView && row.BBS != LeagueBBS) return false;
  return SameName(row.Name, CurrentUser);
}

std::string PlayersText(int32_t players, int32_t bbses) {
  std::string text = CountText(players, "player", "players");
  if (LeagueView) text += " on " + CountText(bbses, "BBS", "BBSes");
  return text;
}

// Both counts mark the BBS numbers met instead of searching the ones counted so far.
int32_t CountDistinctBBS(const TIdxArr& recs) {
  std::bitset<65536> seen;
  int32_t count = 0;
  for (const int32_t i : recs) {
    const uint16_t bbs = ViewBBSOf(i);
    if (!seen[bbs]) {
      seen[bbs] = true;
      ++count;
    }
  }
  return count;
}

int32_t CountStandBBS(const TStandArr& rows) {
  std::bitset<65536> seen;
  int32_t count = 0;
  for (const TStand& row : rows) {
    if (!seen[row.BBS]) {
      seen[row.BBS] = true;
      ++count;
    }
  }
  return count;
}

// --- TTableLine ---

// The texts are taken over, not copied: a table of every player makes a line per player.
TTableLine& TTableLine::Add(TKind kind, std::string s, int32_t width) {
  fields_.push_back({kind, width, std::move(s)});
  return *this;
}

TTableLine& TTableLine::Text(std::string s) {
  const int32_t width = int32_t(s.size());
  return Add(TKind::Text, std::move(s), width);
}
TTableLine& TTableLine::Left(std::string s, int32_t w) { return Add(TKind::Left, std::move(s), w); }
TTableLine& TTableLine::Right(std::string s, int32_t w) {
  return Add(TKind::Right, std::move(s), w);
}
TTableLine& TTableLine::Name(std::string s, int32_t w) { return Add(TKind::Name, std::move(s), w); }
TTableLine& TTableLine::Number(std::string s, int32_t w) {
  return Add(TKind::Number, std::move(s), w);
}

std::string TTableLine::Str() const {
  const int32_t n = int32_t(fields_.size());
  // The widths of a line's few columns, on the stack unless there are many.
  constexpr int32_t Few = 16;
  int32_t fewWidths[Few];
  std::vector<int32_t> manyWidths;
  if (n > Few) manyWidths.resize(size_t(n));
  int32_t* const widths = n > Few ? manyWidths.data() : fewWidths;
  for (int32_t i = 0; i < n; ++i) {
    const TField& f = fields_[size_t(i)];
    widths[size_t(i)] = std::max(f.width, 0);
  }
  // Whatever a name column gives up, taking at most what it has.
  const auto take = [&](int32_t j, int32_t& wanted) {
    if (j < 0 || j >= n || fields_[size_t(j)].kind != TKind::Name) return;
    const int32_t given = std::min(wanted, widths[size_t(j)]);
    widths[size_t(j)] -= given;
    wanted -= given;
  };
  for (int32_t i = 0; i < n; ++i) {
    const TField& f = fields_[size_t(i)];
    if (f.kind != TKind::Number) continue;
    // A number that fills its column keeps a blank in front, so it never runs into the column
    // before it.
    const int32_t needed = int32_t(f.text.size()) + (i > 0 ? 1 : 0);
    if (int32_t(f.text.size()) < widths[size_t(i)] || needed <= widths[size_t(i)]) continue;
    int32_t wanted = needed - widths[size_t(i)];
    widths[size_t(i)] = needed;
    for (int32_t d = 1; d < n && wanted > 0; ++d) {
      take(i - d, wanted);
      take(i + d, wanted);
    }
  }
  int32_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += widths[i];
  for (int32_t j = n - 1; j >= 0 && total > BoardLineWidth; --j) {
    int32_t wanted = total - BoardLineWidth;
    const int32_t before = wanted;
    take(j, wanted);
    total -= before - wanted;
  }

  // PadRight and PadLeft, written straight into the line.
  std::string line;
  line.reserve(size_t(total));
  for (int32_t i = 0; i < n; ++i) {
    const TField& f = fields_[size_t(i)];
    const int32_t w = widths[i];
    const int32_t length = int32_t(f.text.size());
    if (f.kind == TKind::Text) {
      line += f.text;
    } else if (w < 1) {
    } else if (length >= w) {
      line.append(f.text, 0, size_t(w));
    } else if (f.kind == TKind::Left || f.kind == TKind::Name) {
      line += f.text;
      line.append(size_t(w - length), ' ');
    } else {
      line.append(size_t(w - length), ' ');
      line += f.text;
    }
  }
  return line;
}

// --- Dates from records ---

namespace {

bool IsShowableMonth(int32_t month) {
  const int32_t m = month % 100;
  return month > 0 && m >= 1 && m <= 12;
}

}  // namespace

std::string RecordLongDate(int32_t date) {
  return IsValidYMD(date) ? LongDateText(date) : std::to_string(date);
}

std::string RecordShortYearDate(int32_t date) {
  return IsValidYMD(date) ? ShortDateYearText(date) : std::to_string(date);
}

std::string RecordMonthTitle(int32_t month) {
  return IsShowableMonth(month) ? MonthTitle(month) : std::to_string(month);
}

std::string RecordMonthAbbrev(int32_t month) {
  if (!IsShowableMonth(month)) return std::to_string(month);
  return std::string(MonthAbbrevs[month % 100]) + " " + std::to_string(month / 100);
}

}  // namespace vexil
