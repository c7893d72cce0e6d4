#include "run.h"

#include <cstring>
#include <string>
#include <vector>

#include "glossary.h"
#include "listfile.h"
#include "message.h"
#include "report.h"
#include "scanner.h"
#include "textio.h"

#ifndef TALVEN_VERSION
#define TALVEN_VERSION "unknown"
#endif

namespace {

constexpr char kUsage[] = "Usage: talven listfile outputfile\n";

constexpr char kHelp[] =
    "Reads the C sources that listfile names, one a line, collects their\n"
    "documentation blocks (/*MODULE , /*FUNCTION  and /*DATA  header lines,\n"
    "text lines, /*END) and writes a paginated report of them to outputfile.\n"
    "A previous report is replaced only by a complete one.\n"
    "\n"
    "Options, before the two names:\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n"
    "  --strict   exit with status 2 after a warning or a block error\n"
    "  --         end the options: the next argument is listfile\n"
    "\n"
    "Messages go to standard output. Exit status: 0 the report was written,\n"
    "1 the run stopped with a message, 2 the report was written after a\n"
    "warning or a block error (--strict only), 255 writing the report failed.\n";

struct Options {
  bool Strict = false;
  int FirstName = 1;  // the index of the list file's name in argv
};

// The options stand before the two names, and only there: the first
// argument that is not one is the list file's name.
Options ReadOptions(int argc, char** argv) {
  Options Result;
  for (; Result.FirstName < argc; ++Result.FirstName) {
    const char* Arg = argv[Result.FirstName];
    if (std::strcmp(Arg, "--help") == 0) {
      WriteText(StandardOutput(), std::string(kUsage) + kHelp);
      EndProcess(0);
    } else if (std::strcmp(Arg, "--version") == 0) {
      WriteText(StandardOutput(), "talven " TALVEN_VERSION "\n");
      EndProcess(0);
    } else if (std::strcmp(Arg, "--strict") == 0) {
      Result.Strict = true;
    } else if (std::strcmp(Arg, "--") == 0) {
      ++Result.FirstName;
      break;
    } else {
      break;
    }
  }
  return Result;
}

}  // namespace

int Run(int argc, char** argv) {
  ReserveStandardOutputs();
  StopOnOutOfMemory();
  Options Given = ReadOptions(argc, argv);
  if (argc - Given.FirstName < 2) Fatal("%s", kUsage);
  // Arguments after the second name are ignored.
  const std::string ListFileName = argv[Given.FirstName];
  const std::string OutputFileName = argv[Given.FirstName + 1];
  std::vector<std::string> FileNames;
  std::size_t FileCount = Initialize(ListFileName.c_str(), FileNames);
  GlossaryObject Glossary = Process(FileCount, FileNames);
  std::vector<std::string> InputNames = FileNames;
  InputNames.push_back(ListFileName);
  int Status = Terminate(OutputFileName.c_str(), std::move(Glossary), InputNames);
  return Status == 0 && Given.Strict && ErrorsPrinted() ? 2 : Status;
}
