/*
 * Names a header by comparing real paths, so that links and ".." do not hide that a root holds it.
 * ResolveIncludeRoots has to run first, since Below expects real paths on both sides; IncludeName
 * then asks its cache, next the roots in order, and last falls back on the listed name. Between
 * the helpers an empty string means no result.
 */
#include "includeroots.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

std::string RealPath(const std::string& Name) {
  char Real[PATH_MAX];
  return realpath(Name.c_str(), Real) ? Real : "";
}

// Name by its folder's real path and its own last component: a header
// that is a link is included by its own name, not by its target's.
std::string ByItsFolder(const std::string& Name) {
  const std::size_t Slash = Name.rfind('/');
  const std::string Base = Slash == std::string::npos ? Name : Name.substr(Slash + 1);
  if (Base.empty() || Base == "." || Base == "..") return "";
  // realpath fails on an empty name, so "a.h" is given "." and "/a.h" is given "/" as its folder.
  const std::string Folder = RealPath(Slash == std::string::npos ? "."
                                      : Slash == 0               ? "/"
                                                                 : Name.substr(0, Slash));
  if (Folder.empty()) return "";
  return Folder == "/" ? "/" + Base : Folder + "/" + Base;
}

// Path's part below the folder Root, both real paths; empty where Root
// does not hold it.
std::string_view Below(std::string_view Path, std::string_view Root) {
  if (Root == "/") return Path.size() > 1 ? Path.substr(1) : std::string_view();
  // The '/' after Root keeps "/usr/include2/a.h" out of "/usr/include"; the size test keeps that
  // index in range and the result non-empty.
  if (Path.size() <= Root.size() + 1 || !Path.starts_with(Root) || Path[Root.size()] != '/') {
    return {};
  }
  return Path.substr(Root.size() + 1);
}

std::string BelowFirstRoot(const std::vector<std::string>& Roots, const std::string& FileName) {
  const std::string Paths[] = {ByItsFolder(FileName), RealPath(FileName)};
  // Roots outside, paths inside: an earlier root that holds only a link's target wins over a later
  // one that holds the link itself.
  for (const std::string& Root : Roots) {
    for (const std::string& Path : Paths) {
      const std::string_view Rest = Path.empty() ? std::string_view() : Below(Path, Root);
      if (!Rest.empty()) return std::string(Rest);
    }
  }
  return "";
}

}  // namespace

IncludeRoots ResolveIncludeRoots(const std::vector<std::string>& Roots) {
  IncludeRoots Resolved;
  for (const std::string& Root : Roots) {
    std::string Real = RealPath(Root);
    struct stat Info;
    if (Real.empty() || stat(Real.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) continue;
    if (std::find(Resolved.Real.begin(), Resolved.Real.end(), Real) == Resolved.Real.end()) {
      Resolved.Real.push_back(std::move(Real));
    }
  }
  return Resolved;
}

const std::string& IncludeName(IncludeRoots& Roots, const std::string& FileName) {
  const auto Found = Roots.Known.find(FileName);
  if (Found != Roots.Known.end()) return Found->second;
  std::string Name = Roots.Real.empty() ? "" : BelowFirstRoot(Roots.Real, FileName);
  if (Name.empty()) {
    std::string_view Listed = FileName;
    while (Listed.starts_with("./")) Listed.remove_prefix(2);
    Name = Listed;
  }
  // References to an unordered_map's elements outlive a rehash, so the one returned stays valid
  // while later names are added.
  return Roots.Known.emplace(FileName, std::move(Name)).first->second;
}
