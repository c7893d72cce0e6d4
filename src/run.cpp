#include "run.h"

#include <string>
#include <vector>

#include "glossary.h"
#include "listfile.h"
#include "message.h"
#include "report.h"
#include "scanner.h"

int Run(int argc, char** argv) {
  StopOnOutOfMemory();
  if (argc < 3) Fatal("Usage: talven listfile outputfile\n");
  // Arguments after the second are ignored.
  const std::string ListFileName = argv[1];
  const std::string OutputFileName = argv[2];
  std::vector<std::string> FileNames;
  std::size_t FileCount = Initialize(ListFileName.c_str(), FileNames);
  GlossaryObject Glossary = Process(FileCount, FileNames);
  std::vector<std::string> InputNames = FileNames;
  InputNames.push_back(ListFileName);
  return Terminate(OutputFileName.c_str(), std::move(Glossary), InputNames);
}
