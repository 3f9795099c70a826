// The league rules that need no network: taking the parameters the league server sends into the
// configuration, which local records are still to be sent, the names of the league's BBSes, and
// the switch of the scoreboard view between this BBS alone and the whole league.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/deal.h"
#include "engine/scores_file.h"

namespace vexil {

// The caller asked the scoreboards for this BBS alone, even on league dates.
extern bool LocalOnly;

// Start-up: the view as the day's board chooses it.
void InitLeagueRules();

// Stores what the server's greeting reply says about the league, under the data lock, and
// rewrites vexil.ini only when something changed. A league number, seed or BBS number of 0 is
// ignored whole. A new league (number, seed, columns or special switch differ) makes the one in
// force the gap; the league's first board date never lands on or before a board already played
// here under other rules, and for a league already joined it only ever moves earlier.
void ApplyLeague(uint32_t leagueId, const std::string& leagueName, const std::string& key,
                 uint16_t bbs, uint32_t seed, int32_t pieces, bool special, int32_t makeupDays,
                 int32_t aheadDay, int32_t firstDate);

// Record index of LocalRecs: in use, not yet sent, under the league, its day come, and either
// finished or started before yesterday (a game left unfinished by a node that went away).
bool NeedsUpload(int32_t index);
// Stores a record's league state byte in vexil.dat (in place, without the lock) and in memory.
void SetUploadState(int32_t index, uint8_t state);

std::string BBSNameOf(uint16_t bbs);
// BBSNameOf fitted to width: a leading "The " goes first when the name does not fit.
std::string ShortBBSName(uint16_t bbs, int32_t width);
// BBSes in the league as callers see them; this BBS always counts itself.
int32_t CountLeagueBBSes();

// View switching: each rebuilds the view only when its kind changes.
void SetLeagueView(bool wantLeague);
void ViewForToday();
void ViewForDate(int32_t date);
void LocalView();
// League BBS number of a view record; 0 outside the league view or the view.
uint16_t ViewBBSOf(int32_t index);
// The kind the scoreboards label a date with: the league's (LeagueBoardKind) in the league view,
// else BoardKindFor.
TBoardKind BoardKindShown(int32_t date);

}  // namespace vexil
