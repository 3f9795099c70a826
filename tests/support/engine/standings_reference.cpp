/*
 * These are plain forms of the rankings over whatever view was last installed: a day's start by
 * binary search, a player's row by linear scan, an insertion sort, one standings build per month.
 * They read ViewRecs, ViewBBS and the view's order, which holds indices into ViewRecs sorted by
 * rising board date. A seeded generator builds random views with duplicates, odd names, marks and
 * dates for holding them against the engine.
 */
#include "standings_reference.h"

#include <algorithm>
#include <string>

#include "engine/config.h"
#include "engine/dates.h"
#include "support/engine/playrec.h"

namespace vexil {

namespace {

// A local view, or an index past ViewBBS, gives BBS 0, so all local players share one BBS number.
uint16_t PlainViewBBS(int32_t index) {
  return LeagueView && index >= 0 && index < int32_t(ViewBBS.size()) ? ViewBBS[size_t(index)] : 0;
}

// The view's order read whole, every day ranked.
TOrderSpan Order() { return ViewOrder.All(); }

const TPlayRec& RecAt(const TOrderSpan& order, int32_t position) {
  return ViewRecs[size_t(order[size_t(position)])];
}

}  // namespace

// Binary search over rising board dates; an equal date is noted and the search goes on to the
// left, so the first match wins. Dates 5,7,7,9 with date 7 give 1; a date that is absent gives -1.
int32_t PlainFindDayStart(int32_t date) {
  const TOrderSpan order = Order();
  int32_t low = 0, high = int32_t(order.size()) - 1, found = -1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    if (RecAt(order, middle).BoardDate() < date) {
      low = middle + 1;
    } else {
      if (RecAt(order, middle).BoardDate() == date) found = middle;
      high = middle - 1;
    }
  }
  return found;
}

// The day's records in the order's sequence, from its first position for as long as the date
// holds.
void PlainDayRanking(int32_t date, TIdxArr& out) {
  out.clear();
  int32_t p = PlainFindDayStart(date);
  if (p < 0) return;
  const TOrderSpan order = Order();
  while (p < int32_t(order.size()) && RecAt(order, p).BoardDate() == date)
    out.push_back(order[size_t(p++)]);
}

// Higher total first, then fewer games. The comparisons are strict, so full ties keep their build
// order: (100, 3 games) followed by (100, 2) swap, while two (100, 2) rows stay put.
void PlainSortStandings(TStandArr& rows) {
  for (size_t i = 1; i < rows.size(); ++i) {
    TStand row = rows[i];
    size_t j = i;
    while (j > 0 && (row.Total > rows[j - 1].Total ||
                     (row.Total == rows[j - 1].Total && row.Games < rows[j - 1].Games))) {
      rows[j] = rows[j - 1];
      --j;
    }
    rows[j] = row;
  }
}

// Rows are keyed by BBS and SameName. The first record of each date in the order counts as that
// day's win, and streaks count distinct days, which relies on the order's rising dates.
void PlainBuildStandings(TStandArr& out, int32_t first, int32_t last) {
  out.clear();
  int32_t previousDate = 0;
  for (int32_t recIndex : Order()) {
    const TPlayRec& rec = ViewRecs[size_t(recIndex)];
    const int32_t date = rec.BoardDate();
    // previousDate follows every record, in range or not, so a date's head is found the same way
    // for any range.
    const bool headsDate = date != previousDate;
    if (headsDate) previousDate = date;
    if (date < first || date > last) continue;

    const uint16_t bbs = PlainViewBBS(recIndex);
    size_t row = 0;
    while (row < out.size() && !(out[row].BBS == bbs && SameName(out[row].Name, rec.Name())))
      ++row;
    if (row == out.size()) {
      TStand s;
      s.Name = std::string(rec.Name());
      s.BBS = bbs;
      // Best starts at -1, so the first score, even 0, becomes the best.
      s.Best = -1;
      s.LastDay = -10;
      out.push_back(s);
    }
    TStand& s = out[row];
    s.Total += rec.Score();
    s.Games += 1;
    if (headsDate) s.DaysWon += 1;
    if (rec.Score() > s.Best) {
      s.Best = rec.Score();
      s.BestDate = date;
    }
    s.Gems += rec.GemsCleared();
    s.BestChain = std::max<int32_t>(s.BestChain, rec.BestChain);
    if (rec.Flags & 2) s.FlashCount += 1;
    if (rec.Outcome == 1) s.Completed += 1;
    const int32_t d = YMDToDayNumber(date);
    // A second game on the same day adds to the totals above but not to the streak. Days 10, 11,
    // 11, 13 give streaks 1, 2, 2, 1, with a longest of 2.
    if (d == s.LastDay) continue;
    s.RunStreak = d == s.LastDay + 1 ? s.RunStreak + 1 : 1;
    if (s.RunStreak > s.LongestStreak) s.LongestStreak = s.RunStreak;
    s.LastDay = d;
  }
  const int32_t t = YMDToDayNumber(Today());
  // A streak is current only if its last day is today or yesterday; otherwise CurrentStreak stays
  // as the row was made.
  for (TStand& s : out)
    if (s.LastDay == t || s.LastDay == t - 1) s.CurrentStreak = s.RunStreak;
  PlainSortStandings(out);
}

// The range 0..99999999 takes in every eight-digit date.
void PlainAllTimeStandings(TStandArr& out) { PlainBuildStandings(out, 0, 99999999); }

void PlainMonthChamps(TMonthChampArr& out) {
  out.clear();
  int32_t previousMonth = 0;
  TStandArr rows;
  for (int32_t recIndex : Order()) {
    // For 20260315 the month is 202603, built over 20260301..20260331. A day-0 date such as
    // 20260300 falls outside its own month's range.
    const int32_t month = ViewRecs[size_t(recIndex)].BoardDate() / 100;
    if (month == previousMonth) continue;
    previousMonth = month;
    PlainBuildStandings(rows, month * 100 + 1, month * 100 + 31);
    // A month whose records are all day-0 dates yields no rows and no champion.
    if (rows.empty()) continue;
    TMonthChamp champ;
    champ.Month = month;
    champ.Name = rows[0].Name;
    champ.BBS = rows[0].BBS;
    champ.Total = rows[0].Total;
    champ.Games = rows[0].Games;
    champ.Players = int32_t(rows.size());
    out.push_back(champ);
  }
}

// out stays sorted by falling score and holds at most n records. A new score goes after every
// equal one, so earlier records win ties. With n = 2 and scores 5, 8, 8: [5], then [8,5], then
// [8,8,5] trimmed to [8,8].
void PlainTopScores(TIdxArr& out, int32_t n) {
  out.clear();
  if (n <= 0) return;
  for (int32_t recIndex : Order()) {
    const int32_t score = ViewRecs[size_t(recIndex)].Score();
    if (int32_t(out.size()) == n && score <= ViewRecs[size_t(out.back())].Score()) continue;
    size_t at = out.size();
    while (at > 0 && ViewRecs[size_t(out[at - 1])].Score() < score) --at;
    out.insert(out.begin() + int64_t(at), recIndex);
    if (int32_t(out.size()) > n) out.pop_back();
  }
}

namespace {

// splitmix64: the same numbers on every build, unlike the standard distributions.
class TRandom {
public:
  explicit TRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must be above zero; the result is Next() modulo n.
  int32_t Below(int32_t n) { return int32_t(Next() % uint64_t(n)); }
  // Per mille: Chance(2) is 20 draws in 1000.
  bool Chance(int32_t percent) { return Below(1000) < percent * 10; }
  // The top 53 bits, scaled to a value from 0 up to but not including 1.
  double Unit() { return double(Next() >> 11) / 9007199254740992.0; }

private:
  uint64_t state_;
};

// Names that meet the comparison's corners: one the start of another, letters beyond a..z that
// must not fold, a full 30 characters.
const char* const NameBases[] = {"Ann",        "Anne",      "Bob",        "bobby",
                                 "\x8e" "ke",  "\x84" "ke", "The Sysop",  "x",
                                 "Zed Zero",   "Mary-Lou",  "A thirty character long name!"};

// Past the list's end a base gets a number: with 11 bases, k = 13 gives "Bob1".
std::string PlayerName(int32_t k) {
  const int32_t count = int32_t(sizeof NameBases / sizeof NameBases[0]);
  std::string name = NameBases[k % count];
  if (k >= count) name += std::to_string(k / count);
  return name.substr(0, 30);
}

// Each ASCII letter is flipped with a 40 in 100 chance; other bytes stay as they are.
std::string WithCaseFlips(std::string name, TRandom& random) {
  for (char& c : name) {
    if (!random.Chance(40)) continue;
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

void MakeRandomView(const TRandomViewSpec& spec) {
  TRandom random(spec.Seed);
  // Fewer names than players: the same name turns up on several BBSes.
  const int32_t names = std::max(1, spec.Players * 2 / 3);
  std::vector<TPlayRec> recs;
  std::vector<uint16_t> bbs;
  recs.reserve(size_t(spec.Records));
  for (int32_t i = 0; i < spec.Records; ++i) {
    // Copies an earlier record, and its BBS too, so the two lists stay index for index; Below(i)
    // needs i > 0.
    if (spec.Oddities && i > 0 && random.Chance(2)) {  // the same record twice
      const int32_t j = random.Below(i);
      recs.push_back(recs[size_t(j)]);
      if (spec.League) bbs.push_back(bbs[size_t(j)]);
      continue;
    }
    // A few players play often and many rarely, so ties among small totals are common.
    const double u = random.Unit();
    // u*u draws small indices often. Any u below 0.5 gives u*u below 0.25, so half the draws fall
    // on the first quarter of players.
    const int32_t player = std::min(spec.Players - 1, int32_t(u * u * spec.Players));
    // Drawn in this order, so that a seed gives the view it always gave.
    uint8_t mark = PlayRecMark;
    if (spec.Oddities && random.Chance(1)) mark = uint8_t(random.Below(2) ? 0 : 0xD5);
    std::string name = PlayerName(player % names);
    if (spec.Oddities && random.Chance(20)) name = WithCaseFlips(name, random);
    if (spec.Oddities && random.Chance(1)) name.clear();
    int32_t date = AddDays(spec.FirstDate, random.Below(spec.Days));
    if (spec.Oddities && random.Chance(1)) date = date / 100 * 100;  // a day 0 of a month
    int32_t played = date;
    // A day-0 date is moved to day 1 before shifting. The later shift (1..5 days) may be
    // overridden by an earlier one (1..9 days).
    if (random.Chance(10)) played = AddDays(date % 100 == 0 ? date + 1 : date, random.Below(5) + 1);
    if (random.Chance(5)) played = AddDays(date % 100 == 0 ? date + 1 : date, -random.Below(9) - 1);
    // Seven draws in ten are multiples of 100 below 3000, so equal totals are frequent.
    const int32_t score = random.Chance(70) ? random.Below(30) * 100 : random.Below(100000);
    const uint16_t seconds = uint16_t(random.Below(4));
    const uint16_t gems = uint16_t(random.Below(3000));
    const uint8_t chain = uint8_t(random.Below(12));
    const uint8_t flags = uint8_t(random.Below(4));
    const uint8_t outcome = uint8_t(random.Below(4));
    recs.push_back(PlayRec({.name = name, .date = date, .score = score, .played = played,
                            .outcome = outcome, .seconds = seconds, .gems = gems, .chain = chain,
                            .flags = flags, .mark = mark}));
    // The BBS depends only on the player, so a player stays on one BBS; max(1, ...) keeps the
    // modulo off zero.
    if (spec.League) bbs.push_back(uint16_t(1 + player % std::max(1, spec.BBSes)));
  }
  InstallView(std::move(recs), std::move(bbs), spec.League);
}

}  // namespace vexil
