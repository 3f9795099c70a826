// The scoreboard tables whose rows the program finds through an index, written the plain way,
// word for word from their rules (a linear search through the rows made so far, an insertion
// sort, the plain standings), to hold the program's forms against. They fill the same line list.
#pragma once

#include <cstdint>

#include "engine/standings.h"

namespace vexil {

int32_t PlainCountDistinctBBS(const TIdxArr& recs);
int32_t PlainCountStandBBS(const TStandArr& rows);
void PlainBbsVsBbsTable(int32_t month);
void PlainKindRecordsTable(int32_t kind);

}  // namespace vexil
