// The readers of the drop files that a BBS writes for the door: DOOR32.SYS, DOOR.SYS,
// DORINFO*.DEF, INFO.* and BBSDEV.DRP. They fill DropInfo and report nothing. The first four
// take fixed lines as they come and never refuse a file; BBSDEV.DRP is checked whole and stores
// nothing unless every check passes. A missing or unreadable file leaves DropInfo as it was.
#pragma once

#include <string>

namespace vexil {

void ReadDoor32Sys(const std::string& path);
void ReadDoorSys(const std::string& path);
void ReadDorinfoDef(const std::string& path);
void ReadInfoFile(const std::string& path);
// An empty path stands for the value of the environment variable BBSDEV_DRP.
void ReadBbsdevDrp(const std::string& path);

// Reads exactly YYYY-MM-DDTHH:MM:SSZ into a UTC date-time (days since 1899-12-30); false for
// any other form or a date that does not exist.
bool ParseIsoUtc(const std::string& stamp, double& dateTime);

}  // namespace vexil
