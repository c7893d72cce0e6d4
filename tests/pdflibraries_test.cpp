#include "pdflibraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

// The PDF's libraries are loaded by a PDF run alone: with any of them
// gone, the text report is written as ever, and a PDF ends the run with a
// message, the old report untouched.
TEST(PdfLibrariesTest, WithoutALibraryOnlyThePdfStops) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding a library needs root";
  TempDir Dir;
  WriteFile(Dir / "a.c", "/*FUNCTION Drawn*/\r\nA function.\r\n/*END\r\n");
  WriteFile(Dir / "list", "a.c\r\n");
  for (const char* Library : kPdfLibraryNames) {
    // Where the loader finds it, as this process found it.
    void* Handle = dlopen(Library, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Handle, nullptr) << Library;
    struct link_map* Map = nullptr;
    ASSERT_EQ(dlinfo(Handle, RTLD_DI_LINKMAP, &Map), 0) << Library;
    const std::string Path = std::filesystem::canonical(Map->l_name);
    auto Hidden = [Path] {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("/dev/null", Path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        _exit(125);
      }
    };
    WriteFile(Dir / "r.pdf", "old report");
    const Outcome Text = RunTalven({"list", "r.txt"}, Dir.Path, {.Setup = Hidden});
    if (Text.Status == 125) GTEST_SKIP() << "cannot hide a library here";
    EXPECT_EQ(Text.Status, 0) << Library;
    EXPECT_EQ(Text.Stdout, "") << Library;
    EXPECT_NE(ReadFile(Dir / "r.txt").find(">>Drawn"), std::string::npos) << Library;
    const Outcome Pdf = RunTalven({"list", "r.pdf"}, Dir.Path, {.Setup = Hidden});
    EXPECT_EQ(Pdf.Status, 1) << Library;
    const std::string Said = std::string("TALVEN: Can't load ") + Library + " for the PDF report: ";
    EXPECT_EQ(Pdf.Stdout.rfind(Said, 0), 0u) << Pdf.Stdout;
    EXPECT_EQ(ReadFile(Dir / "r.pdf"), "old report") << Library;
  }
}

}  // namespace
