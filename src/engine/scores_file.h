// The score file vexil.dat and what is held in memory that the scoreboard view is made of: the
// file's records as last read (LocalRecs) and the league's records and BBS table (which the
// league client's loader fills). Opening the data files, reading vexil.dat, appending a record
// and rewriting one in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scores_record.h"

namespace vexil {

class TFile;

// vexil.dat as last read, in file order (index = record index in the file).
extern std::vector<TPlayRec> LocalRecs;
extern int32_t LocalCount;
// The league's records and the league BBS number of each, filled by the league's loader.
extern std::vector<TPlayRec> LeagueRecs;
extern int32_t LeagueRecCount;
extern std::vector<uint16_t> LeagueRecBBS;
// The league's BBS table, which the same loader fills: names by league BBS number (entry 0 always
// empty; an empty entry is an unknown BBS) and whether each is left out of every list.
extern std::vector<std::string> LeagueBBSNames;
extern std::vector<bool> LeagueBBSHidden;

// Opens vexil.dat for reading and writing, creating it when asked; retries for about two
// seconds while the refusal may pass. False when it does not exist (without create) or cannot be
// opened.
bool OpenScoreFile(bool create, TFile& file);
// Opens a data file of the home directory for reading and writing the way OpenScoreFile does
// (created when missing and asked for, 20 tries 100 ms apart while another node holds it; none
// after a refusal that cannot pass, such as no permission or a read-only install).
bool OpenDataFile(const std::string& name, bool create, TFile& file);
// The same for reading only, which is all a reader needs: false when the file is missing.
bool OpenDataFileToRead(const std::string& name, TFile& file);
// Start-up: whether this node can hold every record slot of vexil.dat in memory, taking the room
// for them that the first load takes; false with the reason for the sysop when it cannot (a file
// of more slots than memory takes, such as a damaged sparse one of hundreds of gigabytes).
bool ScoreFileFits(std::string& problem);
// Why the last read of vexil.dat could not hold the records; empty when it could.
std::string ScoreHoldProblem();

// Record index of LocalRecs is in use. Inline: the callers walk every record with it.
inline bool IsValidRec(int32_t index) {
  if (index < 0 || index >= LocalCount || size_t(index) >= LocalRecs.size()) return false;
  return InUse(LocalRecs[size_t(index)]);
}

// What a read of vexil.dat did to LocalRecs.
enum TFileChange : uint8_t {
  fcNone,      // the file holds the records held: nothing changed
  fcAppended,  // records were added after those held, which are as they were
  fcReplaced,  // the records held are not all as they were (rewritten, gone, or none read)
};
struct TScoreRead {
  bool opened = true;     // false: the file is there but could not be opened or its records held
                          // (LocalRecs emptied)
  bool complete = false;  // every whole record of the file is in LocalRecs
  TFileChange change = fcNone;
  int32_t appendedFrom = 0;  // fcAppended: the number of records held before
};
// Takes the records of a read of the whole file as they come in, a piece at a time while they
// are still in the cache: Start with the number of records to come, Piece for each piece read
// into LocalRecs (records from .. from + n - 1), End with the number read in all.
class TReadSink {
public:
  virtual void Start(int32_t count) = 0;
  virtual void Piece(int32_t from, int32_t n) = 0;
  virtual void End(int32_t count) = 0;

protected:
  ~TReadSink() = default;
};
// Reads vexil.dat into LocalRecs: only the records appended when the rest are as held, all of
// them otherwise. A read of every record goes through wholeReads when one is given. Throws
// std::bad_alloc, or std::length_error, when the file holds more records than can be held.
TScoreRead ReadScoreFile(TReadSink* wholeReads);
// Writes rec at the end of vexil.dat (over a torn tail), creating the file when missing: true
// with the new record's index. The caller holds the data lock and has made sure the player has
// no record for the board yet.
bool AppendRec(const TPlayRec& rec, int32_t& index);
// Rewrites record index in place, all but its league state byte (Extra[0]), which the league
// exchange owns; true when all 63 bytes were written.
bool RewriteRec(int32_t index, const TPlayRec& rec);

}  // namespace vexil
