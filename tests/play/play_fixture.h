// Play tests: wells, boards and records written as text; the play state on a fake clock; and
// games on the fake clock with the door kit, the engine and the play modules at their start
// values, a remote caller on a loopback pair whose keys arrive at scripted moments of the game,
// everything the door sends drained from the caller's end, and the score record read from
// vexil.dat after every placed column.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "door/door_fixture.h"
#include "door/gamescreen.h"
#include "door/outencoder.h"
#include "door/start.h"
#include "engine/start.h"
#include "engine/config.h"
#include "engine/deal.h"
#include "engine/scores.h"
#include "league/start.h"
#include "platform/files.h"
#include "platform/socket.h"
#include "play/keys.h"
#include "play/playscreen.h"
#include "play/playstate.h"
#include "play/rules.h"
#include "play/start.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"
#include "support/gameclock.h"
#include "support/play/autoplayer.h"
#include "support/screengrid.h"
#include "support/tempdir.h"

namespace vexil {

// A well from rows of text, the last one the floor: "." empty, 1..6 a gem, a..f the Flash gem
// of colour 1..6.
inline TField MakeWell(const std::vector<std::string>& rows) {
  TField well{};
  const int32_t first = WellRows - int32_t(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int32_t c = 0; c < WellCols && c < int32_t(rows[r].size()); ++c) {
      const char ch = rows[r][size_t(c)];
      uint8_t cell = 0;
      if (ch >= '1' && ch <= '6') cell = uint8_t(ch - '0');
      if (ch >= 'a' && ch <= 'f') cell = uint8_t(ch - 'a' + 1) | FlashBit;
      well[size_t((first + int32_t(r)) * WellCols + c)] = cell;
    }
  }
  return well;
}

// The well as rows of text in the same notation, from row `from` down.
inline std::vector<std::string> WellRowsText(int32_t from = 0) {
  std::vector<std::string> rows;
  for (int32_t r = from; r < WellRows; ++r) {
    std::string row;
    for (int32_t c = 0; c < WellCols; ++c) {
      const uint8_t cell = WellCell(r, c);
      if (cell == 0) row += '.';
      else if (cell & FlashBit) row += char('a' + (cell & 15) - 1);
      else row += char('0' + cell);
    }
    rows.push_back(row);
  }
  return rows;
}

// A board from a well and columns written top gem first ("777" a Magic Jewel).
inline TDayBoard MakeBoard(const std::vector<std::string>& rows,
                           const std::vector<std::string>& pieces, int32_t startLevel = 1,
                           TBoardKind kind = bkClassic) {
  TDayBoard board{};
  board.Date = 20261214;
  board.Kind = kind;
  board.Well = MakeWell(rows);
  board.StartLevel = startLevel;
  board.PieceCount = int32_t(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i)
    for (size_t k = 0; k < 3; ++k) board.Pieces[i][k] = uint8_t(pieces[i][k] - '0');
  return board;
}

// The record the game should have on disk with these counters.
inline TPlayRec ExpectedRec(uint8_t result, int32_t score, uint16_t gems, uint16_t columns,
                            uint8_t biggest, uint8_t chain, uint8_t level, uint8_t flags,
                            uint16_t seconds) {
  return PlayRec({.name = CurrentUser, .date = Board.Date, .score = score, .played = 20261214,
                  .outcome = result, .seconds = seconds, .gems = gems, .columns = columns,
                  .biggest = biggest, .chain = chain, .level = level, .flags = flags});
}

// Record `index` of vexil.dat as it stands; all zero when it cannot be read.
inline TPlayRec FileRecOf(int32_t index) {
  TPlayRec rec{};
  TFile file;
  if (file.Open(HomeDir + "vexil.dat", omRead)) file.ReadAt(int64_t(index) * PlayRecSize, &rec, PlayRecSize);
  return rec;
}

// The engine and the play layer at their start values, with a data directory and a caller who
// plays with the default keys (the door is started by the fixture).
inline void StartPlayModules(const std::string& homeDir) {
  StartEngine();
  StartLeague();
  StartPlay();
  HomeDir = homeDir;
  CurrentUser = "Tess Tester";
  SetDefaultKeys(KeyMap);
}

// A text centred on an 80-column row as WriteCentered puts it.
inline std::string Centred(const std::string& text) {
  const int32_t left = (80 - int32_t(text.size())) / 2;
  return std::string(size_t(left), ' ') + PadRight(text, 80 - left);
}
// A status line of left, centre and right texts, 80 columns wide on row 1 and 79 on row 24.
inline std::string StatusRow(const std::string& left, const std::string& centre,
                             const std::string& right, size_t width = 80) {
  std::string row(width, ' ');
  row.replace(1, left.size(), left);
  row.replace((width - centre.size()) / 2, centre.size(), centre);
  if (!right.empty()) row.replace(width - right.size() - 1, right.size(), right);
  return row;
}

// The play state without a caller: the engine and the play modules at their start values, a fake
// clock and a data directory of its own. What the rules draw goes nowhere: the visit is a remote
// one whose connection is gone, and the Windows builds keep no local copy of it.
class TPlayStateTest : public ::testing::Test {
protected:
  TTempDir dir;
  TFakeClock clock;
  TScopedClock scopedClock{clock};

  void SetUp() override {
    clock.SetLocal(2026, 12, 14, 12, 0, 0);
    StartDoor();
    LocalMode = false;
    RawDisplay = true;
    Session.PipeCodes = false;
    StartPlayModules(dir.Dir());
  }
  void TearDown() override {
    StartEngine();
    StartDoor();
  }
};

// Games over the caller's connection. Our 32-bit Windows test runs go through two emulators
// where sockets are unreliable (the door's own suite is left out there for it); the door and
// play code of that build is the 64-bit Windows build's, which plays these games.
#if !(defined(_WIN32) && !defined(_WIN64))
#define VEXIL_GAMES_OVER_SOCKETS 1

class TPlayTest : public TDoorTest {
protected:
  TTempDir dir;
  TLoopbackPair pair;
  TGameClock game;
  std::string sent;  // every byte the door sent the caller
  TKeyScript script;
  size_t scriptNext = 0;
  int64_t playStart = 0;
  // The record in vexil.dat after each placed column, in column order.
  std::vector<TPlayRec> columnRecs;
  // The moment each column was placed (in ms from the start of play).
  std::vector<int64_t> lockTimes;
  // Each time the clock moved: when (ms from the start of play) and how much had been sent.
  std::vector<std::pair<int64_t, size_t>> moments;
  // How much had been sent when each key of the script arrived.
  std::vector<size_t> keyMoments;
  // Run just before the key of that index in the script arrives.
  std::map<size_t, std::function<void()>> beforeKey;

  void SetUp() override {
    TDoorTest::SetUp();
    StartPlayModules(dir.Dir());
    game.SetLocal(2026, 12, 14, 12, 0, 0);
    SetClock(&game);
    GoRemote(pair);
    // A scripted game may stand without keys for longer than the idle limit.
    Session.DoIdleCheck = false;
    // As the program runs the game: colours come from the screen layer alone.
    Session.PipeCodes = false;
    game.NextDue = [this] {
      return scriptNext < script.size() ? playStart + script[scriptNext].at
                                        : std::numeric_limits<int64_t>::max();
    };
    game.OnMoved = [this] {
      Drain();
      moments.emplace_back(Now() - playStart, sent.size());
      while (scriptNext < script.size() &&
             playStart + script[scriptNext].at <= game.TFakeClock::LocalMs()) {
        const auto action = beforeKey.find(scriptNext);
        if (action != beforeKey.end()) {
          action->second();
          Drain();
        }
        keyMoments.push_back(sent.size());
        const std::string& bytes = script[scriptNext++].bytes;
        if (bytes.empty())
          pair.HangUp();
        else
          pair.Send(bytes);
      }
    };
    game.OnLook = [this] { NoteColumns(); };
  }

  void TearDown() override {
    game.OnMoved = nullptr;
    game.OnLook = nullptr;
    game.NextDue = nullptr;
    SetClock(&clock);
    TDoorTest::TearDown();
    StartEngine();
  }

  int64_t Now() { return game.TFakeClock::LocalMs(); }

  // From here on the caller's screen is taken as a terminal that has shown nothing: what was
  // sent is forgotten, and the screen layer sends everything in full again.
  void NewTerminal() {
    sent.clear();
    CurAttr = -1;
    InitOutEncoder();
  }

  // Takes what the door has sent so far from the caller's end.
  void Drain() {
    char block[4096];
    while (SocketSelect(pair.PeerHandle(), seRead, 0) > 0) {
      const int32_t n = SocketRecv(pair.PeerHandle(), block, int32_t(sizeof block));
      if (n <= 0) break;
      sent.append(block, size_t(n));
    }
  }

  // The screen as the caller sees it after everything sent so far.
  TScreenGrid Screen() {
    FlushOut();
    Drain();
    TScreenGrid grid;
    grid.Feed(sent);
    return grid;
  }

  TPlayRec FileRec() { return FileRecOf(GameRecIndex); }

  // The screen as the caller saw it after the first n bytes sent.
  TScreenGrid ScreenOf(size_t n) const {
    TScreenGrid grid;
    grid.Feed(sent.substr(0, n));
    return grid;
  }
  // The screen as the caller saw it when key k of the script arrived.
  TScreenGrid ScreenAtKey(size_t k) const {
    return ScreenOf(k < keyMoments.size() ? keyMoments[k] : 0);
  }
  // When the caller's screen first showed text on one of its rows, in ms from the start of
  // play; -1 when it never did.
  int64_t TimeShown(const std::string& text) const {
    TScreenGrid grid;
    size_t fed = 0;
    for (const auto& [when, size] : moments) {
      if (size <= fed) continue;
      grid.Feed(sent.substr(fed, size - fed));
      fed = size;
      for (int32_t y = 1; y <= 25; ++y)
        if (grid.Row(y).find(text) != std::string::npos) return when;
    }
    return -1;
  }

  // Once the next column is placed, the file still holds the record of the one before: the
  // rules read the clock before they rewrite it.
  void NoteColumns() {
    if (!GamePending) return;
    if (ColumnsDropped > int32_t(lockTimes.size())) lockTimes.push_back(Now() - playStart);
    while (ColumnsDropped >= int32_t(columnRecs.size()) + 2) columnRecs.push_back(FileRec());
  }

  // A new game on the board as the game flow starts one: a fresh play state, the record appended
  // to vexil.dat, the clock at the start of play.
  void StartGame(const TDayBoard& board) {
    ASSERT_TRUE(StartGameOn(board, 20261214));
    playStart = Now();
    columnRecs.clear();
    lockTimes.clear();
  }

  // The caller's keys from now on, at their moments from the start of play.
  void SetScript(TKeyScript keys) {
    script = std::move(keys);
    scriptNext = 0;
    keyMoments.clear();
    game.OnMoved();  // keys due at once
  }

  // Plays the started game with the caller's keys at their moments, to its end.
  void Play(TKeyScript keys) {
    SetScript(std::move(keys));
    NextPiece();
    if (EndState == 0) GameLoop();
    NoteColumns();
    if (ColumnsDropped == int32_t(columnRecs.size()) + 1) columnRecs.push_back(FileRec());
    GamePending = false;
  }

  void PlayBoard(const TDayBoard& board, TKeyScript keys) {
    StartGame(board);
    Play(std::move(keys));
  }

};

#endif

// Records compare as their 64 bytes, shown field by field when they differ.
inline bool operator==(const TPlayRec& a, const TPlayRec& b) {
  return std::equal(reinterpret_cast<const uint8_t*>(&a), reinterpret_cast<const uint8_t*>(&a + 1),
                    reinterpret_cast<const uint8_t*>(&b));
}

inline void PrintTo(const TPlayRec& r, std::ostream* os) {
  *os << "{result " << int(r.Outcome) << ", score " << r.Score() << ", gems " << r.GemsCleared()
      << ", columns " << r.ColumnsDropped() << ", biggest " << int(r.BiggestClear) << ", chain "
      << int(r.BestChain) << ", level " << int(r.Level) << ", flags " << int(r.Flags)
      << ", seconds " << r.Seconds() << ", name " << r.Name() << ", date " << r.BoardDate()
      << "/" << r.PlayedDate() << ", league " << int(r.Extra[0]) << "}";
}

}  // namespace vexil
