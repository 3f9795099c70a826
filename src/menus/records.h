// The hall of records: the best single games and the leading players of the view in force, of
// one board kind or of every board, followed by the caller's own numbers.
#pragma once

#include <cstdint>
#include <string>

#include "engine/standings.h"

namespace vexil {

// Start-up: no table kept.
void InitRecords();

void KindRecordsTable(int32_t kind);  // a TBoardKind, 0 to 4
void AllRecordsTable();
// The every-board table built afresh from the view (AllRecordsTable keeps it for the next opening).
void AllRecordsLines();

// The holders of the three game records (most gems, biggest clear, longest chain) as view
// record indices, -1 before the first game; of equal values the first game met keeps it.
struct TGameRecords {
  int32_t MostGems = -1;
  int32_t BiggestClear = -1;
  int32_t LongestChain = -1;
  void Meet(int32_t index);
};
// The one-kind table's lines from its rows (in the order they were made) and game records.
void KindRecordsLines(int32_t kind, const TStandArr& rows, const TGameRecords& games);
// One record line: the long label in the local view, the short one with the holder's BBS in the
// league view. date may be empty.
void KindRecordRow(const std::string& longLabel, const std::string& shortLabel,
                   const std::string& value, const std::string& holder, uint16_t holderBBS,
                   const std::string& date);
void AllRecordRow(const std::string& longLabel, const std::string& shortLabel,
                  const std::string& value, const std::string& holder, uint16_t holderBBS,
                  const std::string& date);
// One line of the caller's numbers: two labels, each with its value.
void KindStatPair(const std::string& leftLabel, const std::string& leftValue,
                  const std::string& rightLabel, const std::string& rightValue);
void AllStatPair(const std::string& leftLabel, const std::string& leftValue,
                 const std::string& rightLabel, const std::string& rightValue);

}  // namespace vexil
