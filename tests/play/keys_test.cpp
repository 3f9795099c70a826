#include "play/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"
#include "play_fixture.h"
#include "support/helperrun.h"
#include "support/permissions.h"

namespace vexil {
namespace {

class Keys : public TPlayStateTest {
protected:
  std::string KeyFile() {
    std::string data;
    ReadWholeFile(HomeDir + "vexil.key", data);
    return data;
  }
  void WriteKeyFile(const std::string& data) { ASSERT_TRUE(ReplaceFile(HomeDir + "vexil.key", data)); }

  // A record as the file holds it: mark, name, and the 36 codes little-endian.
  static std::string Rec(const std::string& name, const TKeyMap& map, uint8_t mark = KeyRecMark,
                         int32_t length = -1) {
    std::string rec(KeyRecSize, '\0');
    rec[0] = char(mark);
    rec[1] = char(length < 0 ? int32_t(name.size()) : length);
    std::memcpy(&rec[2], name.data(), std::min<size_t>(name.size(), 30));
    for (size_t i = 0; i < map.size(); ++i) {
      rec[32 + 2 * i] = char(map[i] & 0xFF);
      rec[33 + 2 * i] = char(map[i] >> 8);
    }
    return rec;
  }

  static TKeyMap Defaults() {
    TKeyMap map{};
    SetDefaultKeys(map);
    return map;
  }

  // A key set unlike the defaults, with codes the game never sends.
  static TKeyMap Odd(uint16_t first) {
    TKeyMap map{};
    for (size_t i = 0; i < map.size(); ++i) map[i] = uint16_t(first + i);
    map[5] = 0xFFFF;
    map[6] = 0;
    return map;
  }
};

TEST_F(Keys, DefaultsTable) {
  const TKeyMap expected = {1003, 'A', '4', 0,   1004, 'D', '6', 0,   1001, 'W', 'X', '5',
                            'Z',  0,   0,   0,   1002, 'S', '2', 0,   ' ',  '8', 0,   0,
                            'G',  0,   0,   0,   'P',  0,   0,   0,   'Q',  0,   0,   0};
  EXPECT_EQ(Defaults(), expected);
  EXPECT_STREQ(ActionNames[0], "Move left");
  EXPECT_STREQ(ActionNames[6], "Ghost on/off");
  EXPECT_STREQ(ActionNames[8], "Quit board");
}

TEST_F(Keys, ActionForKey) {
  const struct {
    int32_t key, action;
  } defaults[] = {
      {1003, 0}, {'A', 0},  {'4', 0},  {1004, 1}, {'6', 1},  {1001, 2}, {'5', 2},  {'Z', 3},
      {1002, 4}, {'2', 4},  {' ', 5},  {'8', 5},  {'G', 6},  {'P', 7},  {'Q', 8},  {27, 8},
      {0, -1},   {'a', -1}, {'B', -1}, {13, -1},  {1010, -1}, {-1, -1}, {65536 + 'A', -1},
  };
  for (const auto& c : defaults) EXPECT_EQ(ActionForKey(c.key), c.action) << c.key;

  SetActionKeys(KeyMap, 7, 0, 'P', 0, 27);  // ESC bound to Pause
  EXPECT_EQ(ActionForKey(27), 7);
  SetActionKeys(KeyMap, 5, 'W', 0, 0, 0);  // W in "Cycle gems" and "Hard drop"
  EXPECT_EQ(ActionForKey('W'), 2);
  EXPECT_EQ(ActionForKey(' '), -1);
  KeyMap.fill(0);
  EXPECT_EQ(ActionForKey(0), -1);  // empty slots bind nothing
  EXPECT_EQ(ActionForKey(27), 8);
}

TEST_F(Keys, KeyNames) {
  const struct {
    int32_t key;
    const char* name;
  } cases[] = {
      {0, "-"},       {8, "Bksp"},   {9, "Tab"},     {13, "Enter"},  {32, "Space"},
      {33, "!"},      {'A', "A"},    {126, "~"},     {27, "#27"},    {1, "#1"},
      {127, "#127"},  {255, "#255"}, {1001, "Up"},   {1002, "Down"}, {1003, "Left"},
      {1004, "Right"}, {1005, "Home"}, {1006, "End"}, {1007, "PgUp"}, {1008, "PgDn"},
      {1009, "Ins"},  {1010, "Del"}, {1011, "#1011"}, {1000, "#1000"}, {-5, "#-5"},
      {65535, "#65535"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.key), c.name) << c.key;
}

TEST_F(Keys, KeysTextAndFirstKeyName) {
  EXPECT_EQ(KeysText(0), "Left, A, 4");
  EXPECT_EQ(KeysText(2), "Up, W, X, 5");
  EXPECT_EQ(FirstKeyName(5), "Space");
  SetActionKeys(KeyMap, 3, 0, 0, 1010, 0);  // the only key in slot 3
  EXPECT_EQ(KeysText(3), "Del");
  EXPECT_EQ(FirstKeyName(3), "Del");
  SetActionKeys(KeyMap, 4, 0, 'S', 0, 9);
  EXPECT_EQ(KeysText(4), "S, Tab");
  SetActionKeys(KeyMap, 6, 0, 0, 0, 0);
  EXPECT_EQ(KeysText(6), "(no key)");
  EXPECT_EQ(FirstKeyName(6), "-");
}

TEST_F(Keys, NoKeyFileGivesTheDefaults) {
  KeyMap.fill(7);
  KeysCustom = true;
  LoadKeys();
  EXPECT_EQ(KeyMap, Defaults());
  EXPECT_FALSE(KeysCustom);
  EXPECT_FALSE(FileExists(HomeDir + "vexil.key"));
  EXPECT_EQ(clock.Slept(), 0);  // a missing file is no reason to wait

  // A file without the caller's record: the defaults again.
  KeyMap.fill(7);
  WriteKeyFile(Rec("Someone Else", Odd(100)));
  LoadKeys();
  EXPECT_EQ(KeyMap, Defaults());
  EXPECT_FALSE(KeysCustom);
}

TEST_F(Keys, LoadFindsTheCallersRecordPastOthersAndJunk) {
  const std::string file = Rec("Tess Tester", Odd(200), 'g') +     // not in use
                           Rec("Tess Tester", Odd(300), 'G', 31) +  // a length no name has
                           Rec("Tess Teste", Odd(400)) +            // the start of the name
                           Rec("TESS tester", Odd(500)) +           // the caller, in other case
                           Rec("Tess Tester", Odd(600)) +           // a later duplicate
                           Rec("Tess Tester", Odd(700)).substr(0, 127);
  WriteKeyFile(file);
  LoadKeys();
  EXPECT_EQ(KeyMap, Odd(500));  // taken as stored, codes unchecked
  EXPECT_TRUE(KeysCustom);
  EXPECT_EQ(ActionForKey(0xFFFF), 1);
  EXPECT_EQ(KeyFile(), file);  // loading writes nothing

  // Only a short tail holds the caller: not found.
  WriteKeyFile(Rec("Other", Odd(1)) + Rec("Tess Tester", Odd(800)).substr(0, 100));
  LoadKeys();
  EXPECT_EQ(KeyMap, Defaults());
  EXPECT_FALSE(KeysCustom);

  // A name in another script than ASCII letters matches only byte for byte.
  CurrentUser = "J\x81rgen";
  WriteKeyFile(Rec("J\x9Argen", Odd(900)) + Rec("j\x81RGEN", Odd(1000)));
  LoadKeys();
  EXPECT_EQ(KeyMap, Odd(1000));
}

#ifndef _WIN32
// A read-only install is a matter of permission bits here; a Windows one is one of access lists.
TEST_F(Keys, AReadOnlyInstallStillGivesTheCallersKeys) {
  WriteKeyFile(Rec("Tess Tester", Odd(500)));
  TReadOnlyScope readOnly(HomeDir);
  if (!readOnly.Ok()) GTEST_SKIP() << "writing cannot be taken away here";
  LoadKeys();
  EXPECT_EQ(KeyMap, Odd(500));
  EXPECT_TRUE(KeysCustom);
}
#endif

TEST_F(Keys, SaveWritesOneRecordPerCallerInPlace) {
  KeyMap = Odd(10);
  ASSERT_TRUE(SaveKeys());
  EXPECT_TRUE(KeysCustom);
  const std::string first = Rec("Tess Tester", Odd(10));
  EXPECT_EQ(KeyFile(), first);
  EXPECT_FALSE(DirExists(HomeDir + "vexil.lck"));

  // Saving again rewrites the record in place.
  KeyMap = Odd(20);
  ASSERT_TRUE(SaveKeys());
  EXPECT_EQ(KeyFile(), Rec("Tess Tester", Odd(20)));

  // A second caller appends; the first caller's next save (in other case) finds its own.
  CurrentUser = "Second Caller";
  KeyMap = Defaults();
  ASSERT_TRUE(SaveKeys());
  CurrentUser = "TESS TESTER";
  KeyMap = Odd(30);
  ASSERT_TRUE(SaveKeys());
  EXPECT_EQ(KeyFile(), Rec("Tess Tester", Odd(30)).replace(1, 12, "\x0BTESS TESTER") +
                           Rec("Second Caller", Defaults()));
  EXPECT_FALSE(DirExists(HomeDir + "vexil.lck"));
}

TEST_F(Keys, SaveWritesOverATornTailAndNeverTruncates) {
  // One record and 72 stray bytes: the new record goes to 128.
  const std::string other = Rec("Other", Odd(1));
  WriteKeyFile(other + std::string(72, '\x55'));
  KeyMap = Odd(40);
  ASSERT_TRUE(SaveKeys());
  EXPECT_EQ(KeyFile(), other + Rec("Tess Tester", Odd(40)));

  // A file longer than its records: the record found is rewritten, nothing else changes.
  const std::string tail(300, '\x77');
  WriteKeyFile(other + Rec("Tess Tester", Odd(1)) + other + tail);
  KeyMap = Odd(50);
  ASSERT_TRUE(SaveKeys());
  EXPECT_EQ(KeyFile(), other + Rec("Tess Tester", Odd(50)) + other + tail);

  // Opening with create keeps what is there.
  TFile file;
  ASSERT_TRUE(OpenKeyFile(true, file));
  file.Close();
  EXPECT_EQ(KeyFile().size(), 3u * 128 + 300);
}

TEST_F(Keys, AFailedSaveSaysSoAndLeavesTheLockFree) {
  ASSERT_TRUE(MakeDir(HomeDir + "vexil.key"));  // nothing can open it as a file
  KeyMap = Odd(60);
  const int64_t slept = clock.Slept();
  EXPECT_FALSE(SaveKeys());
  EXPECT_FALSE(KeysCustom);
  EXPECT_EQ(KeyMap, Odd(60));
  EXPECT_EQ(clock.Slept() - slept, 0);  // a directory stays one: no use trying again
  EXPECT_FALSE(DirExists(HomeDir + "vexil.lck"));
  LoadKeys();
  EXPECT_EQ(KeyMap, Defaults());
}

TEST_F(Keys, NoLockNoSave) {
  // Another node, on another machine, holds the lock and never lets go.
  const std::string lock = HomeDir + "vexil.lck";
  ASSERT_TRUE(MakeDir(lock));
  const std::string owner = "pid=1\nhost=" + HostName() + "-elsewhere\nstart=1\ntake=1\n";
  ASSERT_TRUE(ReplaceFile(lock + PathSeparator() + "owner.1", owner));
  WriteKeyFile(Rec("Tess Tester", Odd(1)));
  KeyMap = Odd(90);
  EXPECT_FALSE(SaveKeys());
  EXPECT_FALSE(KeysCustom);
  EXPECT_EQ(clock.Slept(), 30000);
  EXPECT_EQ(KeyFile(), Rec("Tess Tester", Odd(1)));
  std::string still;
  EXPECT_TRUE(ReadWholeFile(lock + PathSeparator() + "owner.1", still));
  EXPECT_EQ(still, owner);
}

TEST_F(Keys, AMegabyteOfJunkIsReadAndAppendedToWithoutHarm) {
  std::string junk(1 << 20, '\0');
  uint32_t state = 12345;
  for (char& c : junk) c = char(XorShiftNext(state));
  junk += Rec("Tess Tester", Odd(70)).substr(0, 90);  // a torn tail with the caller's name
  WriteKeyFile(junk);
  LoadKeys();
  EXPECT_EQ(KeyMap, Defaults());
  KeyMap = Odd(80);
  ASSERT_TRUE(SaveKeys());
  const std::string file = KeyFile();
  ASSERT_EQ(file.size(), (1u << 20) + 128);
  EXPECT_EQ(file.substr(0, 1 << 20), junk.substr(0, 1 << 20));
  EXPECT_EQ(file.substr(1 << 20), Rec("Tess Tester", Odd(80)));
  LoadKeys();
  EXPECT_EQ(KeyMap, Odd(80));
}

// Several nodes saving at once, as separate processes of the helper beside this test program,
// kept apart by the data lock alone. Our 32-bit Windows test runs go through two emulators,
// where a child process takes minutes to start; its key code is the 64-bit Windows build's.
#if !(defined(_WIN32) && !defined(_WIN64))
TEST(KeysProcessTest, ConcurrentSavesKeepOneWholeRecordPerName) {
  TTempDir dir;
  const THelperRun helper("key_saver", dir.Dir());
  const std::string cannot = helper.CannotRun();
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  constexpr int processes = 16;
  EXPECT_EQ(helper.RunTogether(processes), 0);

  std::string data;
  ASSERT_TRUE(ReadWholeFile(dir.Path("vexil.key"), data));
  ASSERT_EQ(data.size() % KeyRecSize, 0u);
  std::vector<std::string> names;
  for (size_t at = 0; at < data.size(); at += KeyRecSize) {
    TKeyRec rec;
    std::memcpy(&rec, data.data() + at, KeyRecSize);
    ASSERT_EQ(rec.Mark, KeyRecMark);
    ASSERT_LE(rec.Name[0], 30);
    std::string name(reinterpret_cast<const char*>(rec.Name + 1), rec.Name[0]);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Whole: one writer's consecutive codes, zeros past the name and in the reserved bytes.
    const uint16_t base = rec.Key(0);
    EXPECT_EQ(base % 100, 0) << name;
    EXPECT_LT(base / 1000, processes) << name;
    for (int32_t i = 0; i < ActionCount * KeySlots; ++i) EXPECT_EQ(rec.Key(i), base + i) << name;
    for (size_t i = 1u + rec.Name[0]; i < sizeof rec.Name; ++i) EXPECT_EQ(rec.Name[i], 0) << name;
    for (uint8_t b : rec.Reserved) EXPECT_EQ(b, 0) << name;
    if (name.rfind("NODE ", 0) == 0) {
      // A node's own name holds its own last set.
      EXPECT_EQ(name, "NODE " + std::to_string(base / 1000));
      EXPECT_EQ(base % 1000, 200) << name;
    } else {
      EXPECT_EQ(name.substr(0, 7), "SHARED ");
    }
    names.push_back(name);
  }
  EXPECT_EQ(names.size(), size_t(processes + 4));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_FALSE(DirExists(dir.Path("vexil.lck")));
}
#endif

}  // namespace
}  // namespace vexil
