// Shared by the league tests: the program's start values for the engine and the league client,
// and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/leaguerules.h"
#include "league/exchange.h"
#include "league/leaguefiles.h"
#include "platform/files.h"
#include "support/engine_reset.h"
#include "support/tempdir.h"

namespace vexil {

// The engine reset and the league modules' own start values, the loader installed.
inline void ResetLeagueClient() {
  ResetEngineState();
  LeagueBBSNames.clear();
  LeagueBBSHidden.clear();
  LocalOnly = false;
  InitLeagueFiles();
  InitExchange();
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
