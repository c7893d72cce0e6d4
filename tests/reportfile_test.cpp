/*
 * Checks what a new report does to the files around it: which file a link leads to, which bits and
 * attributes stay, which names are refused as inputs, and what is left when a write or the memory
 * fails. WriteReport takes a report through opening, writing and closing. Several tests then
 * compare the whole folder through Listing, so a file left behind fails them as surely as wrong
 * bytes.
 */
#include "reportfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "message.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& Path) {
  struct stat Info;
  EXPECT_EQ(stat(Path.c_str(), &Info), 0) << Path;
  return Info.st_mode & 07777;
}

bool WriteReport(const std::string& Name, const std::string& Text,
                 const std::vector<InputFile>& Inputs = {}) {
  ReportFile Report;
  if (OpenReport(Report, Name.c_str(), Inputs) != ReportOpening::kOpened) return false;
  // No result is looked at here: a failed write has to show in what CloseReport returns.
  WriteText(ReportStream(Report), Text);
  return CloseReport(Report, Inputs) == ReportClosing::kClosed;
}

TEST(ReportFileTest, ReplacesTheFileTheNameLeadsTo) {
  struct Case {
    const char* Name;
    std::map<std::string, std::string> Before;  // "-> target" makes a link
    std::string Report;                         // the name opened
    std::map<std::string, std::string> After;
  };
  const Case Cases[] = {
      {"a new report", {}, "r.rpt", {{"r.rpt", "new\r\n"}}},
      {"an old report", {{"r.rpt", "old"}}, "r.rpt", {{"r.rpt", "new\r\n"}}},
      {"a link keeps its link",
       {{"sub/real.rpt", "old"}, {"r.rpt", "-> sub/real.rpt"}},
       "r.rpt",
       {{"sub/real.rpt", "new\r\n"}, {"r.rpt", "-> sub/real.rpt"}}},
      {"a link to a link, across folders",
       {{"a/real.rpt", "old"}, {"b/mid.rpt", "-> ../a/real.rpt"}, {"r.rpt", "-> b/mid.rpt"}},
       "r.rpt",
       {{"a/real.rpt", "new\r\n"}, {"b/mid.rpt", "-> ../a/real.rpt"}, {"r.rpt", "-> b/mid.rpt"}}},
      {"a dangling link makes its target",
       {{"r.rpt", "-> made.rpt"}},
       "r.rpt",
       {{"made.rpt", "new\r\n"}, {"r.rpt", "-> made.rpt"}}},
      {"a report in a subfolder", {{"sub/r.rpt", "old"}}, "sub/r.rpt", {{"sub/r.rpt", "new\r\n"}}},
  };
  for (const Case& C : Cases) {
    TempDir Dir;
    for (const auto& [Name, Bytes] : C.Before) {
      // Files are made in name order, so r.rpt can be linked to sub/real.rpt before that exists; a
      // symbolic link does not need its target to be there.
      fs::create_directories(fs::path(Dir / Name).parent_path());
      if (Bytes.starts_with("-> ")) {
        fs::create_symlink(Bytes.substr(3), Dir / Name);
      } else {
        WriteFile(Dir / Name, Bytes);
      }
    }
    fs::path Saved = fs::current_path();
    // The names in Cases are relative, so the folder must be the current one. That setting belongs
    // to the whole process, hence the way back before Dir goes.
    fs::current_path(Dir.Path);
    EXPECT_TRUE(WriteReport(C.Report, "new\n")) << C.Name;
    fs::current_path(Saved);
    EXPECT_EQ(Listing(Dir.Path), C.After) << C.Name;
  }
}

TEST(ReportFileTest, PermissionBits) {
  TempDir Dir;
  // A new report gets 0666 without the umask's bits: 022 leaves 0644 and 077 leaves 0600. The
  // umask belongs to the whole process, so it is put back for the tests that follow.
  mode_t Saved = umask(022);
  EXPECT_TRUE(WriteReport(Dir / "a.rpt", "a"));
  umask(077);
  EXPECT_TRUE(WriteReport(Dir / "b.rpt", "b"));
  umask(Saved);
  EXPECT_EQ(ModeOf(Dir / "a.rpt"), 0644u);
  EXPECT_EQ(ModeOf(Dir / "b.rpt"), 0600u);
  // A replaced report keeps its bits, whatever the umask.
  for (mode_t Mode : {0640u, 0604u, 0664u, 0600u}) {
    chmod((Dir / "a.rpt").c_str(), Mode);
    EXPECT_TRUE(WriteReport(Dir / "a.rpt", "again"));
    EXPECT_EQ(ModeOf(Dir / "a.rpt"), Mode);
  }
}

// A report right under the root folder, whose folder is "/" itself.
TEST(ReportFileTest, ReportInTheRootFolder) {
  const std::string Name = "/talven-report-test-" + std::to_string(getpid()) + ".rpt";
  if (access("/", W_OK) != 0) GTEST_SKIP() << "cannot write in / here";
  WriteFile(Name, "old");
  EXPECT_TRUE(WriteReport(Name, "new"));
  EXPECT_EQ(ReadFile(Name), "new");
  fs::remove(Name);
}

// Gives the value of an extended attribute, or (none) when it cannot be read: it is absent, not
// supported, or longer than the 4096 bytes of the buffer.
std::string Attribute(const std::string& Path, const char* Name) {
  char Value[4096];
  ssize_t Length = getxattr(Path.c_str(), Name, Value, sizeof Value);
  return Length < 0 ? "(none)" : std::string(Value, static_cast<std::size_t>(Length));
}

// A replaced report keeps its owner, group, bits, ACL and user attributes;
// a folder's default ACL does not give a report an ACL it did not have.
TEST(ReportFileTest, KeepsOwnerGroupAclAndAttributes) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  TempDir Dir;
  const std::string Report = Dir / "r.rpt";
  WriteFile(Report, "old");
  ASSERT_EQ(chown(Report.c_str(), 1234, 4242), 0);
  ASSERT_EQ(chmod(Report.c_str(), 0640), 0);
  if (setxattr(Report.c_str(), "user.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "no user attributes on this file system";
  // Without setfacl the comparison of ACLs below proves little, so the owner, group and user
  // attribute are checked first and the test skips only after them.
  bool Acl = std::system(("setfacl -m u:4321:r '" + Report + "' 2>/dev/null").c_str()) == 0;
  const std::string OldAcl = Attribute(Report, "system.posix_acl_access");
  EXPECT_TRUE(WriteReport(Report, "new"));
  struct stat Info;
  ASSERT_EQ(stat(Report.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_uid, 1234u);
  EXPECT_EQ(Info.st_gid, 4242u);
  EXPECT_EQ(Attribute(Report, "user.note"), "kept");
  EXPECT_EQ(Attribute(Report, "system.posix_acl_access"), OldAcl);
  if (!Acl) GTEST_SKIP() << "setfacl (acl) is not installed: the ACL was not tried";
  EXPECT_NE(OldAcl, "(none)");
  // The ACL's mask is the group class of the bits.
  EXPECT_EQ(Info.st_mode & 07777, 0640u);

  // Made before the folder gets its default ACL, so it has none itself. A file created there later
  // inherits one, and the replaced report must not show it.
  WriteFile(Dir / "plain.rpt", "old");
  ASSERT_EQ(chmod((Dir / "plain.rpt").c_str(), 0644), 0);
  ASSERT_EQ(std::system(("setfacl -d -m u:4321:rw '" + Dir.Path + "'").c_str()), 0);
  ASSERT_EQ(Attribute(Dir / "plain.rpt", "system.posix_acl_access"), "(none)");
  EXPECT_TRUE(WriteReport(Dir / "plain.rpt", "new"));
  EXPECT_EQ(Attribute(Dir / "plain.rpt", "system.posix_acl_access"), "(none)");
  EXPECT_EQ(ModeOf(Dir / "plain.rpt"), 0644u);
}

TEST(ReportFileTest, NeverOpensAnInput) {
  TempDir Dir;
  WriteFile(Dir / "s.c", "source");
  // One file gets further names: a hard link, a symbolic link and, below, a longer spelling. The
  // input is given as s.c alone, so the match must be by file, not by name.
  fs::create_hard_link(Dir / "s.c", Dir / "hard.c");
  fs::create_symlink("s.c", Dir / "soft.c");
  for (const std::string& Name :
       {Dir / "s.c", Dir / "hard.c", Dir / "soft.c", Dir.Path + "/./s.c"}) {
    ReportFile Report;
    EXPECT_EQ(OpenReport(Report, Name.c_str(), {Dir / "s.c"}), ReportOpening::kIsAnInput) << Name;
  }
  EXPECT_EQ(ReadFile(Dir / "s.c"), "source");
  EXPECT_EQ(Listing(Dir.Path).size(), 3u) << "nothing left behind";
}

// A source the run has read is the file it read: under a new name it is
// still never the report, while the file that took its old name since, not
// read, is no input.
TEST(ReportFileTest, ASourceReadIsTheFileRead) {
  TempDir Dir;
  WriteFile(Dir / "s.c", "source");
  struct stat Info;
  ASSERT_EQ(stat((Dir / "s.c").c_str(), &Info), 0);
  const std::vector<InputFile> Inputs = {InputFile(Dir / "s.c", {Info.st_dev, Info.st_ino})};
  // Renaming keeps the device and inode. As moved.c still holds the old inode, the new s.c gets
  // another, and so differs from the identity in Inputs though its name is the same.
  fs::rename(Dir / "s.c", Dir / "moved.c");
  WriteFile(Dir / "s.c", "since");
  ReportFile Report;
  EXPECT_EQ(OpenReport(Report, (Dir / "moved.c").c_str(), Inputs), ReportOpening::kIsAnInput);
  EXPECT_TRUE(WriteReport(Dir / "s.c", "report", Inputs));
  EXPECT_EQ(Listing(Dir.Path),
            (std::map<std::string, std::string>{{"moved.c", "source"}, {"s.c", "report"}}));
}

TEST(ReportFileTest, FailedWriteKeepsTheOldReport) {
  TempDir Dir;
  WriteFile(Dir / "r.rpt", "old");
  Outcome Result = RunInChild([&] {
    // Set in the child alone, where 5000 bytes pass the limit of 1000 for a file; the test process
    // keeps its own limit.
    struct rlimit Limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &Limit);
    EndProcess(WriteReport(Dir / "r.rpt", std::string(5000, 'x')) ? 0 : 255);
  });
  EXPECT_EQ(Result.Status, 255);
  EXPECT_EQ(Listing(Dir.Path), (std::map<std::string, std::string>{{"r.rpt", "old"}}));
}

TEST(ReportFileTest, RunningOutOfMemoryKeepsTheOldReport) {
  if (kUnderAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer ends the run on a failed allocation";
  TempDir Dir;
  WriteFile(Dir / "r.rpt", "old");
  // 2 to the 50th bytes is below the string's own maximum, so the request reaches the allocator
  // instead of ending in a length error. As a volatile, the size is read at run time and the
  // compiler cannot reason from it.
  static volatile std::size_t Huge = std::size_t{1} << 50;
  Outcome Result = RunInChild([&] {
    StopOnOutOfMemory();
    ReportFile Report;
    OpenReport(Report, (Dir / "r.rpt").c_str(), {});
    // Memory runs out while the report is open and has text, the moment at which a half-made file
    // could take the old one's place.
    WriteText(ReportStream(Report), std::string(100000, 'x'));
    std::string Hoard;
    Hoard.reserve(Huge);
  });
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Stdout, "out of memory\r\n");
  EXPECT_EQ(Listing(Dir.Path), (std::map<std::string, std::string>{{"r.rpt", "old"}}));
}

}  // namespace
