// The exchange with the league server: when one is due, the exchange itself (greeting and
// joining, the upload of this BBS's new scores, the fetch of the league's records and BBS
// table, the closing line), the outcome kept in vexil.lgs, and the main menu's league line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scores_record.h"

namespace vexil {

// Some record of LocalRecs, as loaded, is due to be sent to the league.
bool HasUnsentScores();
// An exchange should run now: the league is configured, the last failure is at least 300 s old,
// and the BBS has not joined yet, the league's records are 120 s old or more (or the clock went
// back), or a score waits to be sent. Reads vexil.lgs afresh, so all nodes share the answer.
bool LeagueSyncDue();
// Runs one exchange with the league server (unless force, only when LeagueSyncDue). True when
// it ran to its end without failure; every outcome is stored in vexil.lgs and the connection is
// closed on every way out. It leaves the scores as it loaded them for its upload (their league
// state bytes set since): a screen that shows scores after it loads them again, which also reads
// the league's records it fetched.
bool SyncWithLeague(bool force);
// Stores a failed exchange: tried now, with message as the last error.
void RecordLeagueFailure(const std::string& message);
// The PUT line of one score, without line end.
std::string FormatPutLine(const TPlayRec& rec);
// Item n (from 0) of a comma-separated list, trimmed, as a whole number; 0 when missing or not a
// number.
int64_t CommaField(std::string_view text, int32_t n);
// The main menu's league line; empty when the BBS takes no part in a league.
std::string LeagueStatusText();

// Start values: the connect time-out 3 s, the read and write time-out 4 s and the 12 s for the
// whole exchange after the connect.
void InitExchange();
// Tests shorten the three waits so that a silent server costs them less than a second.
void SetLeagueTimeouts(int32_t connectMs, int32_t ioMs, int32_t totalMs);

}  // namespace vexil
