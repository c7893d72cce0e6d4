// How a C program names a header in its #include: relative to the folders
// its compiler's -I gives (--include-root), as the manual pages' SYNOPSIS
// tells it.
#ifndef TALVEN_INCLUDEROOTS_H_
#define TALVEN_INCLUDEROOTS_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The include roots, each by its real path, in the order given, and what
// each header has been found to be named so far: every entry of a header
// asks, and its file is looked up once.
struct IncludeRoots {
  std::vector<std::string> Real;  // no root that is no folder, none twice
  std::unordered_map<std::string, std::string> Known;
};

// Roots by their real paths, links and "." and ".." resolved: a name
// that leads to no folder holds no header, as a compiler's -I of a
// missing folder finds none.
IncludeRoots ResolveIncludeRoots(const std::vector<std::string>& Roots);

// What #include names the header FileName (a name as the list gives it,
// relative to the folder the run started in): its path under the first
// root that holds it, by its folder's real path and its own name, else by
// its own real path (a link to a header under a root); else, or without
// roots, FileName with its leading "./" dropped.
const std::string& IncludeName(IncludeRoots& Roots, const std::string& FileName);

#endif  // TALVEN_INCLUDEROOTS_H_
