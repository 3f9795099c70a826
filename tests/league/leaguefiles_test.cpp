/*
 * Tests the league client's files on disk: a Key=Value state file, a tab-separated BBS table and a
 * raw file of fixed-size league records. Each test works in LeagueFilesTest's own data directory.
 * It writes files with Write or WriteLeague, calls a loader or saver, and checks the globals that
 * call fills, such as League, Cursor, LeagueBBSNames and LeagueRecs. The score loader keeps a
 * signature of its files in LeagueCacheSig and skips reading when the signature still matches, so
 * tests that rewrite a file between loads clear it first.
 */
#include "league/leaguefiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "league/league_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"
#include "support/sparsemark.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

// Builds one record for BBS bbs with outcome 1; the date and score defaults let most tests give
// only a BBS and a name.
TLgRec LgRec(uint16_t bbs, std::string_view name, int32_t date = 20260305, int32_t score = 500) {
  TLgRec rec{};
  rec.SetLgBBS(bbs);
  rec.LgPlay = PlayRec({.name = name, .date = date, .score = score, .outcome = 1});
  return rec;
}

// Lays the records out byte for byte as the record file holds them, so a test can write a file or
// cut one to any size; the guard skips memcpy for an empty vector, whose data() may be null.
std::string Bytes(const std::vector<TLgRec>& recs) {
  std::string bytes(recs.size() * sizeof(TLgRec), '\0');
  if (!recs.empty()) std::memcpy(bytes.data(), recs.data(), bytes.size());
  return bytes;
}

// A BBS joined to league 7 as BBS 1, in a data directory of its own.
class LeagueFilesTest : public ConfiguredBbsTest {
protected:
  // LeagueID 7 matches the "League=7" that WriteLeague puts in the state file, and LeagueBBS 1
  // makes BBS 1 this BBS, whose own records the loader drops.
  void SetUp() override {
    ConfiguredBbsTest::SetUp();
    LeagueID = 7;
    LeagueBBS = 1;
  }

  void Write(const char* name, const std::string& bytes) {
    ASSERT_TRUE(ReplaceFile(dir.Path(name), bytes));
  }

  void WriteLeague(const std::string& table, const std::vector<TLgRec>& recs) {
    Write(LeagueStateFileName, "League=7\n");
    Write(LeagueBbsFileName, table);
    Write(LeagueRecordsFileName, Bytes(recs));
  }

  // Only the first LeagueRecCount entries count as loaded.
  std::vector<std::string> LoadedNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < LeagueRecCount; ++i)
      names.emplace_back(LeagueRecs[size_t(i)].Name());
    return names;
  }
};

// Each field is first set to a nonzero value, so the checks show that a load without a file resets
// them rather than leaving them.
TEST_F(LeagueFilesTest, StateWithoutFileIsEmpty) {
  League = 3;
  Cursor = 4;
  LastOK = 5;
  LastTry = 6;
  LastError = "old";
  LoadLeagueState();
  EXPECT_EQ(League, 0u);
  EXPECT_EQ(Cursor, 0);
  EXPECT_EQ(LastOK, 0);
  EXPECT_EQ(LastTry, 0);
  EXPECT_EQ(LastError, "");
  EXPECT_EQ(ReadLgsLeague(), 0u);
}

TEST_F(LeagueFilesTest, StateRoundTripKeepsTheUnsignedLeague) {
  League = 4000000000u;
  Cursor = -5;
  LastOK = 1234567890123;
  LastTry = 1234567890999;
  LastError = "cannot reach league.example";
  // The file holds one Key=Value line per field, each ended by the platform's LineBreak; a League
  // above 2147483647 must come back unsigned.
  SaveLeagueState();
  const std::string end = LineBreak();
  EXPECT_EQ(FileBytes(dir.Path(LeagueStateFileName)),
            "League=4000000000" + end + "Cursor=-5" + end + "LastOK=1234567890123" + end +
                "LastTry=1234567890999" + end + "LastError=cannot reach league.example" + end);
  League = 0;
  LoadLeagueState();
  EXPECT_EQ(League, 4000000000u);
  EXPECT_EQ(Cursor, -5);
  EXPECT_EQ(LastOK, 1234567890123);
  EXPECT_EQ(LastTry, 1234567890999);
  EXPECT_EQ(LastError, "cannot reach league.example");
  EXPECT_EQ(ReadLgsLeague(), 4000000000u);
  // Written whole and in place: no lock and no half-written copy left beside it.
  std::vector<std::string> left;
  // Any other file here, such as a temporary copy or a lock, would fail the comparison below.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Dir()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{LeagueStateFileName});
}

// A damaged vexil.lgs: times no date can be made of, and whose distance to now would overflow,
// are clamped when read.
TEST_F(LeagueFilesTest, DamagedTimesAreClampedWhenRead) {
  // Farthest is 100000000 days of 86400 seconds, 8640000000000; a stored time beyond it in either
  // direction reads as plus or minus that value, the bound itself stays, and 3984163200 lies
  // inside and is read unchanged.
  constexpr int64_t Farthest = int64_t(100000000) * 86400;
  const struct {
    const char* value;
    int64_t read;
  } cases[] = {{"-185542587187200", -Farthest},
               {"-9223372036854775808", -Farthest},
               {"9223372036854775807", Farthest},
               {"8640000000000", Farthest},
               {"3984163200", 3984163200}};
  for (const auto& c : cases) {
    Write(LeagueStateFileName,
          std::string("LastOK=") + c.value + "\nLastTry=" + c.value + "\nCursor=" + c.value);
    LoadLeagueState();
    EXPECT_EQ(LastOK, c.read) << c.value;
    EXPECT_EQ(LastTry, c.read) << c.value;
    // Cursor is not clamped: each case reads back as the number written.
    EXPECT_EQ(Cursor, std::stoll(c.value)) << "the server's position is its own business";
  }
}

TEST_F(LeagueFilesTest, HandEditedStateIsReadButItsLeagueLineOnlyWhenExact) {
  // Keys of any case with blanks around them, CR LF, lone CR and LF line ends, a line without '='
  // and an unknown key that is skipped, a trimmed value that keeps its inner '=', and a later
  // LastOK that overrides the earlier one.
  Write(LeagueStateFileName,
        "  league = 12 \r\nCURSOR=abc\rLastOK=77\nno equals sign\nlasttry = 88\n"
        "Other=1\nLastError=  the server says: hi = there  \nLastOK=78");
  LoadLeagueState();
  EXPECT_EQ(League, 12u);
  EXPECT_EQ(Cursor, 0) << "not a number";
  EXPECT_EQ(LastOK, 78) << "a later line wins";
  EXPECT_EQ(LastTry, 88);
  EXPECT_EQ(LastError, "the server says: hi = there");
  // ReadLgsLeague is stricter than LoadLeagueState: the key must start its line and meet '='
  // directly.
  EXPECT_EQ(ReadLgsLeague(), 0u) << "blanks before the key";

  // ReadLgsLeague takes the last matching line, trims the value and keeps its low 32 bits:
  // 4294967297 is 2^32 + 1 and reads as 1, and -1 reads as 4294967295; at most 20 characters are
  // read, so 19 zeros and a 1 give 1.
  const struct {
    const char* text;
    uint32_t league;
  } cases[] = {
      {"league=5\n", 5},
      {"LEAGUE=7\r\nLeague=9\r\n", 9},
      {"League= 42 \n", 42},
      {"League=4294967297\n", 1},
      {"League=-1\n", 4294967295u},
      {"League =5\n", 0},
      {"League=abc\n", 0},
      {"League=123456789012345678901\n", 0},  // 20 characters read, too big for a number
      {"League=000000000000000000012\n", 1},  // 19 zeros, then the 20th character is read
  };
  for (const auto& c : cases) {
    Write(LeagueStateFileName, c.text);
    EXPECT_EQ(ReadLgsLeague(), c.league) << c.text;
  }
}

TEST_F(LeagueFilesTest, LeagueClockRoundsHalvesToTheEvenSecond) {
  const int64_t day = 46000;
  // The fake clock starts on a whole day, so base is a multiple of 86400 and therefore even.
  TFakeClock clock(day * MsPerDay);
  TScopedClock scoped(clock);
  const int64_t base = day * 86400;  // an even second
  const struct {
    int64_t ms;
    int64_t seconds;
  } cases[] = {{0, 0}, {499, 0}, {500, 0}, {501, 1}, {1500, 2}, {2500, 2}, {2501, 3}, {999, 1}};
  // NowSeconds rounds to the nearest second and sends exact halves to the even one: 500 ms gives
  // 0, 1500 gives 2 and 2500 gives 2, while 501 and 2501 round up.
  for (const auto& c : cases) {
    clock.Set(day * MsPerDay + c.ms);
    EXPECT_EQ(NowSeconds(), base + c.seconds) << c.ms;
  }
  // Whole days form the integer part and the time of day the fraction: 43200 seconds is half a
  // day.
  EXPECT_DOUBLE_EQ(SecondsToDateTime(base + 43200), double(day) + 0.5);
}

TEST_F(LeagueFilesTest, BbsTableLimitsAndCleaning) {
  // Even without a file the table holds entry 0, so lookups at index 0 stay in range.
  LoadLeagueBbsTable();
  EXPECT_EQ(LeagueBBSNames, std::vector<std::string>{""}) << "no file: entry 0 only";
  // Rows are number, flags and name, split by TAB. BBS 65001 is rejected while 300 is taken, so
  // the table grows to 301 entries, with blanks for unlisted numbers. Row 0's name is ignored, the
  // row that is not a number is skipped, a repeated number keeps the later row, and names are
  // trimmed and cleaned.
  Write(LeagueBbsFileName,
        "0\t0\tZero\r\n65001\t0\tToo High\r\n300\t0\tFar Away\r\n2\t1\tHidden Place\r\n"
        "3\t2\t  Tab\tcut\r\n4\t0\t\x01Long \x02 name that goes on well past thirty\r\n"
        "5\t0\tFirst\n5\t0\tSecond\nx\t0\tNot a number\n 6 \t \t Six \n");
  LoadLeagueBbsTable();
  ASSERT_EQ(LeagueBBSNames.size(), 301u);
  ASSERT_EQ(LeagueBBSHidden.size(), 301u);
  EXPECT_EQ(LeagueBBSNames[0], "");
  EXPECT_EQ(LeagueBBSNames[1], "");
  EXPECT_EQ(LeagueBBSNames[2], "Hidden Place");
  EXPECT_TRUE(LeagueBBSHidden[2]);
  EXPECT_EQ(LeagueBBSNames[3], "Tab") << "field 3 ends at the next TAB";
  EXPECT_FALSE(LeagueBBSHidden[3]) << "only bit 0 hides";
  // Bytes 1 and 2 become blanks, the run of blanks collapses to one, the leading blank goes and
  // the name is cut to 30 characters.
  EXPECT_EQ(LeagueBBSNames[4], "Long name that goes on well pa");
  EXPECT_EQ(LeagueBBSNames[5], "Second");
  EXPECT_EQ(LeagueBBSNames[6], "Six");
  EXPECT_EQ(LeagueBBSNames[299], "");
  EXPECT_EQ(LeagueBBSNames[300], "Far Away");
}

TEST_F(LeagueFilesTest, LoaderTakesOnlyOtherListedVisibleBbsesScores) {
  TLgRec unmarked = LgRec(2, "No Mark");
  unmarked.LgPlay.Mark = 0;
  // Only records from BBS 2 that have a name and the in-use mark survive: BBS 1 is this BBS, 3 is
  // hidden, 4 and 400 are not listed, 0 and the all-zero record name no BBS, and BBS 5 is listed
  // without a name; file order is kept.
  WriteLeague("1\t0\tUs\n2\t0\tTwo\n3\t1\tHidden\n5\t0\t\n",
              {LgRec(2, "Alice"), LgRec(1, "Our Own"), LgRec(3, "In Hiding"),
               LgRec(4, "Unlisted"), LgRec(2, ""), unmarked, LgRec(0, "Nobody"),
               LgRec(5, "Nameless BBS"), LgRec(400, "Beyond"), TLgRec{}, LgRec(2, "Bob", 20260306)});
  LoadLeagueScores();
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Alice", "Bob"}));
  EXPECT_EQ(LeagueRecBBS, (std::vector<uint16_t>{2, 2}));
  EXPECT_EQ(LeagueRecs[1].BoardDate(), 20260306);
  EXPECT_EQ(LeagueBBSNames[2], "Two");
}

TEST_F(LeagueFilesTest, TornRecordFileIsReadToItsLastWholeRecord) {
  // Two records cut to each size below: 65 bytes loads none and 132 loads both, so a record takes
  // 66 bytes here and a partial one is dropped.
  const std::string two = Bytes({LgRec(2, "Alice"), LgRec(2, "Bob")});
  WriteLeague("2\t0\tTwo\n", {});
  const struct {
    size_t size;
    size_t loaded;
  } cases[] = {{0, 0}, {65, 0}, {100, 1}, {132, 2}};
  for (const auto& c : cases) {
    Write(LeagueRecordsFileName, two.substr(0, c.size));
    LeagueCacheSig.clear();
    LoadLeagueScores();
    EXPECT_EQ(size_t(LeagueRecCount), c.loaded) << c.size << " bytes";
  }
}

TEST_F(LeagueFilesTest, UnchangedFilesAreReadOnceAndGiveWhatAFreshLoadGives) {
  WriteLeague("2\t0\tTwo\n", {LgRec(2, "Alice"), LgRec(2, "Bob")});
  EXPECT_TRUE(OnLoadLeagueRecs());  // installed by the module's start; the records replaced
  ASSERT_EQ(LoadedNames(), (std::vector<std::string>{"Alice", "Bob"}));

  // Same size and the same time stamp: a load that read the file would see Carol.
  const std::string path = dir.Path(LeagueRecordsFileName);
  // Putting back the old time stamp on a file of the same size leaves nothing for the signature to
  // notice, so a load that skips reading still holds Alice.
  const auto stamp = std::filesystem::last_write_time(path);
  Write(LeagueRecordsFileName, Bytes({LgRec(2, "Carol"), LgRec(2, "Bob")}));
  std::filesystem::last_write_time(path, stamp);
  LoadScores();
  EXPECT_FALSE(OnLoadLeagueRecs()) << "kept";
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Alice", "Bob"})) << "not read again";

  // What was kept equals a fresh load of the unchanged files.
  Write(LeagueRecordsFileName, Bytes({LgRec(2, "Alice"), LgRec(2, "Bob")}));
  std::filesystem::last_write_time(path, stamp);
  // A copy of the kept records is taken before the reload; memcmp then compares every byte,
  // padding included, with a fresh load.
  const std::vector<TPlayRec> kept = LeagueRecs;
  LeagueCacheSig.clear();
  EXPECT_TRUE(LoadLeagueScores());
  ASSERT_EQ(LeagueRecs.size(), kept.size());
  EXPECT_EQ(std::memcmp(LeagueRecs.data(), kept.data(), kept.size() * sizeof(TPlayRec)), 0);

  // A rewrite shows, and so does a change of the league in force.
  Write(LeagueRecordsFileName, Bytes({LgRec(2, "Alice"), LgRec(2, "Bob"), LgRec(2, "Dan")}));
  // A third record changes the size, so this load reads the file again.
  LoadScores();
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Alice", "Bob", "Dan"}));
  // Every record in the file now comes from this BBS, so none load.
  LeagueBBS = 2;
  LoadLeagueScores();
  EXPECT_EQ(LeagueRecCount, 0) << "BBS 2 is now this BBS";
}

TEST_F(LeagueFilesTest, AnotherLeaguesFilesGiveTheTableButNoScores) {
  WriteLeague("2\t0\tTwo\n", {LgRec(2, "Alice")});
  // The state file now names league 8 while LeagueID is 7.
  Write(LeagueStateFileName, "League=8\n");
  LoadLeagueScores();
  EXPECT_EQ(LeagueRecCount, 0);
  EXPECT_TRUE(LeagueRecs.empty());
  // The table is still read: its highest number, 2, gives 3 entries.
  ASSERT_EQ(LeagueBBSNames.size(), 3u);
  EXPECT_EQ(LeagueBBSNames[2], "Two");
}

TEST_F(LeagueFilesTest, ResetDeletesBothLeagueFiles) {
  WriteLeague("2\t0\tTwo\n", {LgRec(2, "Alice")});
  LoadLeagueScores();
  Cursor = 99;
  ResetLeagueFiles();
  EXPECT_FALSE(FileExists(dir.Path(LeagueRecordsFileName)));
  EXPECT_FALSE(FileExists(dir.Path(LeagueBbsFileName)));
  EXPECT_TRUE(FileExists(dir.Path(LeagueStateFileName))) << "the state is the caller's to save";
  EXPECT_EQ(Cursor, 0);
  EXPECT_EQ(LeagueCacheSig, "");

  TFile records;
  // With the record file deleted, OpenLeagueRecords creates an empty one.
  ASSERT_TRUE(OpenLeagueRecords(records));
  EXPECT_EQ(records.Size(), 0);
  const TLgRec rec = LgRec(2, "Eve");
  // Writing at slot 5 of an empty file extends it to 6 records, and the reopen must keep that
  // size.
  ASSERT_TRUE(records.WriteAt(5 * LgRecSize, &rec, LgRecSize));
  records.Close();
  ASSERT_TRUE(OpenLeagueRecords(records)) << "an existing file is opened as it is";
  EXPECT_EQ(records.Size(), 6 * LgRecSize);
}

#ifdef _WIN32
// (Linux file systems keep holes in every file by themselves: there is no mark to set.)
// Slots far apart take no room for the ones between: vexil.lgr is marked sparse.
TEST_F(LeagueFilesTest, TheRecordFileIsMarkedSparse) {
  // Skips where the file system under dir cannot report a sparse mark.
  if (!SparseMarksShown(dir.Dir())) GTEST_SKIP() << "no sparse mark to look at here";
  TFile file;
  ASSERT_TRUE(OpenLeagueRecords(file));
  file.Close();
  EXPECT_TRUE(MarkedSparse(dir.Path("vexil.lgr")));
}
#endif

}  // namespace
}  // namespace vexil
