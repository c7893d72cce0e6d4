#include "run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ctags.h"
#include "declarations.h"
#include "formats.h"
#include "glossary.h"
#include "listfile.h"
#include "manreport.h"
#include "message.h"
#include "options.h"
#include "report.h"
#include "reportfile.h"
#include "scanner.h"
#include "textio.h"

#ifndef TALVEN_VERSION
#define TALVEN_VERSION "unknown"
#endif

namespace {

constexpr char kUsage[] = "Usage: talven listfile outputfile\n";

// Up to --format, then kHelpAfterFormat.
constexpr char kHelpBeforeFormat[] =
    "Usage: talven [--strict] [--format=FORMAT] [--paper=SIZE] [--title=TEXT]\n"
    "              [--no-limits] [--declarations] [--undocumented]\n"
    "              [--include-root=DIR]... [--] listfile outputfile\n"
    "       talven -h | --help | -V | --version\n"
    "\n"
    "Reads the C sources that listfile names, one a line, collects their\n"
    "documentation blocks (/*MODULE , /*FUNCTION  and /*DATA  header lines,\n"
    "text lines, /*END) and writes a report of them to outputfile: paginated\n"
    "text, or the same as HTML, PDF, Markdown, JSON or a manual page.\n"
    "A previous report is replaced only by a complete one. A listfile of -\n"
    "is standard input, an outputfile of - standard output. An outputfile\n"
    "ending in / (or an existing folder) takes Markdown pages or manual\n"
    "pages, one folder replaced whole.\n"
    "\n"
    "Options, anywhere before --:\n"
    "  --strict         exit with status 2 after a warning or a block error\n";

// After --format's lines, which the table of formats gives.
constexpr char kHelpAfterFormat[] =
    "  --paper=SIZE     the PDF's paper: a4 or letter (default: the system's)\n"
    "  --title=TEXT     the project's name, the title of the HTML, PDF,\n"
    "                   Markdown, JSON and man reports (default: the listfile's\n"
    "                   name)\n"
    "  --no-limits      any number of files and blocks, as memory allows\n"
    "                   (default: 1000 files, 10000 blocks)\n"
    "  --declarations   each function's and datum's declaration under its\n"
    "                   heading, as Universal Ctags finds it\n"
    "  --undocumented   a warning for each function and variable no block\n"
    "                   documents (with --strict, exit status 2)\n"
    "  --include-root=DIR\n"
    "                   a folder a C compiler's -I names: the man pages'\n"
    "                   #include names a header below the first that holds it\n"
    "                   (default: the header as listed); one folder each time\n"
    "  -h, --help       print this and exit\n"
    "  -V, --version    print the version and exit\n"
    "  --               end the options: every argument after it is a name\n"
    "A value follows its option after = or as the next argument (--title TEXT).\n"
    "A long option may be cut to a prefix no other option shares (--no).\n"
    "Given twice, an option counts as the last, but --include-root adds one\n"
    "more folder each time. Names of formats and paper sizes may have any case.\n"
    "\n"
    "Messages go to standard output, or to standard error when the report\n"
    "does. Exit status: 0 the report was written, 1 the run stopped with a\n"
    "message, 2 the report was written after a warning or a block error\n"
    "(--strict only), 255 writing the report failed.\n";

constexpr char kVersion[] = "talven " TALVEN_VERSION
                            "\n"
                            "Copyright (C) 2026 talven developers.\n"
                            "License MIT: <https://opensource.org/licenses/MIT>.\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n";

// For scripts: LF line ends, and nothing else is opened. A text that did
// not reach standard output (a full disk, a closed descriptor) is a
// failure, as a script reading it would want to know.
[[noreturn]] void PrintAndEnd(const char* Text) {
  TextStream& Out = StandardOutput();
  if (StandardOutputClosedAtStart()) FailStream(Out, EBADF);
  WriteUntranslated(Out, Text);
  if (FlushStream(Out)) EndProcess(0);
  SendMessagesToStandardError();
  PrintCannotWrite("-", Out.ErrorNumber);
  EndProcess(1);
}

// One option's lines of --help: its name, then Text from column 19,
// wrapped to lines of at most 76 columns.
std::string OptionHelp(std::string_view Option, std::string_view Text) {
  constexpr std::size_t kTextColumn = 19;
  constexpr std::size_t kWidth = 76;
  std::string Out = "  " + std::string(Option);
  Out.append(Out.size() < kTextColumn ? kTextColumn - Out.size() : 1, ' ');
  std::size_t LineStart = 0;
  bool StartOfText = true;
  while (!Text.empty()) {
    const std::string_view Word = Text.substr(0, Text.find(' '));
    Text.remove_prefix(std::min(Text.size(), Word.size() + 1));
    if (!StartOfText && Out.size() - LineStart + 1 + Word.size() > kWidth) {
      Out += '\n';
      LineStart = Out.size();
      Out.append(kTextColumn, ' ');
    } else if (!StartOfText) {
      Out += ' ';
    }
    Out += Word;
    StartOfText = false;
  }
  return Out + "\n";
}

std::string Help() {
  return kHelpBeforeFormat +
         OptionHelp("--format=FORMAT", "the report's format: " + FormatNames() +
                                           "; without it an outputfile ending in " +
                                           FormatEndings()) +
         kHelpAfterFormat;
}

// The options, in --help's order; ApplyOptions takes them by their place.
enum OptionIndex : std::size_t {
  kStrictOption,
  kFormatOption,
  kPaperOption,
  kTitleOption,
  kNoLimitsOption,
  kDeclarationsOption,
  kUndocumentedOption,
  kIncludeRootOption,
  kHelpOption,
  kVersionOption,
};
constexpr OptionRow kOptions[] = {
    {"strict"},    {"format", '\0', true}, {"paper", '\0', true}, {"title", '\0', true},
    {"no-limits"}, {"declarations"},       {"undocumented"},      {"include-root", '\0', true},
    {"help", 'h'}, {"version", 'V'},
};
static_assert(std::size(kOptions) == kVersionOption + 1 && kOptions[kTitleOption].Long == "title" &&
                  kOptions[kHelpOption].Long == "help",
              "the option table and its indexes in one order");

struct Options {
  bool Strict = false;
  bool NoLimits = false;
  bool Declarations = false;
  bool Undocumented = false;
  bool FormatGiven = false;
  bool TitleGiven = false;
  ReportSettings Report;
};

[[noreturn]] void Refuse(const GivenOption& Given) {
  if (Given.Problem == OptionProblem::kAmbiguous) {
    Fatal("TALVEN: Option %s is ambiguous (%s).\n", Given.Shown.c_str(),
          Given.Alternatives.c_str());
  }
  if (Given.Problem == OptionProblem::kNeedsValue) {
    Fatal("TALVEN: Option %s needs a value.\n", Given.Shown.c_str());
  }
  Fatal("TALVEN: Unknown option %s (try talven --help).\n", Given.Shown.c_str());
}

// A value option: the last one given counts, as each overwrites the one
// before; each --include-root adds a folder, as each -I of a compiler does.
void ApplyValue(Options& Result, std::size_t Option, std::string_view Value) {
  if (Option == kIncludeRootOption) {
    Result.Report.IncludeRoots.emplace_back(Value);
  } else if (Option == kFormatOption) {
    const FormatRow* Named = FormatNamed(Value);
    if (!Named) Fatal("TALVEN: Unknown format %s (%s).\n", Value.data(), FormatNames().c_str());
    Result.Report.Format = Named->Format;
    Result.FormatGiven = true;
  } else if (Option == kTitleOption) {
    Result.Report.DocumentTitle = Value;
    Result.TitleGiven = true;
  } else if (Option == kPaperOption) {
    // Only the PDF has pages of its own; the other formats ignore it.
    if (SameLetters(Value, "a4")) {
      Result.Report.Paper = "a4";
    } else if (SameLetters(Value, "letter")) {
      Result.Report.Paper = "letter";
    } else {
      Fatal("TALVEN: Unknown paper size %s (a4 or letter).\n", Value.data());
    }
  }
}

// Each option taken as it comes: --help and --version end the run there,
// a refused one too, with a message, before anything is opened.
Options ApplyOptions(const std::vector<GivenOption>& Given) {
  Options Result;
  for (const GivenOption& Option : Given) {
    if (Option.Problem != OptionProblem::kNone) Refuse(Option);
    switch (Option.Row) {
      case kHelpOption:
        PrintAndEnd(Help().c_str());
      case kVersionOption:
        PrintAndEnd(kVersion);
      case kStrictOption:
        Result.Strict = true;
        break;
      case kNoLimitsOption:
        Result.NoLimits = true;
        break;
      case kDeclarationsOption:
        Result.Declarations = true;
        break;
      case kUndocumentedOption:
        Result.Undocumented = true;
        break;
      default:
        ApplyValue(Result, Option.Row, Option.Value);
    }
  }
  return Result;
}

// How far the scan got, having read Files of the names: a block error
// stops it in the last of them, at the block's first line.
ScanReach ReachOf(std::size_t Files) {
  ScanReach Reach;
  Reach.Files = Files;
  for (const RunMessage& Message : RunMessages()) {
    if (!Message.Warning) Reach.LastLine = Message.BlockLine;
  }
  return Reach;
}

}  // namespace

int Run(int argc, char** argv) {
  ReserveStandardOutputs();
  StopOnOutOfMemory();
  ParsedArguments Given = ParseArguments(argc, argv, kOptions);
  // Decided before the first message: standard output then holds the
  // report alone, ready for a pipe.
  if (Given.Names.size() >= 2 && IsStandardOutput(Given.Names[1])) SendMessagesToStandardError();
  Options Chosen = ApplyOptions(Given.Options);
  if (Given.Names.size() < 2) Fatal("%s", kUsage);
  // Names after the second are ignored.
  const std::string ListFileName = Given.Names[0];
  const std::string OutputFileName = Given.Names[1];
  std::vector<std::string> FileNames;
  constexpr std::size_t kUnlimited = SIZE_MAX;
  std::size_t FileCount =
      Initialize(ListFileName.c_str(), FileNames, Chosen.NoLimits ? kUnlimited : kMaxFileNames);
  if (!Chosen.FormatGiven) Chosen.Report.Format = FormatOfName(OutputFileName);
  // ctags reads the sources while talven does, in processes of its own:
  // every format shows the declarations.
  const bool ShowsDeclarations = Chosen.Declarations;
  const bool Tagged = ShowsDeclarations || Chosen.Undocumented;
  CtagsRun Ctags;
  if (Tagged) StartCtags(Ctags, FileNames, ShowsDeclarations ? "--declarations" : "--undocumented");
  std::vector<FileIdentity> Read;
  GlossaryObject Glossary =
      Process(FileCount, FileNames, Chosen.NoLimits ? kUnlimited : kMaxGlossaryEntries, &Read);
  if (Tagged) {
    const TagInterest Interest =
        InterestOf(Glossary.Glossary, ShowsDeclarations, Chosen.Undocumented);
    std::vector<UndocumentedTags> Undocumented;
    // Each file's declarations are made as ctags finishes it, and its tags
    // then let go.
    DeclarationFinder Finder;
    if (ShowsDeclarations) StartFinding(Finder, Glossary.Glossary, FileNames, Read, &Ctags.Macros);
    FinishCtags(
        Ctags, FileNames, Read, BlockTextLines(Glossary.Glossary, FileNames), ReachOf(Read.size()),
        [&](const SourceTag& Tag, std::size_t Place) {
          if (IsMacroUse(Ctags.Macros, Tag, Place)) return TagUse::kNone;
          return UseOf(Interest, Tag);
        },
        [&](std::vector<SourceTag>& Found, std::size_t Place) {
          if (ShowsDeclarations) FindInFile(Finder, Place, Found);
          std::vector<SourceTag>().swap(Found);
        },
        Chosen.Undocumented ? &Undocumented : nullptr);
    if (ShowsDeclarations) FinishFinding(Finder);
    if (Chosen.Undocumented) {
      WarnUndocumented(Glossary.Glossary, FileNames, Undocumented, Read, Ctags.Macros.ObjectLike);
    }
  }
  // The sources read are the files read, whatever their names lead to now;
  // the rest, and the list, are looked up by name.
  std::vector<InputFile> Inputs;
  Inputs.reserve(FileNames.size() + 1);
  for (std::size_t i = 0; i < FileNames.size(); ++i) {
    if (i < Read.size()) {
      Inputs.emplace_back(FileNames[i], Read[i]);
    } else {
      Inputs.emplace_back(FileNames[i]);
    }
  }
  Inputs.emplace_back(ListFileName == "-" ? "/dev/stdin" : ListFileName);
  Chosen.Report.Date = PagesDate(std::getenv("SOURCE_DATE_EPOCH"), Read);
  if (!Chosen.TitleGiven) {
    Chosen.Report.DocumentTitle = ListFileName == "-" ? "standard input" : ListFileName;
  }
  int Status = Terminate(OutputFileName.c_str(), std::move(Glossary), Inputs, Chosen.Report);
  return Status == 0 && Chosen.Strict && ErrorsPrinted() ? 2 : Status;
}
