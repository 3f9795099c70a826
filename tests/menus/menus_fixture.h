// Fixtures of the menus tests. Today is 2026-12-14 on a fake clock in both.
// - TTablesTest: the table builders read only the view, so records go straight into it, the way
//   the view builder puts them (this BBS alone or a league), and the tables' lines are read back
//   from the line list.
// - TScreenTest: the door fixture with a remote caller on a loopback pair and a data directory
//   of its own: screens load the score file themselves, take the caller's keys sent ahead and
//   are read back as the caller's terminal shows them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/door_fixture.h"
#include "door/gamescreen.h"
#include "door/outencoder.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "engine/start.h"
#include "league/exchange.h"
#include "league/leaguefiles.h"
#include "league/start.h"
#include "menus/sblines.h"
#include "menus/scoreboard.h"
#include "menus/start.h"
#include "play/start.h"
#include "support/engine/joinleague.h"
#include "support/engine/leaguerecs.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"
#include "support/screengrid.h"
#include "support/tempdir.h"

namespace vexil {

// What separates the parts of a list's title.
inline const std::string Dot = "  \xFA  ";

// A finished game on its own day unless said otherwise.
inline TPlayRec Rec(std::string_view name, int32_t date, int32_t score, uint16_t gems = 10,
                    int32_t played = 0, uint8_t outcome = 1) {
  return PlayRec({.name = name, .date = date, .score = score, .played = played,
                  .outcome = outcome, .seconds = 100, .gems = gems, .columns = 60, .chain = 2,
                  .level = 1});
}

// The module state of the engine and the menus back at its start, with this BBS's settings:
// start date 2026-01-01, the caller "Ann", this BBS number 1 of the league "Gem League" once
// joined.
inline void ResetMenusState() {
  StartEngine();
  StartLeague();
  StartPlay();
  StartMenus();
  StartDate = 20260101;
  BoardSeed = 4242;
  CurrentUser = "Ann";
}

// Joins the league as the screens see it: configured, a league number and this BBS's number.
inline void JoinLeague() {
  JoinTestLeague();
  LeagueName = "Gem League";
  LeagueBBSNames = {"", "Home Base", "The Other Place", "Third BBS"};
  LeagueBBSHidden = {false, false, false, false};
}

// The first date from `from` on whose board the view labels with the kind.
inline int32_t DateOfKind(TBoardKind kind, int32_t from) {
  int32_t date = from;
  while (BoardKindShown(date) != kind) date = AddDays(date, 1);
  return date;
}

class TTablesTest : public ::testing::Test {
protected:
  TFakeClock clock;
  TScopedClock scoped{clock};

  void SetUp() override {
    clock.SetLocal(2026, 12, 14, 12, 0, 0);
    ResetMenusState();
    BuildView(false);
  }
  void TearDown() override { ResetMenusState(); }

  static void LocalViewOf(std::vector<TPlayRec> recs) {
    LocalRecs = std::move(recs);
    LocalCount = int32_t(LocalRecs.size());
    BuildView(false);
  }

  // The league's records; this BBS is number 1.
  static void LeagueViewOf(const TLeagueRecs& recs) {
    LocalRecs.clear();
    LocalCount = 0;
    JoinLeague();
    FillLeagueRecs(recs);
    BuildView(true);
  }

  // The line list as "attribute|text" lines, so a wrong colour shows beside its line.
  static std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < ListCount; ++i)
      out.push_back(std::to_string(ListAttrs[size_t(i)]) + "|" + ListLines[size_t(i)]);
    return out;
  }
};

class TScreenTest : public TDoorTest {
protected:
  TTempDir dir;
  TLoopbackPair pair;

  void SetUp() override {
    TDoorTest::SetUp();
    ResetMenusState();
    HomeDir = dir.Dir();
    GoRemote(pair);
    Session.PipeCodes = false;  // as the program has it once started: names go out as they are
  }
  void TearDown() override {
    ResetMenusState();
    TDoorTest::TearDown();
  }

  void WriteScores(const std::vector<TPlayRec>& recs) {
    std::ofstream out(dir.Path("vexil.dat"), std::ios::binary | std::ios::trunc);
    for (const TPlayRec& rec : recs) out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
  }

  void AppendScore(const TPlayRec& rec) {
    std::ofstream out(dir.Path("vexil.dat"), std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
  }

  // The caller sends keys only once the screen has waited nine seconds for one (the idle
  // warning), after the keys typed ahead were thrown away.
  void KeysLater(const std::string& keys) {
    Session.MaxIdle = 10;
    OnIdleWarning = [this, keys, sent = false](uint8_t) mutable {
      if (!sent) pair.Send(keys);
      sent = true;
    };
  }

  // Joins the league, whose records the loader hands over at every load of the scores. No
  // exchange is due: the league's records were fetched just now and this BBS's scores (of
  // vexil.dat as written so far) are all sent.
  void LeagueOf(const TLeagueRecs& recs) {
    JoinLeague();
    OnLoadLeagueRecs = [recs] {
      FillLeagueRecs(recs);
      return true;
    };
    std::string data;
    {
      std::ifstream in(dir.Path("vexil.dat"), std::ios::binary);
      data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (size_t at = 55; at < data.size(); at += sizeof(TPlayRec)) data[at] = 1;
    std::ofstream(dir.Path("vexil.dat"), std::ios::binary | std::ios::trunc) << data;
    League = LeagueID;
    LastOK = NowSeconds();
    SaveLeagueState();
  }

  // Everything the door sent to the caller while `screen` ran with `keys` waiting.
  template <typename F>
  std::string Sent(const std::string& keys, F screen) {
    // Each screen is taken by a terminal that has shown nothing: everything goes in full.
    CurAttr = -1;
    InitOutEncoder();
    if (!keys.empty()) pair.Send(keys);
    screen();
    FlushOut();
    const std::string end = "<end of screen>";
    DoorWrite(end);
    const std::string bytes = pair.ReadUntil(end);
    // As the caller's telnet client takes them: the link doubles every byte 255.
    std::string shown;
    for (size_t i = 0; i + end.size() < bytes.size(); ++i) {
      shown += bytes[i];
      if (bytes[i] == '\xFF' && i + 1 < bytes.size() && bytes[i + 1] == '\xFF') ++i;
    }
    return shown;
  }

  // The caller's screen after `screen` ran with `keys` waiting.
  template <typename F>
  TScreenGrid Screen(const std::string& keys, F screen) {
    TScreenGrid grid;
    grid.Feed(Sent(keys, screen));
    return grid;
  }

  // The scoreboards entered on a tab and a day, left with the last key.
  TScreenGrid Boards(const std::string& keys, int32_t tab = 0, int32_t day = 0) {
    return Screen(keys, [&] { Scoreboards(tab, day); });
  }

  // The screens drawn one after the other in what was sent, each from its clearing on.
  static std::vector<TScreenGrid> Frames(const std::string& sent) {
    std::vector<TScreenGrid> frames;
    for (size_t at = sent.find("\x1b[2J"); at != std::string::npos;) {
      const size_t next = sent.find("\x1b[2J", at + 1);
      frames.emplace_back();
      frames.back().Feed(sent.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
    return frames;
  }

  // Row y from column 2 on, trailing blanks cut: one line of a table as the caller sees it.
  static std::string LineAt(const TScreenGrid& grid, int32_t y) {
    std::string row = grid.Cells(y, 2, 80);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }

  // A row's text with the blanks at both ends cut.
  static std::string Trimmed(const TScreenGrid& grid, int32_t y) {
    std::string row = grid.Row(y);
    const size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return row.substr(first, row.find_last_not_of(' ') - first + 1);
  }
};

}  // namespace vexil
