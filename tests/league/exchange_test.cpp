#include "league/exchange.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "league/league_fixture.h"
#include "league/leaguefiles.h"
#include "league/lineconn.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"
#include "support/leagueserver.h"
#include "support/listener.h"
#include "support/runningclock.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TPlayRec Score(std::string_view name, int32_t date, int32_t score = 1000, uint8_t outcome = 1,
               int32_t played = 0) {
  return PlayRec({.name = name, .date = date, .score = score, .played = played,
                  .outcome = outcome, .seconds = 95, .gems = 140, .columns = 60, .biggest = 9,
                  .chain = 4, .level = 3, .flags = 2});
}

std::string Bytes(const void* data, size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

TEST(FormatPutLineTest, NineFieldsWithTheNameCleaned) {
  TPlayRec rec = Score("Ann Smith", 20260305, -42, 2, 20260306);
  EXPECT_EQ(FormatPutLine(rec),
            "PUT\t20260305\t20260306\t2\t-42\t95\t2\t60,140,9,4,3,2\tAnn Smith");
  rec.Outcome = 0;
  rec.SetName("Eve\tPUT\r\nBYE  x");
  EXPECT_EQ(FormatPutLine(rec),
            "PUT\t20260305\t20260306\t3\t-42\t95\t2\t60,140,9,4,3,2\tEve PUT BYE x")
      << "a game in progress goes up as quit; no TAB, CR or LF from the name";
}

TEST(CommaFieldTest, ItemsOfAList) {
  const struct {
    const char* text;
    int32_t n;
    int64_t value;
  } cases[] = {{"9,8,7", 0, 9}, {"9,8,7", 2, 7},  {"9,8,7", 3, 0},   {" 5 , -6 ", 1, -6},
               {"1,,3", 1, 0},  {"1,x,3", 1, 0}, {"", 0, 0},        {"4", 0, 4},
               {"1,2", -1, 0},  {"1,2\t3", 1, 0}, {"1,\t2\r", 1, 2}};
  for (const auto& c : cases) EXPECT_EQ(CommaField(c.text, c.n), c.value) << c.text << " " << c.n;
}

// A configured BBS in a directory of its own on a fake clock at 2026-03-10 12:00.
class ExchangeRulesTest : public ConfiguredBbsTest {
protected:
  void Join() {
    LeagueID = 7;
    LeagueBBS = 1;
    LeagueSeed = 99;
    LeagueFrom = 20260301;
    LeagueName = "Gem League";
  }
  // The state as vexil.lgs will hold it.
  void State(int64_t lastOK, int64_t lastTry, const std::string& error) {
    League = LeagueID;
    LastOK = lastOK;
    LastTry = lastTry;
    LastError = error;
    SaveLeagueState();
  }
  int64_t Seconds(int32_t y, int32_t m, int32_t d, int32_t h, int32_t mi) {
    return TRunningClock::LocalMsOf(y, m, d, h, mi) / 1000;
  }

  TFakeClock clock{TRunningClock::LocalMsOf(2026, 3, 10, 12, 0)};
  TScopedClock scoped{clock};
};

TEST_F(ExchangeRulesTest, DueRules) {
  InterBBS = false;
  EXPECT_FALSE(LeagueSyncDue());
  InterBBS = true;
  EXPECT_TRUE(LeagueSyncDue()) << "not joined yet";
  RecordLeagueFailure("cannot reach league.example");
  clock.Advance(299000);
  EXPECT_FALSE(LeagueSyncDue()) << "a failure waits 300 s";
  clock.Advance(1000);
  EXPECT_TRUE(LeagueSyncDue());

  Join();
  const int64_t now = NowSeconds();
  State(now, now, "");
  EXPECT_FALSE(LeagueSyncDue());
  clock.Advance(119000);
  EXPECT_FALSE(LeagueSyncDue());
  clock.Advance(1000);
  EXPECT_TRUE(LeagueSyncDue()) << "the league's records are 120 s old";
  State(NowSeconds() + 60, NowSeconds() + 60, "");
  EXPECT_TRUE(LeagueSyncDue()) << "the clock went back";

  const TPlayRec rec = Score("Alice", 20260309);
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.dat"), Bytes(&rec, sizeof rec)));
  LoadScores();
  State(NowSeconds(), NowSeconds(), "");
  EXPECT_TRUE(HasUnsentScores());
  EXPECT_TRUE(LeagueSyncDue()) << "a score waits";
  clock.Advance(1000);
  RecordLeagueFailure("lost the connection to league.example");
  EXPECT_FALSE(LeagueSyncDue()) << "the back-off holds even with a score waiting";
  clock.Advance(300000);
  EXPECT_TRUE(LeagueSyncDue());
}

TEST_F(ExchangeRulesTest, StatusLines) {
  InterBBS = false;
  EXPECT_EQ(LeagueStatusText(), "");
  InterBBS = true;
  BBSName = " \t";
  EXPECT_EQ(LeagueStatusText(), "League: set LeagueServer and BBSName in vexil.ini to join");
  BBSName = "Ann's Attic";
  EXPECT_EQ(LeagueStatusText(), "League: waiting to hear from league.example");
  State(0, NowSeconds(), "cannot reach league.example");
  EXPECT_EQ(LeagueStatusText(), "League: cannot reach league.example");
  State(0, NowSeconds(), "the server says: that league server needs updating for Vexillo");
  EXPECT_EQ(LeagueStatusText(), "League: that league server needs updating for Vexillo");
  State(0, NowSeconds(), "the server says: " + std::string(100, 'x'));
  EXPECT_EQ(LeagueStatusText(), "League: " + std::string(80, 'x'));

  Join();
  LeagueBBSNames = {"", "Ann's Attic"};
  LeagueBBSHidden = {false, false};
  const int64_t okAt = Seconds(2026, 3, 7, 15, 5);
  State(okAt, okAt, "");
  EXPECT_EQ(LeagueStatusText(), "Gem League \xFA 1 BBS so far");
  LeagueBBSNames = {"", "Ann's Attic", "Two", "Three"};
  LeagueBBSHidden = {false, false, false, false};
  EXPECT_EQ(LeagueStatusText(), "Gem League \xFA 3 BBSes");
  LeagueBBSNames = {"", "Ann's Attic"};
  State(okAt, NowSeconds(), "no answer from league.example");
  EXPECT_EQ(LeagueStatusText(),
            "Gem League \xFA 1 BBS so far \xFA server not answering, scores as of Mar 7 3:05 pm");
  State(Seconds(2026, 3, 7, 0, 30), NowSeconds(), "no answer from league.example");
  EXPECT_EQ(LeagueStatusText(),
            "Gem League \xFA 1 BBS so far \xFA server not answering, scores as of Mar 7 12:30 am");
  State(Seconds(2025, 12, 25, 12, 0), NowSeconds(), "no answer from league.example");
  EXPECT_EQ(LeagueStatusText(),
            "Gem League \xFA 1 BBS so far \xFA server not answering, scores as of Dec 25 12:00 pm");
  State(0, NowSeconds(), "no answer from league.example");
  EXPECT_EQ(LeagueStatusText(), "Gem League \xFA 1 BBS so far \xFA server not answering");
  State(okAt, NowSeconds(), "the server says: " + std::string(100, 'y'));
  EXPECT_EQ(LeagueStatusText(), "Gem League \xFA " + std::string(78 - 13, 'y'));

  State(okAt, okAt, "");
  LeagueFrom = 20260315;
  EXPECT_EQ(LeagueStatusText(), "Gem League \xFA league boards start here Sun Mar 15, 2026");
}

TEST_F(ExchangeRulesTest, NothingIsTriedUnlessConfiguredAndDue) {
  InterBBS = false;
  EXPECT_FALSE(SyncWithLeague(true));
  InterBBS = true;
  LeagueServer = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  Join();
  State(NowSeconds(), NowSeconds(), "");
  const std::string before = FileBytes(dir.Path(LeagueStateFileName));
  EXPECT_FALSE(SyncWithLeague(false));
  EXPECT_EQ(FileBytes(dir.Path(LeagueStateFileName)), before) << "no attempt was made";
}

TEST_F(ExchangeRulesTest, UnreachableServerIsRecorded) {
  const struct {
    std::string server;
    std::string message;
  } cases[] = {{"127.0.0.1:" + std::to_string(FreeLoopbackPort()), "cannot reach 127.0.0.1"},
               {" :4000", "cannot reach"}};  // read back trimmed
  for (const auto& c : cases) {
    LeagueServer = c.server;
    State(5, 5, "");
    clock.Advance(1000);
    EXPECT_FALSE(SyncWithLeague(true));
    LoadLeagueState();
    EXPECT_EQ(LastError, c.message);
    EXPECT_EQ(LastTry, NowSeconds());
    EXPECT_EQ(LastOK, 5);
  }
}

// ---- Exchanges with the league test server ----

// One BBS: its own data directory, started like the program starts.
class TBbs {
public:
  explicit TBbs(std::string name) : name_(std::move(name)) {}

  // The engine and the league client from their start values, this BBS's configuration loaded.
  void Start(const std::string& server) {
    ResetLeagueClient();
    if (!FileExists(dir_.Path("vexil.ini"))) {
      ASSERT_TRUE(ReplaceFile(dir_.Path("vexil.ini"),
                              "InterBBS=1\nLeagueServer=" + server + "\nBBSName=" + name_ +
                                  "\nBoardSeed=12345\n"));
    }
    SetProgramDir(dir_.Dir());
    std::string failure;
    ASSERT_TRUE(LoadConfig(failure)) << failure;
    LoadScores();
  }
  // Started, and joined by a first exchange: scores played before it are never the league's.
  void Join(const std::string& server) {
    Start(server);
    ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  }
  void AddScores(const std::vector<TPlayRec>& recs) {
    std::string bytes = FileBytes(Path("vexil.dat"));
    if (bytes == "<missing>") bytes.clear();
    for (const TPlayRec& rec : recs) bytes += Bytes(&rec, sizeof rec);
    ASSERT_TRUE(ReplaceFile(Path("vexil.dat"), bytes));
  }
  // The league upload state of each record in vexil.dat.
  std::vector<int> UploadStates() {
    std::vector<int> states;
    const std::string bytes = FileBytes(Path("vexil.dat"));
    for (size_t at = 0; at + 64 <= bytes.size(); at += 64) states.push_back(uint8_t(bytes[at + 55]));
    return states;
  }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  const std::string& Name() const { return name_; }

private:
  TTempDir dir_;
  std::string name_;
};

// The greeting of a BBS that holds no key yet.
const char* const Greeting = "ZBLK2\tHELLO\tAnn's Attic\t-\t2026.10.31.2\tVEXL";

// Each test has a league server of its own and a clock that runs from 2026-03-10 15:05.
class LeagueServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!server.Ok()) GTEST_SKIP() << server.Why();
  }
  void TearDown() override { ResetLeagueClient(); }

  TLgRec SlotOf(const TBbs& bbs, size_t index) {
    const std::string bytes = FileBytes(bbs.Path(LeagueRecordsFileName));
    TLgRec rec{};
    if ((index + 1) * sizeof rec <= bytes.size())
      std::memcpy(&rec, bytes.data() + index * sizeof rec, sizeof rec);
    return rec;
  }

  // The BBS started, then an exchange with the server in that mode, which succeeds.
  void StartAndSync(TBbs& bbs, const std::string& mode) {
    bbs.Start(server.Address());
    ASSERT_TRUE(server.Mode(mode));
    ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  }

  TLeagueServer server;
  TRunningClock clock{TRunningClock::LocalMsOf(2026, 3, 10, 15, 5)};
  TScopedClock scoped{clock};
};

TEST_F(LeagueServerTest, ExchangesJoinUploadAndFetch) {
  TBbs ann("Ann's Attic");
  ann.Start(server.Address());
  // Files of a league this BBS belonged to before.
  const TLgRec old = [] {
    TLgRec rec{};
    rec.SetLgBBS(5);
    rec.LgPlay = Score("Old Timer", 20260101);
    return rec;
  }();
  ASSERT_TRUE(ReplaceFile(ann.Path(LeagueStateFileName), "League=3\n"));
  ASSERT_TRUE(ReplaceFile(ann.Path(LeagueRecordsFileName),
                          std::string(9 * 66, '\0') + Bytes(&old, sizeof old)));
  ASSERT_TRUE(ReplaceFile(ann.Path(LeagueBbsFileName), "5\t0\tOld BBS\n"));

  EXPECT_TRUE(LeagueSyncDue()) << "not joined";
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(server.TakeLines(), (std::vector<std::string>{Greeting, "GET\t0", "BYE"}));
  EXPECT_EQ(LeagueID, 7u);
  EXPECT_EQ(LeagueBBS, 1);
  EXPECT_EQ(LeagueName, "Test League");
  EXPECT_EQ(LeagueSeed, 424242u);
  EXPECT_EQ(LeagueFrom, 20260301);
  EXPECT_EQ(LeagueKey.size(), 16u);
  EXPECT_NE(FileBytes(ann.Path("vexil.ini")).find("LeagueKey=" + LeagueKey), std::string::npos);
  // The old league's files are gone; the table holds this BBS.
  EXPECT_EQ(FileBytes(ann.Path(LeagueRecordsFileName)), "");
  EXPECT_EQ(FileBytes(ann.Path(LeagueBbsFileName)), std::string("1\t0\tAnn's Attic") + LineBreak());
  LoadLeagueState();
  EXPECT_EQ(League, 7u);
  EXPECT_EQ(Cursor, 0);
  EXPECT_EQ(LastError, "");
  EXPECT_EQ(LastOK, LastTry);
  EXPECT_NEAR(double(LastOK), double(NowSeconds()), 2.0) << "stored just now";
  EXPECT_FALSE(LeagueSyncDue()) << "just fetched, nothing waits";

  const TPlayRec finished = Score("Alice", 20260305);
  // Left unfinished the day before yesterday: no visit can be playing it any more.
  const TPlayRec yesterdays = Score("Bob", 20260308, 800, 0);
  ann.AddScores({finished, yesterdays, Score("Carl", 20260312), Score("Dora", 20260310, 50, 0)});
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  const std::vector<std::string> lines = server.TakeLines();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ZBLK2\tHELLO\tAnn's Attic\t" + LeagueKey + "\t2026.10.31.2\tVEXL",
                       FormatPutLine(finished), FormatPutLine(yesterdays), "GET\t0", "BYE"}));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(TabField(lines[2], 4), "3") << "an abandoned game in progress goes up as quit";
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{1, 1, 0, 0}))
      << "neither a board played ahead nor today's game in progress goes up";
  EXPECT_EQ(FileBytes(ann.Path(LeagueRecordsFileName)).size(), 2u * 66);
  EXPECT_EQ(SlotOf(ann, 0).LgBBS(), 1);
  EXPECT_EQ(SlotOf(ann, 1).LgPlay.Name(), "Bob");
  EXPECT_EQ(SlotOf(ann, 1).LgPlay.Outcome, 3);
  EXPECT_EQ(LeagueRecCount, 0) << "this BBS's own scores come from vexil.dat";
  LoadLeagueState();
  EXPECT_EQ(Cursor, 2);
}

TEST_F(LeagueServerTest, TwoBbsesShareOneLeague) {
  TBbs ann("Ann's Attic");
  TBbs bob("Bob's Barn");
  ann.Join(server.Address());
  ann.AddScores({Score("Alice", 20260305, 900), Score("Cheater", 20260305, -5)});
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{1, 2})) << "the server refuses a negative score";
  const uint16_t annBbs = LeagueBBS;

  bob.Join(server.Address());
  bob.AddScores({Score("Bert", 20260306, 700)});
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_NE(LeagueBBS, annBbs);
  SetLeagueView(true);
  std::vector<std::string> seen;
  for (int32_t i : ViewOrder.All()) seen.push_back(std::string(ViewRecs[size_t(i)].Name()) + "@" + BBSNameOf(ViewBBSOf(i)));
  EXPECT_EQ(seen, (std::vector<std::string>{"Alice@Ann's Attic", "Bert@Bob's Barn"}));
  EXPECT_EQ(LeagueStatusText(), "Test League \xFA 2 BBSes");

  // Ann's next exchange sends nothing again and brings Bert.
  ann.Start(server.Address());
  const int64_t puts = server.Stat("puts");
  clock.Advance(120000);
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(server.Stat("puts"), puts) << "a refused score is not sent again";
  // The exchange leaves loading to the screen that ran it, whose load reads what it brought.
  EXPECT_EQ(LeagueRecCount, 0);
  EXPECT_TRUE(LoadScores().league);
  ASSERT_EQ(LeagueRecCount, 1);
  EXPECT_EQ(LeagueRecs[0].Name(), "Bert");
}

TEST_F(LeagueServerTest, ScoreWhoseReplyWasLostGoesAgainAndCountsOnce) {
  TBbs ann("Ann's Attic");
  ann.Join(server.Address());
  ann.AddScores({Score("Alice", 20260305)});
  // A failure in the same second as the last success would not count as a failure.
  clock.Advance(5000);
  ASSERT_TRUE(server.Mode("lose_put_reply"));
  EXPECT_FALSE(SyncWithLeague(false));
  EXPECT_EQ(LastError, "lost the connection to 127.0.0.1");
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{0}));
  EXPECT_EQ(server.Stat("stored"), 1);
  EXPECT_EQ(server.TakeLines().back(), FormatPutLine(Score("Alice", 20260305)))
      << "no closing line after a lost upload";

  ASSERT_TRUE(server.Mode("normal"));
  EXPECT_FALSE(LeagueSyncDue()) << "the failure holds the next try back";
  clock.Advance(300000);
  ASSERT_TRUE(LeagueSyncDue());
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{1}));
  EXPECT_EQ(server.Stat("stored"), 1);
  EXPECT_EQ(server.Stat("duplicates"), 1);
  EXPECT_EQ(server.Stat("records"), 1);
}

TEST_F(LeagueServerTest, UploadGoesInBatchesOf25) {
  TBbs ann("Ann's Attic");
  ann.Join(server.Address());
  std::vector<TPlayRec> recs;
  for (int i = 0; i < 60; ++i) recs.push_back(Score("Player " + std::to_string(i), 20260305));
  ann.AddScores(recs);
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(server.StatText("batches"), "25,25,10");
  EXPECT_EQ(ann.UploadStates(), std::vector<int>(60, 1));

  // Any reply but OK refuses the score for good; the exchange itself succeeds.
  ann.AddScores({Score("Zed", 20260306)});
  ASSERT_TRUE(server.Mode("err_put"));
  clock.Advance(120000);
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(ann.UploadStates().back(), 2);
}

TEST_F(LeagueServerTest, BadRecordLinesAreSkipped) {
  TBbs ann("Ann's Attic");
  ASSERT_NO_FATAL_FAILURE(StartAndSync(ann, "bad_r"));
  const std::string bytes = FileBytes(ann.Path(LeagueRecordsFileName));
  ASSERT_EQ(bytes.size(), 6u * 66) << "only the slot at index 5 was written";
  EXPECT_EQ(bytes.substr(0, 330), std::string(330, '\0'));
  TLgRec good{};
  good.SetLgBBS(2);
  good.LgPlay = PlayRec({.name = "Good", .date = 20260305, .score = 4321, .played = 20260304,
                         .outcome = 3, .seconds = 77, .gems = 8, .columns = 9, .biggest = 7,
                         .chain = 6, .level = 5, .flags = 2});
  EXPECT_EQ(bytes.substr(330), Bytes(&good, sizeof good));
  LoadLeagueState();
  EXPECT_EQ(Cursor, 6);
}

TEST_F(LeagueServerTest, UnknownLineFailsTheFetchButTheClosingLineGoes) {
  TBbs ann("Ann's Attic");
  ann.Join(server.Address());
  ann.AddScores({Score("Alice", 20260305)});
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  ann.AddScores({Score("Bob", 20260306)});
  ASSERT_TRUE(server.Mode("garbage_fetch"));
  server.TakeLines();
  EXPECT_FALSE(SyncWithLeague(true));
  EXPECT_EQ(server.TakeLines(),
            (std::vector<std::string>{"ZBLK2\tHELLO\tAnn's Attic\t" + LeagueKey +
                                          "\t2026.10.31.2\tVEXL",
                                      FormatPutLine(Score("Bob", 20260306)), "GET\t1", "GET\t2",
                                      "BYE"}));
  LoadLeagueState();
  EXPECT_EQ(LastError, "lost the connection to 127.0.0.1");
  EXPECT_EQ(Cursor, 2) << "the cursor of the fetch that ended is kept";
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{1, 1}));
}

TEST_F(LeagueServerTest, ResetInTheMiddleOfAFetch) {
  TBbs ann("Ann's Attic");
  ann.Join(server.Address());
  ann.AddScores({Score("Alice", 20260305), Score("Bob", 20260305), Score("Carl", 20260305)});
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  // Something of this league the server no longer numbers.
  TFile records;
  ASSERT_TRUE(OpenLeagueRecords(records));
  TLgRec stray{};
  stray.SetLgBBS(3);
  stray.LgPlay = Score("Stray", 20260305);
  ASSERT_TRUE(records.WriteAt(20 * 66, &stray, sizeof stray));
  records.Close();
  ASSERT_TRUE(server.Mode("reset_mid_fetch"));
  ASSERT_TRUE(SyncWithLeague(true)) << LastError;
  const std::string bytes = FileBytes(ann.Path(LeagueRecordsFileName));
  EXPECT_EQ(bytes.size(), 3u * 66) << "the records after RESET went into a new file";
  EXPECT_EQ(SlotOf(ann, 2).LgPlay.Name(), "Carl");
  EXPECT_FALSE(FileExists(ann.Path(LeagueBbsFileName)));
  LoadLeagueState();
  EXPECT_EQ(Cursor, 3);
}

TEST_F(LeagueServerTest, LastFetchWithBbsLinesDecidesTheTable) {
  TBbs ann("Ann's Attic");
  TBbs bob("Bob's Barn");
  bob.Start(server.Address());
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  ann.Start(server.Address());
  ASSERT_TRUE(server.Mode("two_tables"));
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(server.Stat("gets"), 3);
  EXPECT_EQ(FileBytes(ann.Path(LeagueBbsFileName)), std::string("1\t0\tBob's Barn") + LineBreak());
}

TEST_F(LeagueServerTest, FortyFetchesAtMostAndStillASuccess) {
  TBbs ann("Ann's Attic");
  ann.Start(server.Address());
  ASSERT_TRUE(server.Mode("more_forever"));
  EXPECT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(server.Stat("gets"), 40);
  EXPECT_EQ(server.Stat("byes"), 1);
  EXPECT_EQ(LastError, "");
}

TEST_F(LeagueServerTest, ProtocolErrorShowsOnTheLineOfABbsNotYetJoined) {
  TBbs ann("Ann's Attic");
  ann.Start(server.Address());
  ASSERT_TRUE(server.Mode("err_proto"));
  EXPECT_FALSE(SyncWithLeague(false));
  EXPECT_EQ(LastError, "the server says: that league server needs updating for Vexillo");
  EXPECT_EQ(LeagueStatusText(), "League: that league server needs updating for Vexillo");
  EXPECT_EQ(server.Stat("byes"), 0) << "no closing line before the upload";
}

// Every fault the server can show: the exchange ends within the connect time-out, the deadline
// and one read or write time-out, with its message stored, and leaves the scores, the league's
// records and table and the configuration as they were.
TEST_F(LeagueServerTest, FaultsEndInTimeAndChangeNothing) {
  const struct {
    const char* mode;
    std::string message;
  } cases[] = {
      {"refuse", "cannot reach 127.0.0.1"},
      {"silent", "no answer from 127.0.0.1"},
      {"drip 20", "no answer from 127.0.0.1"},
      {"close_mid_line", "no answer from 127.0.0.1"},
      {"long_line", "no answer from 127.0.0.1"},
      {"garbage", "127.0.0.1 is not a Vexillo league server"},
      {"err_proto", "the server says: that league server needs updating for Vexillo"},
      {"err_message", "the server says: This BBS is not welcome here " + std::string(41, 'x')},
      {"other_game", "127.0.0.1 is not a Vexillo league server"},
      {"lower_game", "127.0.0.1 is not a Vexillo league server"},
      {"eleven_fields", "the server says: that league server needs updating for Vexillo"},
      {"lose_put_reply", "lost the connection to 127.0.0.1"},
  };
  constexpr int32_t ConnectMs = 500, IoMs = 400, TotalMs = 1000;
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TBbs bbs("BBS " + std::to_string(++serial));
    ASSERT_TRUE(server.Mode("normal"));
    bbs.Join(server.Address());
    bbs.AddScores({Score("Alice", 20260305)});
    ASSERT_TRUE(SyncWithLeague(false)) << LastError;
    bbs.AddScores({Score("Bob", 20260306)});
    const int64_t lastOK = LastOK;
    const char* const kept[] = {"vexil.dat", "vexil.ini", LeagueRecordsFileName,
                                LeagueBbsFileName};
    std::vector<std::string> before;
    for (const char* name : kept) before.push_back(FileBytes(bbs.Path(name)));

    SetLeagueTimeouts(ConnectMs, IoMs, TotalMs);
    ASSERT_TRUE(server.Mode(c.mode));
    const auto start = steady_clock::now();
    EXPECT_FALSE(SyncWithLeague(true));
    const auto spent = steady_clock::now() - start;
    EXPECT_LE(spent, milliseconds(ConnectMs + TotalMs + IoMs + 1500));

    EXPECT_TRUE(server.AllClosed(3000)) << "the connection was left open";
    LoadLeagueState();
    EXPECT_EQ(LastError, c.message);
    EXPECT_EQ(LastOK, lastOK);
    EXPECT_GE(LastTry, lastOK);
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(FileBytes(bbs.Path(kept[i])), before[i]) << kept[i];
  }
}

// The real time-outs: a silent server is given up after the 4 s read time-out.
TEST_F(LeagueServerTest, SilentServerIsGivenUpAfterFourSeconds) {
  TBbs ann("Ann's Attic");
  ann.Start(server.Address());
  ASSERT_TRUE(server.Mode("silent"));
  const auto start = steady_clock::now();
  EXPECT_FALSE(SyncWithLeague(false));
  const auto spent = steady_clock::now() - start;
  EXPECT_EQ(LastError, "no answer from 127.0.0.1");
  EXPECT_GE(spent, milliseconds(3800));
  EXPECT_LE(spent, milliseconds(3000 + 12000 + 4000 + 1500));
}

// The real deadline, on a clock that runs four times as fast: 12 s of it pass in 3 s, while
// the server drips its greeting a byte every 50 ms (4 s in all) and no read waits long, or
// sends BBS lines that never end; no table is written from lines cut off.
TEST_F(LeagueServerTest, DeadlineOfTwelveSecondsEndsADrippingServer) {
  TRunningClock fast(TRunningClock::LocalMsOf(2026, 3, 10, 15, 5), 4);
  TScopedClock fastScope(fast);
  const struct {
    const char* mode;
    const char* message;
  } cases[] = {{"drip 50", "no answer from 127.0.0.1"},
               {"endless_b", "lost the connection to 127.0.0.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TBbs ann(std::string("BBS ") + c.mode);  // a name the server has not met yet
    ann.Start(server.Address());
    ASSERT_TRUE(server.Mode(c.mode));
    const int64_t from = NowMs();
    const auto start = steady_clock::now();
    EXPECT_FALSE(SyncWithLeague(false));
    const auto spent = steady_clock::now() - start;
    EXPECT_EQ(LastError, c.message);
    EXPECT_GE(NowMs() - from, 12000);
    EXPECT_GE(spent, milliseconds(2900));
    EXPECT_LE(spent, milliseconds(3000 + 4000 + 1500));
    EXPECT_FALSE(FileExists(ann.Path(LeagueBbsFileName)));
  }
}

#ifndef _WIN32
// Writes past a size limit fail, as on a full disk or past a quota; the signal a process gets
// for them is ignored meanwhile, so they come back as errors.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ok_ = getrlimit(RLIMIT_FSIZE, &before_) == 0;
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, oldHandler_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

private:
  rlimit before_{};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};
#endif

// A record that cannot be written to its slot fails the fetch before its cursor is taken, and
// the next exchange fetches what is missing.
// (Not on Windows, which has no file-size limit to set.)
#ifndef _WIN32
TEST_F(LeagueServerTest, RecordsThatCannotBeWrittenFailTheFetch) {
  TBbs ann("Ann's Attic");
  ann.Join(server.Address());
  ASSERT_EQ(server.Control("FILL 600"), "OK");
  clock.Advance(120000);
  {
    TFileSizeLimit limit(300 * 66);
    ASSERT_TRUE(limit.Ok());
    EXPECT_FALSE(SyncWithLeague(false));
  }
  LoadLeagueState();
  EXPECT_EQ(LastError, "cannot write vexil.lgr");
  EXPECT_EQ(Cursor, 0) << "the fetch that lost records did not move the cursor";
  EXPECT_EQ(LeagueStatusText(), "Test League \xFA 1 BBS so far \xFA cannot write vexil.lgr")
      << "the fault is this BBS's own, not the server's";

  clock.Advance(300000);
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  LoadLeagueState();
  EXPECT_EQ(Cursor, 600);
  LoadScores();  // as the screen that ran the exchange does
  EXPECT_EQ(LeagueRecCount, 600);
}
#endif

// A game still under way past midnight reaches the league once, with its final result, though
// another node's exchange runs meanwhile; a game whose node died still reaches it as quit.
TEST_F(LeagueServerTest, GameAcrossMidnightIsSentOnceWithItsFinalScore) {
  TRunningClock night(TRunningClock::LocalMsOf(2026, 3, 10, 23, 50));
  TScopedClock nightScope(night);
  TBbs ann("Ann's Attic");
  ann.Join(server.Address());

  // The playing node appends its game and rewrites it as it goes (the game flow's calls).
  TPlayRec game = Score("Alice", 20260310, 300, 0);
  int32_t index = -1;
  ASSERT_TRUE(SaveNewRec(game, index));
  const TPlayRec dead = Score("Dead Node", 20260310, 200, 0);
  int32_t deadIndex = -1;
  ASSERT_TRUE(SaveNewRec(dead, deadIndex));
  night.Advance(20 * 60000);  // 00:10 on the 11th
  game.SetScore(900);
  ASSERT_TRUE(RewriteRec(index, game));

  // Another node's exchange past midnight.
  ASSERT_TRUE(SyncWithLeague(true)) << LastError;
  EXPECT_EQ(server.Stat("puts"), 0) << "a game begun last night may still be played";

  // The game ends and goes up with its final result.
  game.Outcome = 2;
  game.SetScore(1500);
  ASSERT_TRUE(RewriteRec(index, game));
  ASSERT_TRUE(SyncWithLeague(true)) << LastError;
  EXPECT_EQ(server.Stat("puts"), 1);
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{1, 0}));
  // The game's copy of its record still holds league state 0.
  ASSERT_TRUE(RewriteRec(index, game)) << "a late rewrite of the game";
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{1, 0})) << "the league byte stays";
  ASSERT_TRUE(SyncWithLeague(true)) << LastError;
  EXPECT_EQ(server.Stat("puts"), 1) << "sent once";
  const std::vector<std::string> lines = server.TakeLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), FormatPutLine(game)), 1);

  // The game whose node died goes up as quit once no visit can still be playing it.
  night.Advance(24 * 3600000);
  ASSERT_TRUE(SyncWithLeague(true)) << LastError;
  EXPECT_EQ(server.Stat("puts"), 2);
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{1, 1}));
  EXPECT_EQ(server.TakeLines()[1], FormatPutLine(dead));
}

// Another node holds the data lock (a node on another machine, so alive as far as anyone can
// tell): the exchange gives up at the first refusal, well within its own deadline, and backs off
// though vexil.lgs cannot be written.
TEST_F(LeagueServerTest, HeldDataLockEndsTheExchangeInTime) {
  // A clock that moves only by the waits the exchange asks of it (the server's answers come in
  // real time): the bound holds the exchange's own waits, however slow the machine.
  TFakeClock waits(TRunningClock::LocalMsOf(2026, 3, 10, 15, 5));
  waits.SettleMs = 60000;
  TScopedClock waitsScope(waits);
  TBbs ann("Ann's Attic");
  ann.Join(server.Address());
  ann.AddScores({Score("Alice", 20260305)});
  const std::string lock = ann.Path("vexil.lck");
  ASSERT_TRUE(MakeDir(lock));
  ASSERT_TRUE(ReplaceFile(lock + PathSeparator() + "owner.1",
                          "pid=1\nhost=elsewhere.example\nstart=1\ntake=1\n"));
  const std::string state = FileBytes(ann.Path(LeagueStateFileName));

  waits.Advance(120000);
  ASSERT_TRUE(LeagueSyncDue());
  const int64_t from = NowMs();
  EXPECT_FALSE(SyncWithLeague(false));
  EXPECT_LE(NowMs() - from, 3000 + 12000 + 4000) << "longer than the exchange's own deadline";
  EXPECT_EQ(LastError, "cannot take the data lock vexil.lck");
  EXPECT_EQ(FileBytes(ann.Path(LeagueStateFileName)), state);
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{0}));
  EXPECT_FALSE(LeagueSyncDue()) << "backs off in memory";
  EXPECT_EQ(LeagueStatusText(),
            "Test League \xFA 1 BBS so far \xFA cannot take the data lock vexil.lck");

  ASSERT_TRUE(RemoveTree(lock));
  waits.Advance(300000);
  ASSERT_TRUE(LeagueSyncDue());
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(ann.UploadStates(), (std::vector<int>{1}));
}

// A hostile server: BBS lines by the thousand for a hundred BBSes, and numbers the table cannot
// hold. vexil.lgb keeps one line per BBS, as its reader would take them.
TEST_F(LeagueServerTest, BbsTableHoldsOneLinePerBbs) {
  TBbs ann("Ann's Attic");
  ASSERT_NO_FATAL_FAILURE(StartAndSync(ann, "many_b 20000"));
  const std::string table = FileBytes(ann.Path(LeagueBbsFileName));
  std::vector<std::string> lines;
  for (size_t at = 0; at < table.size();) {
    const size_t end = table.find(LineBreak(), at);
    lines.push_back(table.substr(at, end - at));
    at = end + std::strlen(LineBreak());
  }
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[0], "1\t0\tAnn's Attic") << "the last line for a number stands";
  EXPECT_EQ(lines[1], "2\t0\tFlood 19901 xxxxxxxxxxxxxxxxxx");
  EXPECT_EQ(lines[99], "100\t0\tFlood 19999 xxxxxxxxxxxxxxxxxx");
  LoadLeagueBbsTable();
  EXPECT_EQ(LeagueBBSNames.size(), 101u);
}

// One record at the last slot: every node loads it without holding room for the empty slots
// before it.
TEST_F(LeagueServerTest, FarIndexCostsNoRoomForEmptySlots) {
  TBbs bob("Bob's Barn");
  bob.Join(server.Address());
  TBbs ann("Ann's Attic");
  ann.Join(server.Address());
  ASSERT_TRUE(server.Mode("far_index"));
  clock.Advance(120000);
  ASSERT_TRUE(SyncWithLeague(false)) << LastError;
  EXPECT_EQ(FileSize(ann.Path(LeagueRecordsFileName)), int64_t(8000000) * 66);
  ResetLeagueClient();
  ann.Start(server.Address());
  ASSERT_EQ(LeagueRecCount, 1);
  EXPECT_EQ(LeagueRecs[0].Name(), "Far Away");
  EXPECT_LT(LeagueRecs.capacity(), 100000u);
}

// A visit ending from outside mid-exchange (on Windows the console closed, and the process is
// ended about 5 s later) gives the exchange up at once, whatever time the server still has.
TEST_F(LeagueServerTest, AVisitEndingFromOutsideGivesTheExchangeUp) {
  TBbs ann("Ann's Attic");
  ann.Start(server.Address());
  ASSERT_TRUE(server.Mode("drip 50"));
  std::thread ending([] {
    std::this_thread::sleep_for(milliseconds(300));
    NoteEndSignal();
  });
  const auto start = steady_clock::now();
  EXPECT_FALSE(SyncWithLeague(false));
  const auto spent = steady_clock::now() - start;
  ending.join();
  ClearEndSignal();
  EXPECT_EQ(LastError, "no answer from 127.0.0.1");
  EXPECT_LE(spent, milliseconds(1500));
}

// The real connect time-out: a server whose queue is full never takes the connection.
TEST(LeagueConnectTest, FullServerQueueIsGivenUpAfterThreeSeconds) {
  ResetLeagueClient();
  TTempDir dir;
  HomeDir = dir.Dir();
  InterBBS = true;
  BBSName = "Ann's Attic";
  TLoopbackListener listener(0);
  ASSERT_TRUE(listener.Ok());
  LeagueServer = "127.0.0.1:" + std::to_string(listener.Port());
  std::vector<TSocket> queued;
  for (int i = 0; i < 32; ++i) {
    std::string error;
    const TSocket s = SocketConnect("127.0.0.1", listener.Port(), 300, error);
    if (s == NoSocket) break;
    queued.push_back(s);
  }
  const auto start = steady_clock::now();
  EXPECT_FALSE(SyncWithLeague(true));
  const auto spent = steady_clock::now() - start;
  EXPECT_EQ(LastError, "cannot reach 127.0.0.1");
  EXPECT_GE(spent, milliseconds(2900));
  EXPECT_LE(spent, milliseconds(3000 + 1500));
  for (TSocket s : queued) SocketClose(s);
  ResetLeagueClient();
}

}  // namespace
}  // namespace vexil
