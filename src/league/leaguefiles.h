// The league client's own files beside the engine's: the state of the exchange (vexil.lgs), the
// league's score records as the server numbers them (vexil.lgr) and the league's BBS table
// (vexil.lgb); the league clock in whole seconds; and the loader that fills the engine's league
// arrays from the files, installed into OnLoadLeagueRecs.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/scores_record.h"

namespace vexil {

class TFile;

// One slot of vexil.lgr: the league BBS number of the score (little-endian; 0 = empty slot)
// followed by the score. Record i lies at byte i * 66.
struct TLgRec {
  uint8_t LgBBSLE[2];
  TPlayRec LgPlay;

  uint16_t LgBBS() const;
  void SetLgBBS(uint16_t v);
};
static_assert(sizeof(TLgRec) == 66, "TLgRec is the 66-byte record of vexil.lgr");
static_assert(std::is_trivially_copyable_v<TLgRec> && std::is_standard_layout_v<TLgRec>);

constexpr int32_t LgRecSize = 66;
// The slots the league may fill: vexil.lgr never grows past this many records.
constexpr int32_t MaxLeagueSlots = 8000000;

extern const char* const LeagueStateFileName;    // vexil.lgs
extern const char* const LeagueRecordsFileName;  // vexil.lgr
extern const char* const LeagueBbsFileName;      // vexil.lgb

// The state of the exchange, as vexil.lgs holds it.
extern uint32_t League;  // the league that vexil.lgr and vexil.lgb belong to; 0 = none
extern int64_t Cursor;   // the server's position for the next fetch; 0 = from the start
extern int64_t LastOK;   // league clock of the last exchange that succeeded; 0 = never
extern int64_t LastTry;  // league clock of the last exchange tried; 0 = never
extern std::string LastError;  // the last failure's message; empty after a success
// The signature of the league files last loaded; empty makes the next load read them.
extern std::string LeagueCacheSig;

// The league clock: local date-time in whole seconds, halves to the even second.
int64_t NowSeconds();
double SecondsToDateTime(int64_t seconds);

// Reads vexil.lgs into the state; no file gives all zero and no error. An outcome that this run
// could not save (see SaveLeagueState) stands over the file's while it is the newer one.
void LoadLeagueState();
// Rewrites vexil.lgs from the state under the data lock; a failure leaves the old file whole,
// and this run keeps the outcome in memory, so that its back-off holds all the same. False when
// the file was not rewritten.
bool SaveLeagueState();
// The League line of vexil.lgs alone (the line must begin "LEAGUE=" in any case); 0 if none.
uint32_t ReadLgsLeague();
// Changes whenever the league in force or either league file changes.
std::string LeagueCacheSignature();
// Reads vexil.lgb into LeagueBBSNames and LeagueBBSHidden.
void LoadLeagueBbsTable();
// Fills LeagueRecs, LeagueRecBBS, LeagueRecCount and the BBS table from the league files,
// unless they are unchanged since the last load; false when it kept them so. The loader of
// OnLoadLeagueRecs.
bool LoadLeagueScores();
// Opens vexil.lgr for reading and writing, creating it empty when missing.
bool OpenLeagueRecords(TFile& file);
// Deletes vexil.lgr and vexil.lgb and starts the fetch from the beginning again.
void ResetLeagueFiles();

// Start values of the state, and the loader installed into OnLoadLeagueRecs.
void InitLeagueFiles();

}  // namespace vexil
