#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

TEST(Clock, FakeClockMovesOnlyWhenTold) {
  TFakeClock fake;
  TScopedClock scoped(fake);
  fake.SetLocal(2026, 1, 6, 12, 30, 15, 250);
  EXPECT_EQ(NowMs() / MsPerDay, 46028);
  EXPECT_EQ(NowMs(), NowMs());
  SleepMs(100);
  EXPECT_EQ(NowMs() % 1000, 350);
  EXPECT_EQ(fake.Slept(), 100);
  EXPECT_DOUBLE_EQ(NowDateTime(), double(NowMs()) / double(MsPerDay));
}

// The door compares and subtracts date-times it stored with ones it has just read (idle time,
// time left, key times). A build that keeps doubles in wider registers (the x87 unit) would find
// a date-time unequal to its own stored copy.
TEST(Clock, DateTimeEqualsItsStoredCopy) {
  TFakeClock fake;
  TScopedClock scoped(fake);
  for (const int64_t ms : {int64_t(46370) * MsPerDay + 43205000, int64_t(46028) * MsPerDay + 1,
                           int64_t(73050) * MsPerDay + MsPerDay - 1}) {
    fake.Set(ms);
    volatile double stored = NowDateTime();
    const double fresh = NowDateTime();
    EXPECT_TRUE(fresh == stored) << ms;
    EXPECT_TRUE(fresh - stored == 0.0) << ms;
  }
}

TEST(Clock, RealClockIsNearTheCalendar) {
  // 2026-01-01 .. 2100-01-01: a sanity check of the real clock's epoch and units.
  const int64_t day = NowMs() / MsPerDay;
  EXPECT_GT(day, 46000);
  EXPECT_LT(day, 73051);
}

TEST(Clock, CivilConversionRoundTrips) {
  int32_t y, m, d;
  for (int32_t n = -1000; n < 400000; n += 7) {
    DayNumberToCivil(n, y, m, d);
    ASSERT_EQ(CivilToDayNumber(y, m, d), n);
  }
  DayNumberToCivil(0, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
}

TEST(Files, RecordAccessAtOffsets) {
  TTempDir dir;
  const std::string path = dir.Path("rec.dat");
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(FileSize(path), -1);
  TFile f;
  EXPECT_FALSE(f.Open(path, omReadWrite));
  ASSERT_TRUE(f.Open(path, omCreate));
  ASSERT_TRUE(f.WriteAt(0, "abcdef", 6));
  ASSERT_TRUE(f.WriteAt(2, "XY", 2));
  char buf[16] = {};
  EXPECT_EQ(f.ReadAt(0, buf, 16), 6);
  EXPECT_EQ(std::string(buf, 6), "abXYef");
  EXPECT_EQ(f.ReadAt(6, buf, 4), 0);
  EXPECT_EQ(f.Size(), 6);
  EXPECT_TRUE(f.Truncate(4));
  EXPECT_EQ(f.Size(), 4);
  f.Close();
  EXPECT_EQ(FileSize(path), 4);
  TFile moved;
  ASSERT_TRUE(moved.Open(path, omRead));
  TFile other(std::move(moved));
  EXPECT_TRUE(other.IsOpen());
  EXPECT_FALSE(moved.IsOpen());
  EXPECT_FALSE(other.WriteAt(0, "z", 1));
}

TEST(Files, ReplaceKeepsTheOldFileUntilTheNewOneIsWhole) {
  TTempDir dir;
  const std::string path = dir.Path("vexil.ini");
  ASSERT_TRUE(ReplaceFile(path, "one\n"));
  std::string data;
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, "one\n");
  ASSERT_TRUE(ReplaceFile(path, "two\n"));
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, "two\n");
  EXPECT_FALSE(FileExists(path + ".new"));
  // A directory in the way of the temporary file: the replace fails, the old file stays.
  ASSERT_TRUE(MakeDir(path + ".new"));
  EXPECT_FALSE(ReplaceFile(path, "three\n"));
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, "two\n");
}

#ifndef _WIN32
TEST(Files, ReplaceGivesOwnerOnlyToNewPrivateFilesAndKeepsAnExistingMode) {
  TTempDir dir;
  auto modeOf = [](const std::string& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  const std::string secret = dir.Path("secret.ini");
  ASSERT_TRUE(ReplaceFile(secret, "LeagueKey=x\n", true));
  EXPECT_EQ(modeOf(secret), 0600u);
  ASSERT_TRUE(ReplaceFile(secret, "LeagueKey=y\n", true));
  EXPECT_EQ(modeOf(secret), 0600u);
  // A mode the sysop chose stays, whether wider or narrower.
  chmod(secret.c_str(), 0640);
  ASSERT_TRUE(ReplaceFile(secret, "LeagueKey=z\n", true));
  EXPECT_EQ(modeOf(secret), 0640u);
  const std::string plain = dir.Path("plain.txt");
  const mode_t mask = umask(022);
  ASSERT_TRUE(ReplaceFile(plain, "x"));
  umask(mask);
  EXPECT_EQ(modeOf(plain), 0644u);
}
#endif

TEST(Files, LockDirectoryIsExclusive) {
  TTempDir dir;
  const std::string lock = dir.Path("vexil.lck");
  EXPECT_TRUE(MakeDir(lock));
  EXPECT_FALSE(MakeDir(lock));
  EXPECT_TRUE(DirExists(lock));
  EXPECT_FALSE(FileExists(lock));
  EXPECT_TRUE(RemoveDir(lock));
  EXPECT_FALSE(RemoveDir(lock));
}

TEST(Files, ProgramDirCanBeRedirected) {
  const std::string saved = ProgramDir();
  EXPECT_FALSE(ProgramPath().empty());
  SetProgramDir("/some/where");
  EXPECT_EQ(ProgramDir(), std::string("/some/where") + PathSeparator());
  SetProgramDir(saved);
}

TEST(Process, ExitChainRunsInReverseOrderAndHaltCanBeCaught) {
  ClearExitProcs();
  std::string order;
  AddExitProc([&] { order += "a"; });
  AddExitProc([&] {
    order += "b";
    AddExitProc([&] { order += "c"; });
  });
  SetHaltThrows(true);
  try {
    Halt(3);
    FAIL() << "Halt returned";
  } catch (const TProgramEnded& end) {
    EXPECT_EQ(end.code, 3);
  }
  SetHaltThrows(false);
  EXPECT_EQ(order, "bca");
  RunExitProcs();
  EXPECT_EQ(order, "bca");
}

TEST(Process, ParamsEnvAndRandom) {
  SetParams({"vexil", "-N1", "/S5"});
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(2), "/S5");
  EXPECT_EQ(ParamStr(3), "");
  SetEnvOverride("BBSDEV_DRP", "x.drp");
  EXPECT_EQ(GetEnv("BBSDEV_DRP"), "x.drp");
  ClearEnvOverrides();
  EXPECT_NE(ProcessId(), 0u);
  for (int i = 0; i < 1000; ++i) {
    const int32_t r = RandomInt(7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
  }
  EXPECT_EQ(RandomInt(0), 0);
}

}  // namespace
}  // namespace vexil
