// Source bytes -> glossary -> report, written to a scratch file and checked
// for the properties every report has.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "report.h"
#include "scanner.h"
#include "writeout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::vector<std::string> Names = {ScratchPath("source")};
  static const std::string ReportPath = ScratchPath("report");
  WriteScratch(Names[0], Data, Size);
  GlossaryObject Glossary = Process(1, Names);
  std::size_t Entries = Glossary.GlossaryCount;
  ResetWriter();  // each input is a run of its own
  if (Terminate(ReportPath.c_str(), std::move(Glossary), Names) != 0) std::abort();

  std::ifstream In(ReportPath, std::ios::binary);
  std::string Report((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (Report.empty() || Report.back() != '\f') std::abort();
  // Text mode: a line feed never stands without its carriage return.
  for (std::size_t At = Report.find('\n'); At != std::string::npos;
       At = Report.find('\n', At + 1)) {
    if (At == 0 || Report[At - 1] != '\r') std::abort();
  }
  // One head line per entry, at least; a title or text may hold more.
  std::size_t HeadLines = 0;
  for (std::size_t At = Report.find("\n  >>"); At != std::string::npos;
       At = Report.find("\n  >>", At + 1)) {
    ++HeadLines;
  }
  if (HeadLines < Entries) std::abort();
  return 0;
}
