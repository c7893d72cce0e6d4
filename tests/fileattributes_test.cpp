#include "fileattributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "test_util.h"

namespace {

TEST(FileAttributesTest, KeepsTheUsersOwnAndTheAccessAclOnly) {
  const struct {
    const char* Name;
    bool Kept;
  } Cases[] = {
      {"user.note", true},
      {"user.", true},
      {"system.posix_acl_access", true},
      {"system.posix_acl_default", false},  // a folder's, not a file's
      {"security.selinux", false},
      {"security.capability", false},
      {"trusted.overlay.origin", false},
      {"users.note", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(KeepsAttribute(C.Name), C.Kept) << C.Name;
}

// What the old file holds: an attribute by its value, "(none)" where it
// has none.
std::string ValueOf(int Fd, const char* Name) {
  char Value[256];
  ssize_t Length = fgetxattr(Fd, Name, Value, sizeof Value);
  return Length < 0 ? "(none)" : std::string(Value, static_cast<std::size_t>(Length));
}

// The system's and the privileged attributes stay behind, and an empty one
// of the user's is kept: being there is what it says.
TEST(FileAttributesTest, CopiesWhatItKeepsEmptyValuesToo) {
  if (geteuid() != 0) GTEST_SKIP() << "trusted.* attributes need root";
  TempDir Dir;
  WriteFile(Dir / "old", "old");
  const std::string Old = Dir / "old";
  if (setxattr(Old.c_str(), "user.empty", "", 0, 0) != 0 ||
      setxattr(Old.c_str(), "user.note", "kept", 4, 0) != 0 ||
      setxattr(Old.c_str(), "trusted.mark", "root's", 6, 0) != 0 ||
      setxattr(Old.c_str(), "security.label", "system's", 8, 0) != 0) {
    GTEST_SKIP() << "this file system takes no such attributes";
  }
  struct stat Info;
  ASSERT_EQ(stat(Old.c_str(), &Info), 0);
  int Folder = open(Dir.Path.c_str(), O_PATH | O_DIRECTORY);
  int New = open((Dir / "new").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(New, 0);
  KeepAttributes(New, Folder, "old", Info);
  EXPECT_EQ(ValueOf(New, "user.empty"), "");
  EXPECT_EQ(ValueOf(New, "user.note"), "kept");
  EXPECT_EQ(ValueOf(New, "trusted.mark"), "(none)");
  EXPECT_EQ(ValueOf(New, "security.label"), "(none)");
  close(New);
  close(Folder);
}

}  // namespace
