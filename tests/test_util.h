// Helpers shared by the tests: files, temporary folders, and running code
// or the talven binary with its standard output caught.
#ifndef TALVEN_TESTS_TEST_UTIL_H_
#define TALVEN_TESTS_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);
bool FileExists(const std::string& Path);
// Every file and link in Dir and below, by its name relative to Dir, with a
// file's bytes or "-> " and a link's target.
std::map<std::string, std::string> Listing(const std::string& Dir);
std::string Fixture(const std::string& Name);  // path of tests/fixtures/Name

// How many times Part stands in Text, overlapping ones counted too.
std::size_t CountOf(const std::string& Text, const std::string& Part);

// A fresh folder, removed with everything in it at the end of the test.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& Name) const { return Path + "/" + Name; }
  std::string Path;
};

// The hostile fixture's list and sources copied into Folder, odd.c under
// the name its list gives it, with backticks and brackets, which the
// repository does not hold.
void CopyHostileFixture(const std::string& Folder);

struct Outcome {
  int Status = -1;     // exit status, or -signal when killed
  std::string Stdout;  // every byte written to standard output
  std::string Stderr;  // and to standard error (talven only)
};

// Runs Body in a child process, as if it were the program, and reports how
// it ended: fatal stops end the process, so they are tested this way.
Outcome RunInChild(const std::function<void()>& Body);

// Runs Body here with standard output caught and returns what it printed.
std::string CaptureOutput(const std::function<void()>& Body);

struct TalvenOptions {
  int Uid = -1;  // the user to run as, when not -1; needs root
  // Its group and supplementary groups (none unless given); the group is
  // Uid's number unless Gid says otherwise.
  int Gid = -1;
  std::vector<unsigned> Groups = {};
  std::string Program = TALVEN_BINARY;
  // Runs in the child just before the program starts: limits, signal
  // actions, umask, closed descriptors.
  std::function<void()> Setup = nullptr;
};

// The talven binary started in the background, its standard output going
// to a file of Dir.
struct RunningTalven {
  int Pid = -1;
  TempDir Dir;
  bool Reaped = false;  // its end already waited for
  int WaitStatus = 0;
};

// Starts the talven binary (or Options.Program) with Args in the folder Cwd.
// A child that cannot take on Options.Uid exits with 126, one that cannot
// run the program with 127.
void StartTalven(RunningTalven& Run, const std::vector<std::string>& Args, const std::string& Cwd,
                 const TalvenOptions& Options = {});
Outcome FinishTalven(RunningTalven& Run);

// Stops the run while it holds the new report file in Folder open (one
// without a name, or a ".talven-" one), once that holds AtLeast bytes.
// False when the run ended or got past that first; it then goes on to its
// end.
bool StopWhileWriting(RunningTalven& Run, const std::string& Folder, long long AtLeast = 0);

// Whether the process Pid holds a new report file in Folder open.
bool HoldsNewReport(int Pid, const std::string& Folder);

// Starts talven and waits for it.
Outcome RunTalven(const std::vector<std::string>& Args, const std::string& Cwd,
                  const TalvenOptions& Options = {});

// Runs Command through sh and returns its exit status and standard output.
Outcome RunCommand(const std::string& Command);

// Whether a program of that name is on PATH: tests of what another tool
// makes of a report skip, and say so, where it is missing.
bool HaveTool(const std::string& Name);

// Whether the ctags on PATH is Universal Ctags, which --declarations and
// --undocumented run.
bool HaveUniversalCtags();

// Byte for byte equal; where not, says at which line (split at LF) the
// texts first differ and shows both lines, with CR, LF and FF made
// visible.
::testing::AssertionResult SameBytes(const std::string& Actual, const std::string& Expected);

// Makes talven's close() or read() fail where no real fault can be made
// on demand: call in TalvenOptions::Setup with the shim's variable
// (TALVEN_FAIL_CLOSE=PREFIX or TALVEN_FAIL_READ=PATH@OFFSET).
void PreloadIoFailure(const std::string& Variable, const std::string& Value);

// A small file system of Type made in an image and mounted on a loop
// device, for folders no ordinary folder can be (append-only, without
// O_TMPFILE). Needs root; where it cannot be made, Mounted is false and Why
// says why, and the test says it is skipped.
struct LoopMount {
  explicit LoopMount(const std::string& Type);
  ~LoopMount();
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;
  TempDir Dir;
  std::string Path;  // the mounted file system's root
  bool Mounted = false;
  std::string Why;
};

// Fills the file system Folder is on, with the file Folder/filler, but for
// about Room bytes. What was written before is on the disk first, so that
// the room left is what the disk says.
void FillLeaving(const std::string& Folder, std::size_t Room);

// The build runs under AddressSanitizer, which reserves more address space
// than any limit a test sets, and ends the run itself when memory runs out.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

#endif  // TALVEN_TESTS_TEST_UTIL_H_
