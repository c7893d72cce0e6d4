// A report written as a folder of files (Markdown pages a forge shows,
// manual pages man reads): each file as its format makes it, named by its
// path inside the folder. The folder's writer owns how they reach the disk.
#ifndef TALVEN_FOLDERPAGES_H_
#define TALVEN_FOLDERPAGES_H_

#include <string>
#include <vector>

struct FolderPage {
  std::string Path;  // relative, '/'-separated, never leaving the folder
  std::string Bytes;
};

using FolderPages = std::vector<FolderPage>;

#endif  // TALVEN_FOLDERPAGES_H_
