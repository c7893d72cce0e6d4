// Helpers shared by the tests: files, temporary folders, and running code
// or the talven binary with its standard output caught.
#ifndef TALVEN_TESTS_TEST_UTIL_H_
#define TALVEN_TESTS_TEST_UTIL_H_

#include <functional>
#include <string>
#include <vector>

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);
bool FileExists(const std::string& Path);
std::string Fixture(const std::string& Name);  // path of tests/fixtures/Name

// A fresh folder, removed with everything in it at the end of the test.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& Name) const { return Path + "/" + Name; }
  std::string Path;
};

struct Outcome {
  int Status = -1;     // exit status, or -signal when killed
  std::string Stdout;  // every byte written to standard output
};

// Runs Body in a child process, as if it were the program, and reports how
// it ended: fatal stops end the process, so they are tested this way.
Outcome RunInChild(const std::function<void()>& Body);

// Runs Body here with standard output caught and returns what it printed.
std::string CaptureOutput(const std::function<void()>& Body);

// Runs the talven binary (or Program) with Args in the folder Cwd, as the
// user Uid when it is not -1, which needs root. A child that cannot take on
// Uid exits with 126, one that cannot run Program with 127.
Outcome RunTalven(const std::vector<std::string>& Args, const std::string& Cwd, int Uid = -1,
                  const std::string& Program = TALVEN_BINARY);

#endif  // TALVEN_TESTS_TEST_UTIL_H_
