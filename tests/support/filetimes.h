// Modification times that tests set by hand, measured against the test's own clock: a data file
// or lock directory that "has stood for ten minutes" whatever the machine's real date is.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// The clock in force's time now as file systems give it: milliseconds since 1970-01-01 UTC.
int64_t ClockUtcMs();
// Sets the modification time of the entry at path (a directory too) to utcMs. False when the
// file system refuses.
bool SetModifiedUtcMs(const std::string& path, int64_t utcMs);
// Whether the file system under dir (a path ending in the separator) keeps an entry's creation
// time whatever modification time is set on it. Windows tells an entry from a later one of the
// same name by the two times; where the creation time only follows the modification time (under
// wine), two entries given one modification time look alike. True on Linux, whose entries are
// told apart by their numbers.
bool CreationTimesKept(const std::string& dir);

}  // namespace vexil
