// The list file reader: the names of the source files to scan.
#ifndef TALVEN_LISTFILE_H_
#define TALVEN_LISTFILE_H_

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t kMaxFileNames = 1000;

// Reads the list file (standard input for "-"), one name a line, into FileNames and returns how
// many there are. Ends the process when the list file cannot be opened or names more than
// MaxNames files (--no-limits: as many as memory holds).
std::size_t Initialize(const char* ListFileName, std::vector<std::string>& FileNames,
                       std::size_t MaxNames = kMaxFileNames);

#endif  // TALVEN_LISTFILE_H_
