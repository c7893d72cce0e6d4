// Names and links inside a report folder: where a source's page goes, how
// one page links to another, and the anchor a forge makes of a heading.
#ifndef TALVEN_PAGEPATHS_H_
#define TALVEN_PAGEPATHS_H_

#include <map>
#include <set>
#include <string>
#include <string_view>

// A source's name made a path inside the folder: '/'-separated, no empty
// or "." component, ".." as "__" and a leading '/' dropped, so that no
// page leaves the folder; a folder component ending in ".md" gets a '_'
// after it, so that no page's name is also a folder's.
std::string InsideFolder(std::string_view SourceName);

// Page paths handed out once each: a path already given, or one that
// would stand where a given one's folder does, gets "~2", "~3"... before
// its ending.
struct PageNames {
  std::set<std::string> Taken;
  std::set<std::string> Folders;
};

// Path (its ending Ending) made unique in Names, and taken.
std::string TakePageName(PageNames& Names, const std::string& Path, std::string_view Ending);

// The link from the page From to the page To, both paths inside the
// folder, relative ("../x/y.md"), each byte but letters, digits and
// "-._~/" as %XX, so that it is a link destination as it stands.
std::string RelativeLink(std::string_view From, std::string_view To);

// The anchors a forge makes of a page's headings, GitHub's way: the
// heading's text in lower case, blanks as '-', every other character but
// letters, digits, '-' and '_' dropped, and a repeat of an anchor on the
// page "-1", "-2"... after it.
struct HeadingAnchors {
  std::map<std::string, int> Seen;
};

// The anchor of the next heading on the page, whose text (UTF-8) is Text.
std::string NextAnchor(HeadingAnchors& Page, std::string_view Text);

#endif  // TALVEN_PAGEPATHS_H_
