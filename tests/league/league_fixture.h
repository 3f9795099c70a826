// Shared by the league tests: the program's start values for the engine and the league client,
// and small file helpers.
#pragma once

#include <string>

#include "engine/leaguerules.h"
#include "league/exchange.h"
#include "league/leaguefiles.h"
#include "platform/files.h"
#include "support/engine_reset.h"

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

inline std::string FileBytes(const std::string& path) {
  std::string data;
  return ReadWholeFile(path, data) ? data : std::string("<missing>");
}

}  // namespace vexil
