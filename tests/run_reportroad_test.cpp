// The report file's road, end to end: how the run puts the new report in
// the old one's place (a new file without a name or with one, beside the
// report or in $TMPDIR, renamed over, copied over or written in place),
// the old report's owner and bits kept, the links on the way, and whatever
// fails or ends the run, the old report byte for byte and nothing left
// behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "report_folder.h"
#include "test_util.h"

namespace {

struct ReportCase {
  const char* Name;
  std::function<void(const TempDir&)> Prepare;  // more files, in the folder
  std::string ReportName;
  std::function<void()> Setup;  // in the child
  int Status;
  // After the warning; "REPORT" for the report's bytes alone; "SILENT"
  // for nothing at all. With either, the warning is on standard error.
  std::string Stdout;
  std::map<std::string, std::string> Changed;  // files whose bytes change
};

// Whatever happens to the report, each case ends with its message and
// status, every other file as it was, and nothing left behind.
TEST(BadInputTest, TheReportIsWholeOrAsItWas) {
  const ReportCase Cases[] = {
      {"a file-size limit, SIGXFSZ ignored",
       nullptr,
       "report",
       [] {
         signal(SIGXFSZ, SIG_IGN);
         LimitTo(RLIMIT_FSIZE, 4096);
       },
       255,
       "TALVEN: Can't write file report: File too large.\r\n",
       {}},
      {"a file-size limit, SIGXFSZ at its default",
       nullptr,
       "report",
       [] { LimitTo(RLIMIT_FSIZE, 4096); },
       255,
       "TALVEN: Can't write file report: File too large.\r\n",
       {}},
      {"a full device",
       nullptr,
       "/dev/full",
       nullptr,
       255,
       "TALVEN: Can't write file /dev/full: No space left on device.\r\n",
       {}},
      {"the null device", nullptr, "/dev/null", nullptr, 0, "", {}},
      {"standard output's file", nullptr, "/dev/stdout", nullptr, 0, "REPORT", {}},
      {"a link to the source",
       [](const TempDir& Dir) { std::filesystem::create_symlink("s.c", Dir / "link.rpt"); },
       "link.rpt",
       nullptr,
       1,
       "TALVEN: Report file link.rpt is also an input file.\r\n",
       {}},
      {"a link to the old report",
       [](const TempDir& Dir) { std::filesystem::create_symlink("report", Dir / "link.rpt"); },
       "link.rpt",
       nullptr,
       0,
       "",
       {{"report", "REPORT"}}},
      {"a folder that does not exist",
       nullptr,
       "none/report",
       nullptr,
       1,
       "TALVEN: Can't open file none/report.\r\n",
       {}},
      {"a folder that is an input, though never read",
       [](const TempDir& Dir) {
         std::filesystem::create_directory(Dir / "sub");
         WriteFile(Dir / "broken.c", "/*DATA b*/\r\n");
         WriteFile(Dir / "list", "s.c\r\nbroken.c\r\nsub\r\n");
       },
       "sub",
       nullptr,
       1,
       "TALVEN: Unexpected end of file at line 2 in file broken.c\r\n"
       "The block starts at line 1 with the following text:\r\n/*DATA b*/\r\r\n\r\n"
       "TALVEN: Report file sub is also an input file.\r\n",
       {}},
      {"a close that fails (a deferred write error)",
       nullptr,
       "report",
       [] {
         PreloadIoFailure("TALVEN_FAIL_CLOSE", std::filesystem::current_path().string() + "/#");
       },
       255,
       "TALVEN: Can't write file report: Input/output error.\r\n",
       {}},
      {"a close that fails, the new file named",
       nullptr,
       "report",
       [] {
         PreloadIoFailure("TALVEN_FAIL_CLOSE",
                          std::filesystem::current_path().string() + "/.talven-");
         setenv("TALVEN_NO_TMPFILE", "1", 1);
       },
       255,
       "TALVEN: Can't write file report: Input/output error.\r\n",
       {}},
      {"a chain of 40 links",
       [](const TempDir& Dir) {
         for (int i = 0; i < 40; ++i) {
           std::filesystem::create_symlink(i == 39 ? "report" : "link" + std::to_string(i + 1),
                                           Dir / ("link" + std::to_string(i)));
         }
       },
       "link0",
       nullptr,
       0,
       "",
       {{"report", "REPORT"}}},
      {"a chain of 41 links, one more than the system follows",
       [](const TempDir& Dir) {
         for (int i = 0; i < 41; ++i) {
           std::filesystem::create_symlink(i == 40 ? "report" : "link" + std::to_string(i + 1),
                                           Dir / ("link" + std::to_string(i)));
         }
       },
       "link0",
       nullptr,
       1,
       "TALVEN: Can't open file link0.\r\n",
       {}},
      {"a relative link in a subfolder, its target not there yet",
       [](const TempDir& Dir) {
         std::filesystem::create_directory(Dir / "sub");
         std::filesystem::create_symlink("made.rpt", Dir / "sub/r.rpt");
       },
       "sub/r.rpt",
       nullptr,
       0,
       "",
       {{"sub/made.rpt", "REPORT"}}},
  };
  ReportFolder Folder(ManyBlocks(100, 3));
  for (const ReportCase& Case : Cases) {
    TempDir Dir;
    std::filesystem::copy(Folder.Dir.Path, Dir.Path, std::filesystem::copy_options::recursive);
    if (Case.Prepare) Case.Prepare(Dir);
    std::map<std::string, std::string> Expected = Listing(Dir.Path);
    for (const auto& [Name, Bytes] : Case.Changed)
      Expected[Name] = Bytes == "REPORT" ? Folder.Golden : Bytes;
    Outcome Run = RunTalven({"list", Case.ReportName}, Dir.Path, {.Setup = Case.Setup});
    EXPECT_EQ(Run.Status, Case.Status) << Case.Name;
    // With the report on standard output, the messages go to standard
    // error.
    std::string Printed = Case.Stdout == "REPORT"   ? Folder.Golden
                          : Case.Stdout == "SILENT" ? ""
                                                    : kWarning + Case.Stdout;
    EXPECT_EQ(Run.Stderr, Case.Stdout == "REPORT" || Case.Stdout == "SILENT" ? kWarning : "")
        << Case.Name;
    EXPECT_TRUE(SameBytes(Run.Stdout, Printed)) << Case.Name << ":\n" << Run.Stdout.substr(0, 300);
    EXPECT_TRUE(Listing(Dir.Path) == Expected) << Case.Name;
  }
}

// A report on a FIFO whose reader is slow, the writer stopped and continued
// again and again: each stop cuts a write short, and the writing goes on
// from where it was cut, so the whole report arrives.
TEST(BadInputTest, ShortWritesResumeWhereTheyStopped) {
  ReportFolder Folder(ManyBlocks(10000, 10));
  ASSERT_GT(Folder.Golden.size(), 6u << 20);
  ASSERT_EQ(mkfifo((Folder.Dir / "fifo").c_str(), 0600), 0);
  RunningTalven Run;
  StartTalven(Run, {"list", "fifo"}, Folder.Dir.Path);
  std::string Received;
  std::atomic<bool> Reading = true;
  std::thread Reader([&] {
    int Fd = open((Folder.Dir / "fifo").c_str(), O_RDONLY);
    char Buffer[16384];
    for (ssize_t Got; (Got = read(Fd, Buffer, sizeof Buffer)) > 0;) {
      Received.append(Buffer, static_cast<std::size_t>(Got));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    close(Fd);
    Reading = false;
  });
  for (int Stop = 0; Reading && Stop < 20000; ++Stop) {
    kill(Run.Pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(Run.Pid, SIGCONT);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  Reader.join();
  Outcome Result = FinishTalven(Run);
  EXPECT_EQ(Result.Status, 0);
  EXPECT_TRUE(SameBytes(Received, Folder.Golden));
}

// fs.protected_symlinks set for a test, and put back after it.
struct ProtectedLinks {
  explicit ProtectedLinks(char Value) {
    Saved = ReadFile(kPath);
    std::ofstream(kPath) << Value;
    Set = ReadFile(kPath).starts_with(std::string(1, Value));
  }
  ~ProtectedLinks() {
    if (!Saved.empty()) std::ofstream(kPath) << Saved;
  }
  static constexpr const char* kPath = "/proc/sys/fs/protected_symlinks";
  std::string Saved;
  bool Set = false;
};

// A link that another user planted in a sticky world-writable folder is
// followed only where the kernel would follow it.
TEST(BadInputTest, ProtectedLinksAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  ReportFolder Folder("/*DATA x*/\r\n/*END\r\n");
  const TempDir& Dir = Folder.Dir;
  std::filesystem::create_directory(Dir / "tmp");
  chmod((Dir / "tmp").c_str(), 01777);
  WriteFile(Dir / "victim", "victim\n");
  std::filesystem::create_symlink("../victim", Dir / "tmp/planted.rpt");
  std::filesystem::create_symlink("../made", Dir / "tmp/dangling.rpt");
  for (const char* Link : {"tmp/planted.rpt", "tmp/dangling.rpt"}) {
    ASSERT_EQ(lchown((Dir / Link).c_str(), 65534, 65534), 0);
  }
  const auto Before = Listing(Dir.Path);
  {
    ProtectedLinks On('1');
    if (!On.Set) GTEST_SKIP() << "cannot set fs.protected_symlinks here";
    for (const char* Link : {"tmp/planted.rpt", "tmp/dangling.rpt"}) {
      Outcome Run = RunTalven({"list", Link}, Dir.Path);
      EXPECT_EQ(Run.Status, 1) << Link;
      EXPECT_EQ(Run.Stdout, std::string("TALVEN: Can't open file ") + Link + ".\r\n");
      EXPECT_TRUE(Listing(Dir.Path) == Before) << Link;
    }
    // The runner's own link is followed.
    ASSERT_EQ(lchown((Dir / "tmp/planted.rpt").c_str(), 0, 0), 0);
    EXPECT_EQ(RunTalven({"list", "tmp/planted.rpt"}, Dir.Path).Status, 0);
    EXPECT_EQ(ReadFile(Dir / "victim"), Folder.Golden);
  }
  // Without the protection, the kernel follows any link, and so does the run.
  ProtectedLinks Off('0');
  EXPECT_EQ(RunTalven({"list", "tmp/dangling.rpt"}, Dir.Path).Status, 0);
  EXPECT_EQ(ReadFile(Dir / "made"), Folder.Golden);
}

// A member of the report's group who is not its owner replaces it: the
// group stays, and so do the bits, so the owner is not locked out.
TEST(BadInputTest, TheGroupStaysForAMemberOfIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  ReportFolder Folder("/*DATA x*/\r\n/*END\r\n");
  const TempDir& Dir = Folder.Dir;
  std::string Program = ReachableRun(Folder);
  std::filesystem::create_directory(Dir / "out");
  chmod((Dir / "out").c_str(), 0777);
  WriteFile(Dir / "out/report", kOldReport);
  ASSERT_EQ(chown((Dir / "out/report").c_str(), 1234, 4242), 0);
  chmod((Dir / "out/report").c_str(), 0660);
  Outcome Run = RunTalven({"list", "out/report"}, Dir.Path,
                          {.Uid = 65534, .Groups = {4242}, .Program = Program});
  if (Run.Status == 126) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(Run.Status, 0);
  struct stat Info;
  ASSERT_EQ(stat((Dir / "out/report").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_uid, 65534u) << "only root may give a file away";
  EXPECT_EQ(Info.st_gid, 4242u);
  EXPECT_EQ(Info.st_mode & 07777, 0660u);
  EXPECT_EQ(Listing(Dir / "out"), (std::map<std::string, std::string>{{"report", Folder.Golden}}));
  // A report its owner may write but not read is replaced all the same.
  ASSERT_EQ(chmod((Dir / "out/report").c_str(), 0200), 0);
  WriteFile(Dir / "out/report", kOldReport);
  Run = RunTalven({"list", "out/report"}, Dir.Path, {.Uid = 65534, .Program = Program});
  EXPECT_EQ(Run.Status, 0);
  ASSERT_EQ(stat((Dir / "out/report").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0200u);
  EXPECT_EQ(ReadFile(Dir / "out/report"), Folder.Golden);
}

// Reports the run may write but not rename over: another user's in a
// sticky folder, and a bind-mounted file. Each is written in place.
TEST(BadInputTest, ReportsThatCannotBeRenamedOverAreWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user and to mount";
  ReportFolder Folder("/*DATA x*/\r\n/*END\r\n");
  const TempDir& Dir = Folder.Dir;
  std::string Program = ReachableRun(Folder);
  std::filesystem::create_directory(Dir / "sticky");
  chmod((Dir / "sticky").c_str(), 01777);
  WriteFile(Dir / "sticky/report", kOldReport);
  chmod((Dir / "sticky/report").c_str(), 0666);
  Outcome Run = RunTalven({"list", "sticky/report"}, Dir.Path, {.Uid = 65534, .Program = Program});
  if (Run.Status == 126) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Stdout, "");
  EXPECT_EQ(Listing(Dir / "sticky"),
            (std::map<std::string, std::string>{{"report", Folder.Golden}}));
  struct stat Info;
  ASSERT_EQ(stat((Dir / "sticky/report").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_uid, 0u) << "written in place, the file is still its owner's";

  std::filesystem::create_directory(Dir / "bound");
  WriteFile(Dir / "outside.rpt", kOldReport);
  WriteFile(Dir / "bound/report", "");
  std::string Bind = "mount --bind '" + Dir / "outside.rpt" + "' '" + Dir / "bound/report" + "'";
  if (std::system(Bind.c_str()) != 0) GTEST_SKIP() << "cannot bind-mount a file here";
  Outcome Bound = RunTalven({"list", "bound/report"}, Dir.Path);
  EXPECT_EQ(Bound.Status, 0);
  EXPECT_EQ(Bound.Stdout, "");
  EXPECT_EQ(Listing(Dir / "bound"),
            (std::map<std::string, std::string>{{"report", Folder.Golden}}));
  EXPECT_EQ(std::system(("umount '" + Dir / "bound/report" + "'").c_str()), 0);
  EXPECT_EQ(ReadFile(Dir / "outside.rpt"), Folder.Golden);

  // A file bound into a folder of a read-only mount: no file can be made
  // beside it (EROFS), but the file itself takes the report.
  std::filesystem::create_directories(Dir / "source/inner");
  std::filesystem::create_directory(Dir / "ro");
  WriteFile(Dir / "source/inner/report", "");
  WriteFile(Dir / "outside.rpt", kOldReport);
  const std::string Ro = Dir / "ro";
  ASSERT_EQ(std::system(("mount --bind '" + Dir / "source" + "' '" + Ro + "' && mount -o " +
                         "remount,bind,ro '" + Ro + "' && mount --bind '" + Dir / "outside.rpt" +
                         "' '" + Ro + "/inner/report'")
                            .c_str()),
            0);
  Outcome ReadOnly = RunTalven({"list", "ro/inner/report"}, Dir.Path);
  EXPECT_EQ(ReadOnly.Status, 0);
  EXPECT_EQ(ReadOnly.Stdout, "");
  EXPECT_EQ(std::system(("umount '" + Ro + "/inner/report' && umount '" + Ro + "'").c_str()), 0);
  EXPECT_EQ(ReadFile(Dir / "outside.rpt"), Folder.Golden);
}

// The owner of a report in a sticky folder, the folder's owner too, puts a
// link in its place while another user's run writes the new report: the
// kernel would follow such a link, protected links or not, but the copy
// over the old report never does, and the file it leads to stays as it
// was.
TEST(BadInputTest, ALinkSwappedInForTheReportIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  ReportFolder Folder(ManyBlocks(10000, 10));
  const TempDir& Dir = Folder.Dir;
  std::string Program = ReachableRun(Folder);
  const std::string Sticky = Dir / "sticky";
  std::filesystem::create_directory(Sticky);
  ASSERT_EQ(chown(Sticky.c_str(), 1234, 1234), 0);
  chmod(Sticky.c_str(), 01777);
  // The runner's own file, which the link leads to.
  WriteFile(Dir / "mine", "mine\n");
  ASSERT_EQ(chown((Dir / "mine").c_str(), 65534, 65534), 0);
  // A run that gets past its writing before it is caught, on a busy
  // machine, is tried again with the old report put back.
  std::unique_ptr<RunningTalven> Running;
  bool Stopped = false;
  for (int Try = 0; Try < 5 && !Stopped; ++Try) {
    WriteFile(Sticky + "/report", kOldReport);
    ASSERT_EQ(chown((Sticky + "/report").c_str(), 1234, 1234), 0);
    chmod((Sticky + "/report").c_str(), 0666);
    Running = std::make_unique<RunningTalven>();
    StartTalven(*Running, {"list", "sticky/report"}, Dir.Path, {.Uid = 65534, .Program = Program});
    Stopped = StopWhileWriting(*Running, Sticky);
    if (!Stopped) FinishTalven(*Running);
  }
  ASSERT_TRUE(Stopped) << "no run was caught while it wrote";
  RunningTalven& Run = *Running;
  std::filesystem::create_symlink(Dir / "mine", Sticky + "/swap");
  ASSERT_EQ(lchown((Sticky + "/swap").c_str(), 1234, 1234), 0);
  std::filesystem::rename(Sticky + "/swap", Sticky + "/report");
  kill(Run.Pid, SIGCONT);
  Outcome Ended = FinishTalven(Run);
  EXPECT_EQ(Ended.Status, 255);
  EXPECT_EQ(Ended.Stdout, kWarning +
                              "TALVEN: Can't write file sticky/report: Too many levels of "
                              "symbolic links.\r\n");
  EXPECT_EQ(ReadFile(Dir / "mine"), "mine\n");
  EXPECT_EQ(Listing(Sticky),
            (std::map<std::string, std::string>{{"report", "-> " + Dir / "mine"}}));
}

// An append-only folder lets files be made but none removed or renamed
// over: the report is still replaced whole or not at all, and nothing is
// left there; a new file that cannot be removed is emptied and named.
TEST(BadInputTest, AppendOnlyFolder) {
  LoopMount Ext4("ext4");
  if (!Ext4.Mounted) GTEST_SKIP() << Ext4.Why;
  ReportFolder Folder(ManyBlocks(10000, 10));
  const std::string Kept = Ext4.Path + "/kept";
  std::filesystem::create_directory(Kept);
  WriteFile(Kept + "/report", kOldReport);
  if (std::system(("chattr +a '" + Kept + "'").c_str()) != 0) GTEST_SKIP() << "no chattr +a";
  const std::string Report = Kept + "/report";
  // A failed run: the old report and nothing else.
  Outcome Failed = RunTalven({"list", Report}, Folder.Dir.Path, {.Setup = [] {
                               signal(SIGXFSZ, SIG_IGN);
                               LimitTo(RLIMIT_FSIZE, 1 << 20);
                             }});
  EXPECT_EQ(Failed.Status, 255);
  EXPECT_EQ(Failed.Stdout,
            kWarning + "TALVEN: Can't write file " + Report + ": File too large.\r\n");
  EXPECT_TRUE(Listing(Kept) == (std::map<std::string, std::string>{{"report", kOldReport}}));
  // A complete one: the report replaced, nothing else.
  Outcome Run = RunTalven({"list", Report}, Folder.Dir.Path);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Run.Stdout, kWarning);
  EXPECT_TRUE(Listing(Kept) == (std::map<std::string, std::string>{{"report", Folder.Golden}}));
  // A new report in such a folder is made there.
  Outcome New = RunTalven({"list", Kept + "/new"}, Folder.Dir.Path);
  EXPECT_EQ(New.Status, 0);
  EXPECT_TRUE(SameBytes(ReadFile(Kept + "/new"), Folder.Golden));

  // The folder turns append-only while the report is written.
  const std::string Late = Ext4.Path + "/late";
  std::filesystem::create_directory(Late);
  WriteFile(Late + "/report", kOldReport);
  RunningTalven Writing;
  StartTalven(Writing, {"list", Late + "/report"}, Folder.Dir.Path);
  // Well into the writing, past the look at the folder when the report
  // was opened.
  ASSERT_TRUE(StopWhileWriting(Writing, Late, 1 << 20));
  EXPECT_EQ(std::system(("chattr +a '" + Late + "'").c_str()), 0);
  kill(Writing.Pid, SIGCONT);
  Outcome Ended = FinishTalven(Writing);
  EXPECT_EQ(Ended.Status, 0);
  auto Left = Listing(Late);
  EXPECT_TRUE(SameBytes(Left["report"], Folder.Golden));
  ASSERT_EQ(Left.size(), 2u) << "the new file's name, which cannot go";
  const std::string LeftName =
      Left.begin()->first == "report" ? Left.rbegin()->first : Left.begin()->first;
  EXPECT_EQ(Left[LeftName], "") << "it is emptied";
  EXPECT_EQ(Ended.Stdout, kWarning + "TALVEN: Can't remove file " + Late + "/" + LeftName +
                              ": Operation not permitted; it is left empty.\r\n");
}

// Where strace is installed: the new file reaches the disk before it
// replaces the old report, and a name that another file took meanwhile
// makes the run try another.
TEST(BadInputTest, SyncedBeforeItReplacesAndNamedAfresh) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  ReportFolder Folder("/*DATA x*/\r\n/*END\r\n");
  const TempDir& Dir = Folder.Dir;
  std::string Trace = Dir / "trace";
  // LeakSanitizer cannot work under a tracer.
  std::string Command = "cd '" + Dir.Path + "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o '" +
                        Trace + "' -e trace=fdatasync,fsync,linkat,renameat,renameat2 '" +
                        TALVEN_BINARY + "' list report >/dev/null";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  std::string Calls = ReadFile(Trace);
  std::filesystem::remove(Trace);
  std::size_t Sync = Calls.find("fdatasync(");
  std::size_t Rename = Calls.find("rename");
  ASSERT_NE(Sync, std::string::npos) << Calls;
  EXPECT_LT(Sync, Calls.find("linkat(")) << Calls;
  EXPECT_LT(Sync, Rename) << Calls;
  EXPECT_EQ(ReadFile(Dir / "report"), Folder.Golden);
  // The first name tried is taken: for a report there, and for a new one.
  for (const char* Report : {"report", "new"}) {
    std::string Clash = "cd '" + Dir.Path +
                        "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o /dev/null " +
                        "-e inject=linkat:error=EEXIST:when=1 '" + TALVEN_BINARY + "' list " +
                        Report + " >/dev/null";
    EXPECT_EQ(std::system(Clash.c_str()), 0) << Report;
    EXPECT_EQ(ReadFile(Dir / Report), Folder.Golden) << Report;
  }
  EXPECT_EQ(Listing(Dir.Path).size(), 4u) << "s.c, list, report and new: nothing left";
  // Where there are no unnamed files: the name the new file is made with
  // is taken. The trace of a first run tells which openat makes it.
  const std::string Shim =
      std::string("LD_PRELOAD='") + TALVEN_IO_SHIM +
      "' TALVEN_NO_TMPFILE=1 ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0";
  const std::string Traced = "cd '" + Dir.Path + "' && " + Shim + " strace -qq -o '" + Trace +
                             "' -e trace=openat '" + TALVEN_BINARY + "' list report >/dev/null";
  ASSERT_EQ(std::system(Traced.c_str()), 0);
  std::istringstream Opens(ReadFile(Trace));
  int Excl = 0, Count = 0;
  for (std::string Line; std::getline(Opens, Line);) {
    ++Count;
    if (Excl == 0 && Line.find("O_EXCL") != std::string::npos) Excl = Count;
  }
  ASSERT_GT(Excl, 0) << "no new file made with O_EXCL";
  WriteFile(Dir / "report", kOldReport);
  const std::string Clash = "cd '" + Dir.Path + "' && " + Shim +
                            " strace -qq -o /dev/null -e trace=openat -e inject=openat:error=" +
                            "EEXIST:when=" + std::to_string(Excl) + " '" + TALVEN_BINARY +
                            "' list report >/dev/null";
  EXPECT_EQ(std::system(Clash.c_str()), 0);
  EXPECT_EQ(ReadFile(Dir / "report"), Folder.Golden);
  std::filesystem::remove(Trace);
  EXPECT_EQ(Listing(Dir.Path).size(), 4u) << "nothing left";
}

// A report copied over in place (it has a second name) reaches the disk
// before the run ends: the sync follows the last write and the cut to
// length.
TEST(BadInputTest, ACopyOverTheOldReportIsSynced) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  ReportFolder Folder(ManyBlocks(100, 3));
  const TempDir& Dir = Folder.Dir;
  std::filesystem::create_hard_link(Dir / "report", Dir / "published");
  const std::string Trace = Dir.Path + ".trace";
  std::string Command = "cd '" + Dir.Path + "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -o '" +
                        Trace + "' -e trace=pwrite64,ftruncate,fdatasync,fsync '" + TALVEN_BINARY +
                        "' list report >/dev/null";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  std::string Calls = ReadFile(Trace);
  std::filesystem::remove(Trace);
  std::size_t LastWrite = Calls.rfind("pwrite64(");
  std::size_t Cut = Calls.rfind("ftruncate(");
  std::size_t Sync = Calls.rfind("fdatasync(");
  ASSERT_NE(LastWrite, std::string::npos) << Calls;
  ASSERT_NE(Sync, std::string::npos) << Calls;
  EXPECT_LT(LastWrite, Sync) << Calls;
  EXPECT_LT(Cut, Sync) << Calls;
  EXPECT_EQ(ReadFile(Dir / "published"), Folder.Golden);
}

// However many times the report is checked against the inputs (where it is
// renamed over, where it is copied over, a second name, and where it is
// new), a source read is never looked up again by name: the check takes the
// file read. The list is looked up once for the whole run.
TEST(BadInputTest, EachInputIsLookedUpOnceAtMost) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  ReportFolder Folder(ManyBlocks(100, 3));
  const TempDir& Dir = Folder.Dir;
  WriteFile(Dir / "linked", kOldReport);
  std::filesystem::create_hard_link(Dir / "linked", Dir / "published");
  const std::string Trace = Dir.Path + ".trace";
  for (const char* Report : {"report", "linked", "new"}) {
    std::string Command = "cd '" + Dir.Path + "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -o '" +
                          Trace + "' -e trace=stat,lstat,newfstatat,statx '" + TALVEN_BINARY +
                          "' list " + Report + " >/dev/null";
    ASSERT_EQ(std::system(Command.c_str()), 0) << Report;
    std::string Calls = ReadFile(Trace);
    for (const char* Input : {"\"s.c\"", "\"list\""}) {
      std::size_t Count = 0;
      for (std::size_t At = Calls.find(Input); At != std::string::npos;
           At = Calls.find(Input, At + 1)) {
        ++Count;
      }
      const bool Looked = std::string(Input) == "\"list\"" && std::string(Report) != "new";
      EXPECT_EQ(Count, Looked ? 1u : 0u) << Report << " " << Input << Calls;
    }
    EXPECT_EQ(ReadFile(Dir / Report), Folder.Golden) << Report;
  }
  std::filesystem::remove(Trace);
}

// A limit of no bytes at all: nothing is written, so nothing is left,
// whatever the road and whether the new file could have been unnamed.
TEST(BadInputTest, AFileSizeLimitOfNothingLeavesNothing) {
  ReportFolder Folder(ManyBlocks(100, 3));
  const TempDir& Dir = Folder.Dir;
  std::filesystem::create_hard_link(Dir / "report", Dir / "published");
  for (const char* Report : {"report", "new"}) {
    for (bool Unnamed : {true, false}) {
      const auto Before = Listing(Dir.Path);
      // The warning, printed to a file too, meets the limit first, and
      // with small buffers before the report is opened: SIGXFSZ ignored.
      Outcome Run = RunTalven({"list", Report}, Dir.Path, {.Setup = [Unnamed] {
                                signal(SIGXFSZ, SIG_IGN);
                                LimitTo(RLIMIT_FSIZE, 0);
                                if (!Unnamed) PreloadIoFailure("TALVEN_NO_TMPFILE", "1");
                              }});
      const std::string Where = std::string(Report) + (Unnamed ? "" : ", named");
      // The limit holds for the file that catches standard output too.
      EXPECT_EQ(Run.Status, 255) << Where;
      EXPECT_TRUE(Listing(Dir.Path) == Before) << Where;
    }
  }
}

// A report on standard output that cannot be written there: the message,
// on standard error, names the report as given. One that was closed when
// the run began is no place to write either, though the run keeps its
// descriptor taken meanwhile; a name of something else is still written.
TEST(BadInputTest, StandardOutputThatCannotBeWritten) {
  ReportFolder Folder(ManyBlocks(100, 3));
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    std::string Reason;
  };
  auto Full = [] {
    int Fd = open("/dev/full", O_WRONLY);
    dup2(Fd, STDOUT_FILENO);
    close(Fd);
  };
  auto Closed = [] { close(STDOUT_FILENO); };
  const Case Cases[] = {
      {"-", Full, "No space left on device"},
      {"/dev/stdout", Full, "No space left on device"},
      {"-", Closed, "Bad file descriptor"},
      {"/dev/stdout", Closed, "Bad file descriptor"},
      {"/proc/self/fd/1", Closed, "Bad file descriptor"},
  };
  for (const Case& C : Cases) {
    Outcome Run = RunTalven({"list", C.Name}, Folder.Dir.Path, {.Setup = C.Setup});
    EXPECT_EQ(Run.Status, 255) << C.Name << ": " << C.Reason;
    EXPECT_EQ(Run.Stderr,
              kWarning + "TALVEN: Can't write file " + C.Name + ": " + C.Reason + ".\r\n")
        << C.Name;
  }
  Outcome Null = RunTalven({"list", "/dev/null"}, Folder.Dir.Path, {.Setup = Closed});
  EXPECT_EQ(Null.Status, 0);
  EXPECT_EQ(Null.Stderr, "");
}

// The signals whose default action ends a process, SIGKILL aside.
std::vector<int> EndingSignals() {
  std::vector<int> Signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};
  Signals.push_back(SIGRTMIN);
  Signals.push_back(SIGRTMAX);
  return Signals;
}

// AddressSanitizer keeps these for its own reports, and ends the run its
// own way.
bool SanitizerTakes(int Signal) {
  return kUnderAddressSanitizer && (Signal == SIGSEGV || Signal == SIGBUS || Signal == SIGFPE);
}

struct SignalRun {
  int Signal;
  bool Ignored = false;  // the run starts with it ignored (nohup)
  bool Unnamed = true;   // false: as on a file system without unnamed files
};

// Runs talven in Dir with the report "report" there and sends it the
// signal while the new report is open. A run that gets past that moment on
// a busy machine is tried again, with the old report put back.
Outcome SignalledWhileWriting(const std::string& Dir, const SignalRun& How) {
  const int Signal = How.Signal;
  for (int Try = 0; Try < 5; ++Try) {
    RunningTalven Run;
    StartTalven(Run, {"list", "report"}, Dir, {.Setup = [How] {
                  if (How.Signal != SIGKILL) signal(How.Signal, How.Ignored ? SIG_IGN : SIG_DFL);
                  LimitTo(RLIMIT_CORE, 0);
                  if (!How.Unnamed) PreloadIoFailure("TALVEN_NO_TMPFILE", "1");
                }});
    bool Stopped = StopWhileWriting(Run, Dir);
    if (Stopped) {
      kill(Run.Pid, Signal);
      kill(Run.Pid, SIGCONT);
      return FinishTalven(Run);
    }
    FinishTalven(Run);
    WriteFile(Dir + "/report", kOldReport);
  }
  ADD_FAILURE() << "signal " << Signal << ": no run was caught while it wrote";
  return {};
}

// Any signal that ends the run while the report is written, SIGKILL too:
// the old report stays byte for byte and nothing is left behind, as the
// new file has no name until it is complete.
TEST(BadInputTest, NoSignalLeavesTheNewFileBehind) {
  ReportFolder Folder(ManyBlocks(10000, 10));
  const std::map<std::string, std::string> Before = Listing(Folder.Dir.Path);
  std::vector<int> Signals = EndingSignals();
  Signals.push_back(SIGKILL);
  for (int Signal : Signals) {
    Outcome Result = SignalledWhileWriting(Folder.Dir.Path, {Signal});
    if (!SanitizerTakes(Signal)) {
      EXPECT_EQ(Result.Status, -Signal) << strsignal(Signal);
    }
    EXPECT_TRUE(Listing(Folder.Dir.Path) == Before) << strsignal(Signal);
  }
  // An ignored signal stays ignored: the run goes on to its end.
  Outcome Ignored = SignalledWhileWriting(Folder.Dir.Path, {SIGHUP, true});
  EXPECT_EQ(Ignored.Status, 0);
  EXPECT_TRUE(SameBytes(ReadFile(Folder.Dir / "report"), Folder.Golden));
}

// Where the file system has no unnamed files, the new file has a name
// while it is written, and every signal that can be caught removes it.
TEST(BadInputTest, SignalsRemoveANamedNewFile) {
  ReportFolder Folder(ManyBlocks(10000, 10));
  const std::map<std::string, std::string> Before = Listing(Folder.Dir.Path);
  for (int Signal : EndingSignals()) {
    // The sanitizer's own handler stays, and ends the run without a word to
    // the new file.
    if (SanitizerTakes(Signal)) continue;
    Outcome Result = SignalledWhileWriting(Folder.Dir.Path, {Signal, false, false});
    EXPECT_EQ(Result.Status, -Signal) << strsignal(Signal);
    EXPECT_TRUE(Listing(Folder.Dir.Path) == Before) << strsignal(Signal);
  }
}

// A second process swaps the report's name between a plain file and a link
// to the source while talven runs: the source never changes.
TEST(BadInputTest, ReportNameRacedAgainstALinkToTheSource) {
  ReportFolder Folder(ManyBlocks(20, 2));
  const TempDir& Dir = Folder.Dir;
  const std::string Source = ReadFile(Dir / "s.c");
  std::atomic<bool> Done = false;
  std::thread Swapper([&] {
    for (int i = 0; !Done; ++i) {
      std::error_code Ignored;
      std::filesystem::remove(Dir / "swap", Ignored);
      if (i % 2) {
        std::filesystem::create_symlink("s.c", Dir / "swap", Ignored);
      } else {
        WriteFile(Dir / "swap", kOldReport);
      }
      std::filesystem::rename(Dir / "swap", Dir / "report", Ignored);
    }
  });
  int Refused = 0, Written = 0;
  for (int Run = 0; Run < 200; ++Run) {
    Outcome Result = RunTalven({"list", "report"}, Dir.Path);
    Refused += Result.Status == 1;
    Written += Result.Status == 0;
  }
  Done = true;
  Swapper.join();
  EXPECT_EQ(ReadFile(Dir / "s.c"), Source);
  EXPECT_EQ(Refused + Written, 200);
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path)) {
    EXPECT_FALSE(Entry.path().filename().string().starts_with(".talven-")) << Entry.path();
  }
}

// Where the run may not create a file beside the report, it writes the
// report in place.
TEST(BadInputTest, ReportInAFolderTheRunMayNotWrite) {
  int Uid = OrdinaryUser();
  ReportFolder Folder("/*DATA x*/\r\n/*END\r\n");
  const TempDir& Dir = Folder.Dir;
  std::string Program = ReachableRun(Folder);
  std::filesystem::create_directory(Dir / "shut");
  WriteFile(Dir / "shut/report", kOldReport);
  chmod((Dir / "shut/report").c_str(), 0666);
  chmod((Dir / "shut").c_str(), 0555);
  Outcome Run = RunTalven({"list", "shut/report"}, Dir.Path, {.Uid = Uid, .Program = Program});
  if (Run.Status == 126) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(Run.Status, 0);
  EXPECT_EQ(Listing(Dir / "shut"), (std::map<std::string, std::string>{{"report", Folder.Golden}}));
  Outcome New = RunTalven({"list", "shut/new"}, Dir.Path, {.Uid = Uid, .Program = Program});
  EXPECT_EQ(New.Status, 1);
  EXPECT_EQ(New.Stdout, "TALVEN: Can't open file shut/new.\r\n");
}

}  // namespace

// Every road by which a report can take the old one's place, on a small
// loop-mounted ext4: a full disk, a file-size limit and a signal while it
// is written each leave the old report byte for byte, every other name of
// it too, and no file behind, beside it or in $TMPDIR; a run that ends
// well leaves the new report under every name.
TEST(BadInputTest, EveryRoadKeepsTheOldReport) {
  LoopMount Disk("ext4");
  if (!Disk.Mounted) GTEST_SKIP() << Disk.Why;
  ReportFolder Folder(ManyBlocks(2000, 10));
  const std::string Program = ReachableRun(Folder);
  chmod(Disk.Dir.Path.c_str(), 0755);  // reachable for the ordinary user
  const double Size = static_cast<double>(Folder.Golden.size());
  struct Road {
    const char* Name;
    bool AsNobody;
    bool Beside;  // the new file is made beside the report, else in $TMPDIR
    // Makes the folder F, the old report in it, and gives the report's name.
    std::function<std::string(const std::string& F)> Prepare;
    std::function<void(const std::string& F)> Undo = nullptr;
  };
  auto Old = [](const std::string& F) {
    WriteFile(F + "/report", kOldReport);
    return F + "/report";
  };
  auto Attribute = [](const std::string& F, const char* Flag) {
    return std::system(("chattr " + std::string(Flag) + " '" + F + "'").c_str()) == 0;
  };
  int Removed = -1;  // the removed report's descriptor, the run's too
  const Road Roads[] = {
      {"renamed over", false, true, Old},
      {"a report with another name", false, true,
       [&](const std::string& F) {
         std::string Name = Old(F);
         std::filesystem::create_hard_link(Name, F + "/published");
         return Name;
       }},
      {"an append-only folder", false, true,
       [&](const std::string& F) {
         std::string Name = Old(F);
         EXPECT_TRUE(Attribute(F, "+a"));
         return Name;
       },
       [&](const std::string& F) { Attribute(F, "-a"); }},
      {"an immutable folder", false, false,
       [&](const std::string& F) {
         std::string Name = Old(F);
         EXPECT_TRUE(Attribute(F, "+i"));
         return Name;
       },
       [&](const std::string& F) { Attribute(F, "-i"); }},
      {"a folder an ordinary user may not write", true, false,
       [&](const std::string& F) {
         std::string Name = Old(F);
         EXPECT_EQ(chown(Name.c_str(), 65534, 65534), 0);
         chmod(F.c_str(), 0755);
         return Name;
       }},
      {"another user's report in a sticky folder", true, true,
       [&](const std::string& F) {
         std::string Name = Old(F);
         chmod(Name.c_str(), 0666);
         chmod(F.c_str(), 01777);
         return Name;
       }},
      {"a bind-mounted report", false, true,
       [&](const std::string& F) {
         WriteFile(F + ".outside", kOldReport);
         WriteFile(F + "/report", "");
         std::string Bind = "mount --bind '" + F + ".outside' '" + F + "/report'";
         EXPECT_EQ(std::system(Bind.c_str()), 0);
         return F + "/report";
       },
       [&](const std::string& F) {
         EXPECT_EQ(std::system(("umount '" + F + "/report'").c_str()), 0);
       }},
      {"an open report without a name", false, false,
       [&](const std::string& F) {
         std::string Name = Old(F);
         Removed = open(Name.c_str(), O_RDWR);
         std::filesystem::remove(Name);
         return "/proc/self/fd/" + std::to_string(Removed);
       },
       [&](const std::string&) { close(Removed); }},
  };
  struct Failure {
    const char* Name;
    double Room;  // of the report's size left on the disk; 0 for all there is
    std::function<void()> Setup;
    std::string Reason;  // empty: a signal ends the run
    bool Beside;         // only for the roads whose new file is beside the report
  };
  const Failure Failures[] = {
      {"a full disk", 0.5, nullptr, "No space left on device", false},
      {"room for the new file, none for the copy", 1.5, nullptr, "No space left on device", true},
      {"a file-size limit", 0, [] { LimitTo(RLIMIT_FSIZE, 1 << 20); }, "File too large", false},
      {"SIGTERM while it is written", 0, nullptr, "", false},
      {"no failure", 0, nullptr, "", false},
  };
  TempDir Tmp;
  chmod(Tmp.Path.c_str(), 01777);
  int Case = 0;
  for (const Road& R : Roads) {
    for (const Failure& F : Failures) {
      // A copy over the old report is where the extra room counts.
      if (F.Beside && (!R.Beside || std::string(R.Name) == "renamed over")) continue;
      const std::string Where = R.Name + std::string(", ") + F.Name;
      const std::string Dir = Disk.Path + "/case" + std::to_string(++Case);
      std::filesystem::create_directory(Dir);
      chmod(Dir.c_str(), 0777);
      const std::string Report = R.Prepare(Dir);
      const auto Before = Listing(Dir);
      const std::string Filler = Disk.Path + "/filler";
      if (F.Room > 0) {
        WriteFile(Disk.Path + "/room", std::string(static_cast<std::size_t>(F.Room * Size), 'r'));
        int Fd = open(Filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string Block(1 << 16, 'f');
        while (write(Fd, Block.data(), Block.size()) > 0) {
        }
        close(Fd);
        std::filesystem::remove(Disk.Path + "/room");
      }
      const std::string Name = Report;
      TalvenOptions Options{
          .Uid = R.AsNobody ? 65534 : -1, .Program = Program, .Setup = [&F, &Tmp] {
            setenv("TMPDIR", Tmp.Path.c_str(), 1);
            if (F.Setup) F.Setup();
          }};
      Outcome Run;
      if (std::string(F.Name).starts_with("SIGTERM")) {
        RunningTalven Running;
        StartTalven(Running, {"list", Name}, Folder.Dir.Path, Options);
        bool Stopped = StopWhileWriting(Running, R.Beside ? Dir : Tmp.Path);
        kill(Running.Pid, SIGTERM);
        kill(Running.Pid, SIGCONT);
        Run = FinishTalven(Running);
        EXPECT_TRUE(Stopped) << Where;
        EXPECT_EQ(Run.Status, -SIGTERM) << Where;
      } else {
        Run = RunTalven({"list", Name}, Folder.Dir.Path, Options);
        if (Run.Status == 126) GTEST_SKIP() << "cannot run as an ordinary user here";
        EXPECT_EQ(Run.Status, F.Reason.empty() ? 0 : 255) << Where;
        EXPECT_EQ(Run.Stdout, kWarning + (F.Reason.empty() ? ""
                                                           : "TALVEN: Can't write file " + Name +
                                                                 ": " + F.Reason + ".\r\n"))
            << Where;
      }
      std::filesystem::remove(Filler);
      bool Whole = std::string(F.Name) == "no failure";
      // A signal that falls during the copy at the end waits for it: then
      // the new report is there whole, under every name.
      if (std::string(F.Name).starts_with("SIGTERM") && ReadFile(Report) == Folder.Golden) {
        Whole = true;
      }
      auto Expected = Before;
      for (auto& [File, Bytes] : Expected) Bytes = Whole ? Folder.Golden : Bytes;
      EXPECT_TRUE(SameBytes(ReadFile(Report), Whole ? Folder.Golden : kOldReport)) << Where;
      EXPECT_TRUE(Listing(Dir) == Expected) << Where;
      EXPECT_TRUE(Listing(Tmp.Path).empty()) << Where;
      if (R.Undo) R.Undo(Dir);
    }
  }
}

// A report copied over the old one is written first into a scratch file
// with no name; where the scratch's disk runs out of room, memory takes the
// scratch over, and the run ends well wherever the report's own disk has
// room for the copy. Where the copy or memory fails too, the old report
// stays as it was, under every name.
TEST(BadInputTest, AScratchFileOutOfRoomGoesOnInMemory) {
  LoopMount Full("ext4"), Roomy("ext4");
  if (!Full.Mounted) GTEST_SKIP() << Full.Why;
  if (!Roomy.Mounted) GTEST_SKIP() << Roomy.Why;
  // Valid headers only: a run that ends well prints nothing.
  ReportFolder Folder(ManyBlocks(2000, 10).substr(11));
  const std::string& Golden = Folder.Golden;
  ASSERT_GT(Golden.size(), 1u << 20);
  const std::string Tmp = Full.Path + "/tmp";
  std::filesystem::create_directory(Tmp);
  const std::string Larger = kOldReport + std::string(Golden.size(), 'o');
  struct Case {
    const char* Name;
    // The report on the full disk, its scratch beside it; else on a disk
    // with room, in an immutable folder, which sends the scratch to $TMPDIR
    // on the full one.
    bool Beside;
    const std::string& Old;
    rlim_t FileLimit;    // 0 for none
    std::string Reason;  // empty: the run ends well
  };
  const Case Cases[] = {
      {"a full $TMPDIR", false, kOldReport, 0, ""},
      {"a full disk beside an old report larger than the new", true, Larger, 0, ""},
      {"a full disk beside a smaller old report", true, kOldReport, 0, "No space left on device"},
      // Memory fails too, past the room the disk had.
      {"a full $TMPDIR and a file-size limit", false, kOldReport, 512 << 10, "File too large"},
  };
  int Number = 0;
  for (const Case& C : Cases) {
    const std::string Dir =
        (C.Beside ? Full.Path : Roomy.Path) + "/case" + std::to_string(++Number);
    std::filesystem::create_directory(Dir);
    WriteFile(Dir + "/report", C.Old);
    // A second name: the report is copied over, not renamed over.
    std::filesystem::create_hard_link(Dir + "/report", Dir + "/published");
    const auto Before = Listing(Dir);
    if (!C.Beside && std::system(("chattr +i '" + Dir + "'").c_str()) != 0) {
      GTEST_SKIP() << "no chattr +i";
    }
    // The scratch meets the disk's end after a few buffers.
    FillLeaving(Full.Path, 300000);
    const std::string Name = Dir + "/report";
    Outcome Run = RunTalven({"list", Name}, Folder.Dir.Path, {.Setup = [&] {
                              setenv("TMPDIR", Tmp.c_str(), 1);
                              if (C.FileLimit == 0) return;
                              signal(SIGXFSZ, SIG_IGN);
                              LimitTo(RLIMIT_FSIZE, C.FileLimit);
                            }});
    std::filesystem::remove(Full.Path + "/filler");
    if (!C.Beside) {
      EXPECT_EQ(std::system(("chattr -i '" + Dir + "'").c_str()), 0);
    }
    const bool Whole = C.Reason.empty();
    EXPECT_EQ(Run.Status, Whole ? 0 : 255) << C.Name;
    EXPECT_EQ(Run.Stdout,
              Whole ? "" : "TALVEN: Can't write file " + Name + ": " + C.Reason + ".\r\n")
        << C.Name;
    EXPECT_TRUE(SameBytes(ReadFile(Name), Whole ? Golden : C.Old)) << C.Name;
    auto Expected = Before;
    for (auto& [File, Bytes] : Expected) Bytes = Whole ? Golden : Bytes;
    EXPECT_TRUE(Listing(Dir) == Expected) << C.Name;
    EXPECT_TRUE(Listing(Tmp).empty()) << C.Name;
  }
}

// Without /proc (a container that hides it) no new file can be linked in
// from no name, so it is made with one: the report is replaced all the
// same, and standard input, whatever it is, is never taken for the new
// file.
TEST(BadInputTest, WithoutProc) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reads /proc as it starts";
  ReportFolder Folder(ManyBlocks(100, 3));
  const TempDir& Dir = Folder.Dir;
  WriteFile(Dir / "input", "standard input\n");
  for (const char* Report : {"report", "new"}) {
    Outcome Run = RunTalven({"list", Report}, Dir.Path, {.Setup = [] {
                              int In = open("input", O_RDWR);
                              dup2(In, STDIN_FILENO);
                              close(In);
                              if (unshare(CLONE_NEWNS) != 0 ||
                                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                  mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
                                _exit(125);
                              }
                            }});
    if (Run.Status == 125) GTEST_SKIP() << "cannot hide /proc here";
    EXPECT_EQ(Run.Status, 0) << Report;
    EXPECT_EQ(Run.Stdout, kWarning) << Report;
    EXPECT_TRUE(SameBytes(ReadFile(Dir / Report), Folder.Golden)) << Report;
  }
  EXPECT_EQ(ReadFile(Dir / "input"), "standard input\n");
  EXPECT_EQ(Listing(Dir.Path).size(), 5u) << "s.c, list, input, report and new: nothing left";
}

// A report named by a link of /proc is what the link opens: the pipe of
// `talven list >(wc -c)`, or a file by its name.
TEST(BadInputTest, ReportsThroughDescriptorLinks) {
  ReportFolder Folder(ManyBlocks(100, 3));
  const TempDir& Dir = Folder.Dir;
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  std::string Received;
  RunningTalven Run;
  StartTalven(Run, {"list", "/dev/fd/" + std::to_string(Pipe[1])}, Dir.Path);
  close(Pipe[1]);
  // The report fits in the pipe's buffer, so the run ends before it is
  // read: no thread beside the forks (which qemu-user does not survive).
  ASSERT_LT(Folder.Golden.size(), 60000u);
  Outcome Piped = FinishTalven(Run);
  char Buffer[65536];
  for (ssize_t Got; (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
    Received.append(Buffer, static_cast<std::size_t>(Got));
  close(Pipe[0]);
  EXPECT_EQ(Piped.Status, 0);
  EXPECT_TRUE(SameBytes(Received, Folder.Golden));

  int Named = open((Dir / "report").c_str(), O_WRONLY);
  Outcome ByName = RunTalven({"list", "/proc/self/fd/" + std::to_string(Named)}, Dir.Path);
  close(Named);
  EXPECT_EQ(ByName.Status, 0);
  EXPECT_TRUE(SameBytes(ReadFile(Dir / "report"), Folder.Golden));
  EXPECT_EQ(Listing(Dir.Path).size(), 3u) << "s.c, list and report: nothing else";
}
