/*
 * Prepares the folders, sources, file modes and resource limits that the end-to-end runs start
 * from. A ReportFolder runs the binary once unhindered to learn the right report, and the other
 * helpers ready a run as another user or under a limit.
 */
#include "report_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

int OrdinaryUser() {
  const int Nobody = 65534;
  return geteuid() == 0 ? Nobody : -1;
}

std::string ReachableTalven(const TempDir& Dir) {
  std::filesystem::copy_file(TALVEN_BINARY, Dir / "talven");
  chmod((Dir / "talven").c_str(), 0755);
  chmod(Dir.Path.c_str(), 0755);
  return Dir / "talven";
}

std::string ManyBlocks(int Blocks, int Lines) {
  std::string Source = "/*DATA */\r\n";
  const std::string Text(60, 't');
  for (int i = 0; i < Blocks; ++i) {
    Source += "/*FUNCTION Entry" + std::to_string(i) + "*/\r\n";
    for (int k = 0; k < Lines; ++k) Source += Text + "\r\n";
    Source += "/*END*/\r\n";
  }
  return Source;
}

ReportFolder::ReportFolder(const std::string& Source) {
  WriteFile(Dir / "s.c", Source);
  WriteFile(Dir / "list", "s.c\r\n");
  EXPECT_EQ(RunTalven({"list", "golden"}, Dir.Path).Status, 0);
  Golden = ReadFile(Dir / "golden");
  // Golden holds the bytes by now, so the file goes and the folder keeps only the source, the list
  // and, next, the old report.
  std::filesystem::remove(Dir / "golden");
  WriteFile(Dir / "report", kOldReport);
}

std::string ReachableRun(const ReportFolder& Folder) {
  for (const char* Name : {"s.c", "list"}) chmod((Folder.Dir / Name).c_str(), 0644);
  return ReachableTalven(Folder.Dir);
}

void LimitTo(int Resource, rlim_t Bytes) {
  struct rlimit Limit = {Bytes, Bytes};
  setrlimit(Resource, &Limit);
}
