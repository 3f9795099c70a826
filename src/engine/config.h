// The BBS's configuration: vexil.ini in the data directory, the values every other module reads,
// the make-up and play-ahead rules in force, a new BBS's board seed and the version text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexil {

// One variable per key of vexil.ini, holding its initial value until LoadConfig runs.
extern int32_t PiecesPerDay;    // columns of gems per daily board, 20..500
extern int32_t MakeupDays;      // days back a missed board can be made up; 0 = none
extern int32_t PlayAheadDay;    // day of the month from which the rest may be played ahead
extern bool SpecialBoards;      // special board kinds on some days
extern uint32_t BoardSeed;      // this BBS's board seed; never 0 after LoadConfig
extern int32_t StartDate;       // first day of play (YYYYMMDD)
extern bool InterBBS;           // take part in a league
extern std::string LeagueServer;  // host or host:port
extern std::string BBSName;       // at most 30 characters
// Written by the program from what the league server sends.
extern std::string LeagueName;
extern uint32_t LeagueID;  // 0 = no league joined
extern std::string LeagueKey;
extern uint16_t LeagueBBS;
extern int32_t LeagueFrom;
extern int32_t LeagueGapFrom;  // 0 = no previous league period
extern uint32_t LeagueGapSeed;
extern int32_t LeagueGapPieces;
extern bool LeagueGapSpecial;
extern uint32_t LeagueSeed;
extern int32_t LeaguePieces;
extern bool LeagueSpecial;
extern int32_t LeagueMakeup;
extern int32_t LeagueAhead;

// The data directory with a trailing separator: every data file is HomeDir + its name.
// Empty until LoadConfig.
extern std::string HomeDir;
// The caller's name for this visit (at most 30 characters), set by the program's start-up.
extern std::string CurrentUser;

// What the last LoadConfig did not take as the file has it: each note names the key (and its
// line) and the value used instead. For the sysop's console.
extern std::vector<std::string> ConfigNotes;

// The make-up days and play-ahead day in force; everything that decides what a caller may play
// reads these two, never the keys themselves.
extern int32_t EffectiveMakeupDays;
extern int32_t EffectivePlayAheadDay;

// Start-up: every value above back to its initial value, the one it has before LoadConfig.
void InitConfig();

std::string PlatformName();
std::string VersionText();

// Reads vexil.ini (as written, or UTF-16 or UTF-8 with a byte-order mark) into the values; a
// missing or unreadable file leaves them as they are and gives false. A number's value ends at a
// ";" (the sysop's comment); a value that cannot be read is noted in ConfigNotes.
bool ReadConfig();
void UpdateEffectiveRules();
// A new board seed, 1..2147483647.
uint32_t NewBoardSeed();
bool LeagueSupported();
bool LeagueConfigured();
bool LeagueJoined();
// Rewrites vexil.ini from the template with the values held now; false when it could not be
// written (FileErrorText says why). Callers hold the data lock.
[[nodiscard]] bool WriteConfig();

// Start-up: fixes HomeDir, reads and checks the configuration under the data lock, fills in the
// start date and board seed, and rewrites vexil.ini when it is new, incomplete or was completed.
// False when vexil.ini is there but cannot be read (or is no regular file), holds something but no
// board seed (only a missing or empty file is a new BBS's), or cannot be created or rewritten
// when it has to be: failure then names the file, the line where there is one, and the reason,
// for the sysop. The program must not deal or
// bank anything then; BoardSeed is left 0 unless the file gave one, as no seed drawn here could
// come back on the next run.
[[nodiscard]] bool LoadConfig(std::string& failure);
// What this process cannot write of the data directory (no new file in it, no byte written into
// one because the disk is full, an existing data file that will not open for writing), each with
// the system's reason: empty when all is well. For the sysop's console; paths included.
std::vector<std::string> DataWriteProblems();
// The earliest board date among the score records in use, 0 for none or when the score file
// cannot be read: what LoadConfig fills a missing start date from. The score store stands on the
// configuration, so its start-up installs this rather than the configuration calling the store.
extern std::function<int32_t()> OnEarliestScoreDate;
// The checks of LoadConfig. earliest is the earliest board date in the score file (0: none);
// rewrite is set when the start date had to be filled in.
void ValidateConfig(int32_t earliest, bool& rewrite);

}  // namespace vexil
