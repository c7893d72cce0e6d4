/*
 * Gives tests file access, temporary folders and ways to run code with its output caught in files.
 * RunInChild and StartTalven fork, point the child's standard output at a file in a TempDir, and
 * leave it to Wait and Ended to turn the wait status and the files into an Outcome. A background
 * run goes through StartTalven, perhaps StopWhileWriting, then FinishTalven, and shares its state
 * in RunningTalven. That object must outlive the process, since its Dir holds the output files.
 * LoopMount and FillLeaving prepare unusual disks.
 */
#include "test_util.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "textio.h"

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  // A file that cannot be opened reads as an empty string; Ended and IsZombie rely on this.
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

bool FileExists(const std::string& Path) { return std::filesystem::exists(Path); }

std::map<std::string, std::string> Listing(const std::string& Dir) {
  std::map<std::string, std::string> Out;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Dir)) {
    std::string Name = Entry.path().lexically_relative(Dir);
    // Links are tested first because is_regular_file follows them, so a link to a file would
    // otherwise be listed with that file's bytes. Folders get no entry of their own.
    if (Entry.is_symlink()) {
      Out[Name] = "-> " + std::filesystem::read_symlink(Entry.path()).string();
    } else if (Entry.is_regular_file()) {
      Out[Name] = ReadFile(Entry.path());
    }
  }
  return Out;
}

namespace {

std::string Visible(std::string_view Line) {
  std::string Out;
  for (char c : Line) {
    if (c == '\r') {
      Out += "\\r";
    } else if (c == '\n') {
      Out += "\\n";
    } else if (c == '\f') {
      Out += "\\f";
    } else {
      Out += c;
    }
  }
  return Out.size() > 300 ? Out.substr(0, 300) + "..." : Out;
}

}  // namespace

::testing::AssertionResult SameBytes(const std::string& Actual, const std::string& Expected) {
  if (Actual == Expected) return ::testing::AssertionSuccess();
  std::size_t At = 0, Line = 1;
  // At ends as the start of the line holding the first difference. For "a\nbc" and "a\nbd" the LF
  // at 1 sets At to 2 and Line to 2, and the loop stops at 3. Where one text is a prefix of the
  // other, At is at most the shorter size, so substr in LineAt stays in range.
  for (std::size_t i = 0; i < std::min(Actual.size(), Expected.size()) && Actual[i] == Expected[i];
       ++i) {
    if (Actual[i] == '\n') {
      At = i + 1;
      ++Line;
    }
  }
  auto LineAt = [At](const std::string& Text) {
    std::size_t End = Text.find('\n', At);
    return std::string_view(Text).substr(At, End == std::string::npos ? End : End + 1 - At);
  };
  return ::testing::AssertionFailure()
         << "the texts (" << Actual.size() << " and " << Expected.size()
         << " bytes) first differ at line " << Line << ":\n  actual:   [" << Visible(LineAt(Actual))
         << "]\n  expected: [" << Visible(LineAt(Expected)) << "]";
}

std::string Fixture(const std::string& Name) { return std::string(TALVEN_FIXTURES) + "/" + Name; }

std::size_t CountOf(const std::string& Text, const std::string& Part) {
  std::size_t Count = 0;
  // Stepping by one finds overlaps: "aa" stands twice in "aaa". An empty Part matches at each
  // position and at the end, giving Text.size() + 1.
  for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
    ++Count;
  return Count;
}

void CopyHostileFixture(const std::string& Folder) {
  for (const char* Name : {"hostile.lst", "hostile.c"}) {
    std::filesystem::copy_file(Fixture(std::string("hostile/") + Name), Folder + "/" + Name);
  }
  std::filesystem::copy_file(Fixture("hostile/odd.c"), Folder + "/odd `name` [x].c");
}

TempDir::TempDir() {
  std::string Template = std::filesystem::temp_directory_path() / "talven-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so Path is taken from Template only
  // afterwards.
  if (!mkdtemp(Template.data())) throw std::runtime_error("mkdtemp failed");
  Path = Template;
}

TempDir::~TempDir() {
  // File system errors land here instead of being thrown out of the destructor.
  std::error_code Ignored;
  // Tests may take rights away; give them back so the folder can go.
  std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, Ignored);
  std::filesystem::remove_all(Path, Ignored);
}

namespace {

Outcome Ended(int Status, const std::string& OutputPath) {
  Outcome Result;
  Result.Stderr = ReadFile(OutputPath + ".err");
  // An exit with 3 gives 3 and a death by SIGKILL gives -9, so the sign tells the two apart.
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -WTERMSIG(Status);
  Result.Stdout = ReadFile(OutputPath);
  return Result;
}

Outcome Wait(pid_t Child, const std::string& OutputPath) {
  int Status = 0;
  waitpid(Child, &Status, 0);
  return Ended(Status, OutputPath);
}

void RedirectStdout(const std::string& Path) {
  int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(Fd, STDOUT_FILENO);
  close(Fd);
}

}  // namespace

Outcome RunCommand(const std::string& Command) {
  Outcome Result;
  FILE* Pipe = popen(Command.c_str(), "r");
  // Status is still -1 here, which no exit status can be.
  if (!Pipe) return Result;
  char Buffer[65536];
  std::size_t Got;
  while ((Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Result.Stdout.append(Buffer, Got);
  int Status = pclose(Pipe);
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

bool HaveTool(const std::string& Name) {
  return RunCommand("command -v '" + Name + "' >/dev/null 2>&1").Status == 0;
}

bool HaveUniversalCtags() {
  return RunCommand("ctags --version 2>/dev/null").Stdout.starts_with("Universal Ctags");
}

Outcome RunInChild(const std::function<void()>& Body) {
  TempDir Dir;
  std::string OutputPath = Dir / "stdout";
  // Bytes still buffered at the fork would be copied into the child and could come out a second
  // time, in its caught output.
  FlushStream(StandardOutput());
  std::fflush(nullptr);
  pid_t Child = fork();
  if (Child == 0) {
    RedirectStdout(OutputPath);
    Body();
    // A Body that returns must not let the child run on into the remaining tests. A Body that ends
    // the process itself sets its own status instead.
    EndProcess(0);
  }
  return Wait(Child, OutputPath);
}

std::string CaptureOutput(const std::function<void()>& Body) {
  TempDir Dir;
  std::string OutputPath = Dir / "stdout";
  FlushStream(StandardOutput());
  std::fflush(nullptr);
  int Saved = dup(STDOUT_FILENO);
  RedirectStdout(OutputPath);
  Body();
  // Has to come before the descriptor is put back, or the buffered text would go to the real
  // standard output and be absent from the result.
  FlushStream(StandardOutput());
  dup2(Saved, STDOUT_FILENO);
  close(Saved);
  return ReadFile(OutputPath);
}

void StartTalven(RunningTalven& Run, const std::vector<std::string>& Args, const std::string& Cwd,
                 const TalvenOptions& Options) {
  std::vector<char*> Argv;
  // TALVEN_TEST_RUNNER runs the program under another, such as an emulator
  // of an older processor ("qemu-x86_64 -cpu Nehalem").
  std::vector<std::string> Runner;
  if (const char* Words = std::getenv("TALVEN_TEST_RUNNER")) {
    std::istringstream In(Words);
    for (std::string Word; In >> Word;) Runner.push_back(Word);
  }
  // Found now, on the PATH the tests run with: a Setup may change PATH for
  // the program alone.
  if (!Runner.empty() && Runner[0].find('/') == std::string::npos) {
    // A runner that is not found becomes an empty string, which execvp cannot run, so the child
    // ends with 127.
    Runner[0] = RunCommand("command -v '" + Runner[0] + "'").Stdout;
    while (!Runner[0].empty() && Runner[0].back() == '\n') Runner[0].pop_back();
  }
  // Argv only points into Runner, Program and Copies, so none of them may change between here and
  // execvp.
  for (std::string& Word : Runner) Argv.push_back(Word.data());
  std::string Program = Options.Program;
  Argv.push_back(Program.data());
  std::vector<std::string> Copies = Args;
  for (std::string& Arg : Copies) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  std::string OutputPath = Run.Dir / "stdout";
  std::fflush(nullptr);
  pid_t Child = fork();
  if (Child == 0) {
    RedirectStdout(OutputPath);
    int Errors = open((OutputPath + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(Errors, STDERR_FILENO);
    close(Errors);
    int Null = open("/dev/null", O_RDONLY);
    dup2(Null, STDIN_FILENO);
    // _exit leaves the stdio buffers and exit handlers inherited from the test process alone.
    if (chdir(Cwd.c_str()) != 0) _exit(127);
    if (Options.Uid != -1) {
      std::vector<gid_t> Groups(Options.Groups.begin(), Options.Groups.end());
      gid_t Gid = static_cast<gid_t>(Options.Gid != -1 ? Options.Gid : Options.Uid);
      // The groups are set first because setuid to an ordinary user gives up the right to change
      // them.
      if (setgroups(Groups.size(), Groups.data()) != 0 || setgid(Gid) != 0 ||
          setuid(static_cast<uid_t>(Options.Uid)) != 0) {
        _exit(126);
      }
    }
    // Runs after the redirections and the change of user, so limits set here cannot hinder those
    // steps, and it has only that user's rights.
    if (Options.Setup) Options.Setup();
    execvp(Argv[0], Argv.data());
    _exit(127);
  }
  Run.Pid = Child;
}

Outcome FinishTalven(RunningTalven& Run) {
  // StopWhileWriting has already collected this child, so a second waitpid would find nothing to
  // wait for.
  if (Run.Reaped) return Ended(Run.WaitStatus, Run.Dir / "stdout");
  return Wait(Run.Pid, Run.Dir / "stdout");
}

namespace {

// The size of the new report file in Folder that Pid holds open, or -1.
long long NewReportSize(int Pid, const std::string& Folder) {
  std::error_code Error;
  std::filesystem::directory_iterator Fds("/proc/" + std::to_string(Pid) + "/fd", Error);
  if (Error) return -1;
  for (const auto& Fd : Fds) {
    // The process runs on meanwhile, so a descriptor may be closed between the listing and this
    // call; Error then skips it.
    std::string Target = std::filesystem::read_symlink(Fd.path(), Error).string();
    // A file without a name shows as "#inode (deleted)".
    if (Error || !(Target.starts_with(Folder + "/#") || Target.starts_with(Folder + "/.talven-")))
      continue;
    struct stat Info;
    // Going through the /proc entry reaches the open file even when it has no name in Folder. An
    // empty file gives 0, which still counts as held.
    if (stat(Fd.path().c_str(), &Info) == 0) return Info.st_size;
  }
  return -1;
}

}  // namespace

bool HoldsNewReport(int Pid, const std::string& Folder) { return NewReportSize(Pid, Folder) >= 0; }

namespace {

bool IsZombie(int Pid) {
  std::string Stat = ReadFile("/proc/" + std::to_string(Pid) + "/stat");
  // The command name in parentheses may itself contain ')', so the last one is sought. In "12 (x)
  // Z 1" it is at 5 and the state letter at 7. A process already gone has no stat file and counts
  // as ended too.
  std::size_t Close = Stat.rfind(')');
  return Close == std::string::npos || Stat.substr(Close + 2, 1) == "Z";
}

}  // namespace

bool StopWhileWriting(RunningTalven& Run, const std::string& Folder, long long AtLeast) {
  // The sleeps add up to at least 8 seconds (400000 times 20 microseconds) before this gives up.
  // With AtLeast 0 it waits for the file to appear, as -1 means none.
  for (int Wait = 0; Wait < 400000 && !IsZombie(Run.Pid); ++Wait) {
    if (NewReportSize(Run.Pid, Folder) < AtLeast) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      continue;
    }
    kill(Run.Pid, SIGSTOP);
    int Status = 0;
    // WUNTRACED makes this return on a stop as well as on an end. An end uses up the child's
    // status, so it is stored for FinishTalven.
    waitpid(Run.Pid, &Status, WUNTRACED);
    if (!WIFSTOPPED(Status)) {
      Run.Reaped = true;
      Run.WaitStatus = Status;
      return false;
    }
    // The program may have finished with the file between the first look and the signal, so the
    // size is read again now that it stands still. On true it stays stopped, and the caller must
    // continue or kill it before FinishTalven, which would otherwise wait forever.
    if (NewReportSize(Run.Pid, Folder) >= AtLeast) return true;
    kill(Run.Pid, SIGCONT);
    return false;
  }
  return false;
}

void PreloadIoFailure(const std::string& Variable, const std::string& Value) {
  setenv("LD_PRELOAD", TALVEN_IO_SHIM, 1);
  setenv(Variable.c_str(), Value.c_str(), 1);
  // A sanitizer build's runtime would refuse to come after the shim.
  const char* Asan = getenv("ASAN_OPTIONS");
  // Put last so that it overrides the same option given earlier, while other options already set
  // are kept.
  std::string Options = std::string(Asan ? Asan : "") + ":verify_asan_link_order=0";
  setenv("ASAN_OPTIONS", Options.c_str(), 1);
}

LoopMount::LoopMount(const std::string& Type) {
  if (geteuid() != 0) {
    Why = "mounting a file system needs root";
    return;
  }
  const std::string Image = Dir / "image", Mount = Dir / "mnt";
  std::filesystem::create_directory(Mount);
  std::string Make = Type == "vfat" ? "mkfs.vfat" : "mkfs." + Type + " -q";
  // The && chain stops at the first failing step, so a missing mkfs tool means no mount is tried.
  std::string Command = "truncate -s 96M '" + Image + "' && " + Make + " '" + Image +
                        "' >/dev/null 2>&1 && mount -o loop '" + Image + "' '" + Mount +
                        "' 2>/dev/null";
  if (std::system(Command.c_str()) != 0) {
    Why = "cannot make and loop-mount a " + Type + " image here (" + Make + ", mount -o loop)";
    return;
  }
  Path = Mount;
  Mounted = true;
}

LoopMount::~LoopMount() {
  if (!Mounted) return;
  // This body runs before Dir's destructor, so the image is unmounted before its folder is
  // removed. The ';' lets umount run even where chattr fails, and umount alone decides the status.
  std::string Command = "chattr -R -a -i '" + Path + "' 2>/dev/null; umount '" + Path + "'";
  if (std::system(Command.c_str()) != 0) std::fprintf(stderr, "cannot unmount %s\n", Path.c_str());
}

void FillLeaving(const std::string& Folder, std::size_t Room) {
  WriteFile(Folder + "/room", std::string(Room, 'r'));
  int Fd = open((Folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // On failure this returns from FillLeaving only; the calling test goes on unless it checks.
  ASSERT_GE(Fd, 0) << Folder;
  // Makes the file system assign real blocks to the room file before the filler takes what is
  // left.
  syncfs(Fd);
  // Large pieces fill quickly until one no longer fits, then 512-byte ones take up the remainder.
  // Removing the room file afterwards frees about Room bytes.
  for (std::size_t Piece : {1u << 16, 512u}) {
    const std::string Block(Piece, 'f');
    while (write(Fd, Block.data(), Block.size()) > 0) {
    }
  }
  close(Fd);
  std::filesystem::remove(Folder + "/room");
}

Outcome RunTalven(const std::vector<std::string>& Args, const std::string& Cwd,
                  const TalvenOptions& Options) {
  RunningTalven Run;
  StartTalven(Run, Args, Cwd, Options);
  return FinishTalven(Run);
}
