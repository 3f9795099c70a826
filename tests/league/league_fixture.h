// Shared by the league tests: the program's start values for the engine and the league client,
// and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/config.h"
#include "engine/start.h"
#include "league/start.h"
#include "platform/files.h"
#include "support/tempdir.h"

namespace vexil {

// The program's own start-ups of the engine and the league client, the loader installed.
inline void ResetLeagueClient() {
  StartEngine();
  StartLeague();
}

// A BBS with the league switched on, a server address and a name, in a data directory of its
// own.
class ConfiguredBbsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetLeagueClient();
    HomeDir = dir.Dir();
    SetProgramDir(dir.Dir());
    InterBBS = true;
    LeagueServer = "league.example:4000";
    BBSName = "Ann's Attic";
  }
  void TearDown() override { ResetLeagueClient(); }

  TTempDir dir;
};

inline std::string FileBytes(const std::string& path) {
  std::string data;
  return ReadWholeFile(path, data) ? data : std::string("<missing>");
}

}  // namespace vexil
