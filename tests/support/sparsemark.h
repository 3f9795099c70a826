// Whether a file carries the sparse mark of Windows file systems, for tests of the files that
// must have it. (Linux file systems keep holes in every file; there is no mark to look at.)
#pragma once

#include <string>

namespace vexil {

// Whether this system shows the mark at all: a file marked by hand in dir is looked at. False on
// Linux, and where marking or showing it is not done (an emulated Windows may not).
bool SparseMarksShown(const std::string& dir);
// Whether the file at path is marked sparse.
bool MarkedSparse(const std::string& path);

}  // namespace vexil
