#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/fakeclock.h"
#include "support/filetimes.h"
#include "support/permissions.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

// A directory's names, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  ListDir(dir, names);
  std::sort(names.begin(), names.end());
  return names;
}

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

// A bounded read takes a file up to its bound whole, and of a larger one no more than tells it is
// larger: a file of gigabytes costs no time and no memory.
TEST(Files, ABoundedReadStopsPastItsBound) {
  TTempDir dir;
  const std::string path = dir.Path("text");
  std::string data = "old";
  EXPECT_EQ(ReadFileUpTo(path, 10, data), roUnopened);
  EXPECT_EQ(LastOpenFailure(), ofMissing);
  ASSERT_TRUE(ReplaceFile(path, "0123456789"));
  EXPECT_EQ(ReadFileUpTo(path, 10, data), roRead);
  EXPECT_EQ(data, "0123456789");
  EXPECT_EQ(ReadFileUpTo(path, 9, data), roTooLarge);
  EXPECT_EQ(data, "");
  EXPECT_EQ(FileErrorText(), "larger than 9 bytes");
  EXPECT_FALSE(NoRoomLeft());
  {
    TFile file;
    ASSERT_TRUE(file.Open(path, omReadWrite));
    if (!file.Truncate(int64_t(64) << 30)) GTEST_SKIP() << "no sparse file can be made here";
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadFileUpTo(path, 4096, data), roTooLarge);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ReadFileUpTo(dir.Dir().substr(0, dir.Dir().size() - 1), 4096, data), roUnopened);
  EXPECT_EQ(LastOpenFailure(), ofNotAFile);
}

// An entry's stamp stays while the entry does (a rename included) and differs for a new entry of
// the same name; its time is the modification time, as set.
TEST(Files, StampsTellEntriesApart) {
  TTempDir dir;
  const std::string path = dir.Path("lock");
  TEntryStamp first, again, moved, later;
  EXPECT_FALSE(StampOf(path, first));
  ASSERT_TRUE(MakeDir(path));
  ASSERT_TRUE(SetModifiedUtcMs(path, 1700000000000));
  ASSERT_TRUE(StampOf(path, first));
  EXPECT_EQ(first.modifiedUtcMs, 1700000000000);
  ASSERT_TRUE(StampOf(path, again));
  EXPECT_EQ(again.id, first.id);
  ASSERT_TRUE(MoveNoReplace(path, dir.Path("aside")));
  ASSERT_TRUE(StampOf(dir.Path("aside"), moved));
  EXPECT_EQ(moved.id, first.id);
  ASSERT_TRUE(MakeDir(path));
  ASSERT_TRUE(SetModifiedUtcMs(path, 1700000000000));
  ASSERT_TRUE(StampOf(path, later));
  // A failed move says why.
  EXPECT_FALSE(MoveNoReplace(path, dir.Path("aside")));
  EXPECT_FALSE(FileErrorText().empty());
  if (!CreationTimesKept(dir.Dir()))
    GTEST_SKIP() << "no creation time is kept here: entries of one modification time look alike";
  EXPECT_NE(later.id, first.id);
}

// Where a file has holes, and where its data ends; a file marked sparse keeps its records.
TEST(Files, HolesAndData) {
  TTempDir dir;
  TFile file;
  ASSERT_TRUE(file.Open(dir.Path("slots"), omCreate));
  file.MakeSparse();
  ASSERT_TRUE(file.WriteAt(0, "head", 4));
  const int64_t far = int64_t(1) << 30;
  ASSERT_TRUE(file.WriteAt(far, "tail", 4));
  EXPECT_EQ(file.Size(), far + 4);
  char buffer[4] = {};
  EXPECT_EQ(file.ReadAt(far, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "tail");
  const int64_t hole = file.HoleFrom(0);
  EXPECT_GE(hole, 4);
  EXPECT_LE(hole, far + 4);
  if (hole == far + 4) GTEST_SKIP() << "no holes are told here";
  const int64_t data = file.DataFrom(hole);
  EXPECT_GT(data, hole);
  EXPECT_LE(data, far);
  EXPECT_EQ(file.HoleFrom(data), far + 4);
  EXPECT_EQ(file.HoleFrom(far + 4), far + 4);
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
  EXPECT_EQ(Names(dir.Dir()), std::vector<std::string>{"vexil.ini"});
  bool readOnlyTested = true;
#ifndef _WIN32
  // A directory that takes no new file: the replace fails, the old file stays.
  {
    TPermissionsHold hold;
    readOnlyTested = hold.Ok();
    chmod(dir.Dir().c_str(), 0500);
    if (readOnlyTested) {
      EXPECT_FALSE(ReplaceFile(path, "three\n"));
      EXPECT_FALSE(FileErrorText().empty());
    }
    chmod(dir.Dir().c_str(), 0700);
  }
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, "two\n");
#endif
  // A directory where the file should be: the replace fails, says why, and leaves nothing behind.
  const std::string inTheWay = dir.Path("dir.ini");
  ASSERT_TRUE(MakeDir(inTheWay));
  EXPECT_FALSE(ReplaceFile(inTheWay, "four\n"));
  EXPECT_FALSE(FileErrorText().empty());
  EXPECT_EQ(Names(dir.Dir()), (std::vector<std::string>{"dir.ini", "vexil.ini"}));
  EXPECT_EQ(Names(inTheWay), std::vector<std::string>{});
  if (!readOnlyTested) GTEST_SKIP() << "root passes over a read-only directory here";
}

// Our 32-bit Windows test runs go through two emulators, under which a wine program with several
// threads does not survive; its file code is the 64-bit Windows build's, which runs the test.
#if !(defined(_WIN32) && !defined(_WIN64))
TEST(Files, WritersReplacingOneFileAtOnceEachWriteTheirWholeFile) {
  TTempDir dir;
  const std::string path = dir.Path("vexil.ini");
  constexpr int writers = 8;
  constexpr int rounds = 40;
  // Large and different enough that a file mixed from two writers, or cut short, shows.
  auto content = [](int writer, int round) {
    return std::string(size_t(4000 + 97 * round), char('a' + writer)) + std::to_string(round);
  };
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&, w] {
      for (int r = 0; r < rounds; ++r)
        if (!ReplaceFile(path, content(w, r))) ++failed;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  std::string data;
  ASSERT_TRUE(ReadWholeFile(path, data));
  ASSERT_FALSE(data.empty());
  const int w = data[0] - 'a';
  ASSERT_GE(w, 0);
  ASSERT_LT(w, writers);
  bool whole = false;
  for (int r = 0; r < rounds; ++r) whole = whole || data == content(w, r);
  EXPECT_TRUE(whole);
  EXPECT_EQ(Names(dir.Dir()), std::vector<std::string>{"vexil.ini"});
}
#endif

#ifndef _WIN32
TEST(Files, ReplacingALinkWritesTheFileItNames) {
  TTempDir dir;
  namespace fs = std::filesystem;
  ASSERT_TRUE(MakeDir(dir.Path("real")));
  const std::string real = dir.Path("real/vexil.ini");
  ASSERT_TRUE(ReplaceFile(real, "old\n"));
  chmod(real.c_str(), 0640);
  // A relative link, and an absolute link to that link.
  fs::create_symlink("real/vexil.ini", dir.Path("near.ini"));
  fs::create_symlink(dir.Path("near.ini"), dir.Path("far.ini"));
  ASSERT_TRUE(ReplaceFile(dir.Path("far.ini"), "new\n"));
  std::string data;
  ASSERT_TRUE(ReadWholeFile(real, data));
  EXPECT_EQ(data, "new\n");
  EXPECT_EQ(EntryKind(dir.Path("far.ini")), pkOther);
  EXPECT_EQ(EntryKind(dir.Path("near.ini")), pkOther);
  EXPECT_EQ(fs::read_symlink(dir.Path("near.ini")), fs::path("real/vexil.ini"));
  struct stat st {};
  stat(real.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(dir.Dir()), (std::vector<std::string>{"far.ini", "near.ini", "real"}));
  EXPECT_EQ(Names(dir.Path("real")), std::vector<std::string>{"vexil.ini"});
  // A link to a file not made yet: made where the link points.
  fs::create_symlink("real/later.ini", dir.Path("later.ini"));
  EXPECT_FALSE(PathExists(dir.Path("later.ini")));
  ASSERT_TRUE(ReplaceFile(dir.Path("later.ini"), "x"));
  EXPECT_TRUE(FileExists(dir.Path("real/later.ini")));
  EXPECT_EQ(EntryKind(dir.Path("later.ini")), pkOther);
  // Pointing into a directory that does not exist: nothing can be made, and the link stays.
  fs::create_symlink("missing/vexil.ini", dir.Path("lost.ini"));
  EXPECT_FALSE(ReplaceFile(dir.Path("lost.ini"), "x"));
  EXPECT_EQ(EntryKind(dir.Path("lost.ini")), pkOther);
}
#endif

TEST(Files, MoveNoReplaceTakesOnlyAFreeName) {
  TTempDir dir;
  ASSERT_TRUE(ReplaceFile(dir.Path("a"), "A"));
  ASSERT_TRUE(ReplaceFile(dir.Path("b"), "B"));
  EXPECT_FALSE(MoveNoReplace(dir.Path("a"), dir.Path("b")));
  std::string data;
  ASSERT_TRUE(ReadWholeFile(dir.Path("b"), data));
  EXPECT_EQ(data, "B");
  EXPECT_TRUE(MoveNoReplace(dir.Path("a"), dir.Path("c")));
  EXPECT_EQ(Names(dir.Dir()), (std::vector<std::string>{"b", "c"}));
  // Directories too, an empty one in the way included (a plain rename would replace it).
  ASSERT_TRUE(MakeDir(dir.Path("d")));
  ASSERT_TRUE(ReplaceFile(dir.Path("d") + PathSeparator() + "in", "x"));
  ASSERT_TRUE(MakeDir(dir.Path("e")));
  EXPECT_FALSE(MoveNoReplace(dir.Path("d"), dir.Path("e")));
  EXPECT_FALSE(MoveNoReplace(dir.Path("d"), dir.Path("b")));
  EXPECT_TRUE(MoveNoReplace(dir.Path("d"), dir.Path("f")));
  EXPECT_EQ(Names(dir.Path("f")), std::vector<std::string>{"in"});
  EXPECT_FALSE(MoveNoReplace(dir.Path("gone"), dir.Path("g")));
}

TEST(Files, EntryKindsAndRemovingTrees) {
  TTempDir dir;
  const char sep = PathSeparator();
  const std::string top = dir.Path("top");
  EXPECT_EQ(EntryKind(top), pkNone);
  EXPECT_TRUE(RemoveTree(top));  // nothing there is nothing left
  ASSERT_TRUE(MakeDir(top));
  ASSERT_TRUE(MakeDir(top + sep + "sub"));
  ASSERT_TRUE(MakeDir(top + sep + "sub" + sep + "deeper"));
  ASSERT_TRUE(ReplaceFile(top + sep + "one", "1"));
  ASSERT_TRUE(ReplaceFile(top + sep + "sub" + sep + "deeper" + sep + "two", "2"));
  EXPECT_EQ(EntryKind(top), pkDir);
  EXPECT_EQ(EntryKind(top + sep + "one"), pkFile);
  EXPECT_TRUE(PathExists(top + sep + "one"));
  EXPECT_EQ(Names(top), (std::vector<std::string>{"one", "sub"}));
  std::vector<std::string> names{"stale"};
  EXPECT_FALSE(ListDir(dir.Path("none"), names));
#ifndef _WIN32
  // A link inside is removed, never followed.
  const std::string outside = dir.Path("outside");
  ASSERT_TRUE(MakeDir(outside));
  ASSERT_TRUE(ReplaceFile(outside + "/keep", "k"));
  std::filesystem::create_directory_symlink(outside, top + "/link");
  EXPECT_EQ(EntryKind(top + "/link"), pkOther);
#endif
  EXPECT_TRUE(RemoveTree(top));
  EXPECT_EQ(EntryKind(top), pkNone);
#ifndef _WIN32
  EXPECT_EQ(Names(outside), std::vector<std::string>{"keep"});
#endif
  // A single file.
  ASSERT_TRUE(ReplaceFile(dir.Path("file"), "f"));
  EXPECT_TRUE(RemoveTree(dir.Path("file")));
  EXPECT_FALSE(PathExists(dir.Path("file")));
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

// Why an open failed decides whether trying again can help.
TEST(Files, OpenFailuresSayWhetherTheyPass) {
  TTempDir dir;
  ASSERT_TRUE(ReplaceFile(dir.Path("vexil.dat"), "data"));
  ASSERT_TRUE(MakeDir(dir.Path("sub")));
  TFile file;
  EXPECT_FALSE(file.Open(dir.Path("none"), omReadWrite));
  EXPECT_EQ(LastOpenFailure(), ofMissing);
  for (const TOpenMode mode : {omRead, omReadWrite, omCreate}) {
    EXPECT_FALSE(file.Open(dir.Path("sub"), mode)) << mode;
    EXPECT_EQ(LastOpenFailure(), ofNotAFile) << mode;
  }
  EXPECT_TRUE(file.Open(dir.Path("vexil.dat"), omReadWrite));
  EXPECT_EQ(LastOpenFailure(), ofNone);
  file.Close();
#ifndef _WIN32
  ASSERT_TRUE(RemoveDir(dir.Path("sub")));
  TReadOnlyScope readOnly(dir.Dir());
  if (!readOnly.Ok()) GTEST_SKIP() << "writing cannot be taken away here";
  EXPECT_FALSE(file.Open(dir.Path("vexil.dat"), omReadWrite));
  EXPECT_EQ(LastOpenFailure(), ofRefused);
  EXPECT_FALSE(file.Open(dir.Path("new.dat"), omCreate));
  EXPECT_EQ(LastOpenFailure(), ofRefused);
  EXPECT_TRUE(file.Open(dir.Path("vexil.dat"), omRead));
#endif
}

#ifndef _WIN32
// A pipe put where a data file belongs: nothing may wait on it, or the door (holding the data
// lock, deaf to a hang-up) would wait until something wrote into it.
TEST(Files, APipeIsRefusedWithoutWaiting) {
  TTempDir dir;
  const std::string path = dir.Path("vexil.ini");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  auto opens = std::async(std::launch::async, [&] {
    std::vector<TOpenFailure> failures;
    for (const TOpenMode mode : {omRead, omReadWrite, omCreate}) {
      TFile file;
      failures.push_back(file.Open(path, mode) ? ofNone : LastOpenFailure());
    }
    std::string data;
    const bool read = ReadWholeFile(path, data);
    return std::make_pair(failures, read ? std::string("read") : FileErrorText());
  });
  if (opens.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Lets a blocked open go so that the test can end.
    const int release = open(path.c_str(), O_RDWR | O_NONBLOCK);
    opens.wait();
    if (release >= 0) close(release);
    FAIL() << "an open waited on the pipe";
  }
  const auto [failures, readText] = opens.get();
  EXPECT_EQ(failures, (std::vector<TOpenFailure>{ofNotAFile, ofNotAFile, ofNotAFile}));
  EXPECT_EQ(readText, "not a regular file");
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

TEST(Process, LivenessByIdAndStart) {
  EXPECT_FALSE(HostName().empty());
  const uint32_t self = ProcessId();
  const std::string stamp = ProcessStartStamp(self);
  EXPECT_FALSE(stamp.empty());
  EXPECT_EQ(ProcessStartStamp(self), stamp);
  EXPECT_FALSE(ProcessGone(self, stamp));
  EXPECT_FALSE(ProcessGone(self, ""));
  // Our id with another start: the process that had it is gone.
  EXPECT_TRUE(ProcessGone(self, stamp + "0"));
  // Ids no process has.
  EXPECT_TRUE(ProcessGone(0x7FFFFFF0u, ""));
  EXPECT_TRUE(ProcessGone(0x7FFFFFF0u, stamp));
  EXPECT_TRUE(ProcessStartStamp(0x7FFFFFF0u).empty());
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

// Making pages present ahead of the writes changes nothing they hold: not the range, not the other
// data on its first and last page, whatever the range's alignment.
TEST(Process, PrefaultingKeepsWhatMemoryHolds) {
  std::vector<unsigned char> memory(5 * 4096 + 123);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<unsigned char>(i * 7 + 1);
  const std::vector<unsigned char> before = memory;
  for (const size_t from : {size_t(0), size_t(1), size_t(4095), size_t(5000)})
    for (const size_t bytes : {size_t(0), size_t(1), size_t(4096), memory.size() - from})
      PrefaultForWriting(memory.data() + from, bytes);
  EXPECT_EQ(memory, before);
}

// Pages given back read as the zeros they held; the bytes around them are left alone.
TEST(Process, ZeroedPagesGivenBackStayZero) {
  std::vector<unsigned char> memory(64 * 4096 + 123, 0xAB);
  std::fill(memory.begin() + 100, memory.end() - 100, 0);
  ReleaseZeroedPages(memory.data() + 100, memory.size() - 200);
  EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + 100, [](auto b) { return b == 0xAB; }));
  EXPECT_TRUE(std::all_of(memory.end() - 100, memory.end(), [](auto b) { return b == 0xAB; }));
  EXPECT_TRUE(std::all_of(memory.begin() + 100, memory.end() - 100, [](auto b) { return b == 0; }));
}

}  // namespace
}  // namespace vexil
