#include "report.h"

#include "formats.h"
#include "message.h"
#include "order.h"
#include "pdfreport.h"
#include "reportfile.h"
#include "reportfolder.h"
#include "reportmodel.h"
#include "textio.h"
#include "textreport.h"

namespace {

// The pages of a format that writes a folder, put in place of the folder
// OutputFileName; as a single report, an input is never touched.
int TerminateAsFolder(const char* OutputFileName, const std::vector<GlossaryEntry>& Glossary,
                      const std::vector<InputFile>& Inputs, const ReportSettings& Settings) {
  const FormatRow& Format = RowOf(Settings.Format);
  if (!Format.Pages) {
    Fatal(
        "TALVEN: Report file %s is a folder; the %s format writes one file (a folder takes %s).\n",
        OutputFileName, std::string(Format.Name).c_str(), FolderFormatNames().c_str());
  }
  ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary), Format.NamesById);
  CountPages(Model);
  TextStream Unused;
  const FolderPages Pages = Format.Pages({Unused, Model, Settings, PdfSetup{}});
  const FolderResult Result = WriteReportFolder(OutputFileName, Pages, Inputs);
  switch (Result.Outcome) {
    case FolderOutcome::kWritten:
      return 0;
    case FolderOutcome::kCannotOpen:
      CannotOpen(OutputFileName);
    case FolderOutcome::kIsAnInput:
      Fatal("TALVEN: Report file %s is also an input file.\n", OutputFileName);
    case FolderOutcome::kForeign:
      Fatal("TALVEN: Folder %s holds files talven did not write; give a new or empty folder.\n",
            OutputFileName);
    case FolderOutcome::kFailed:
      break;
  }
  PrintCannotWrite(OutputFileName, Result.ErrorNumber);
  return 255;
}

}  // namespace

int Terminate(const char* OutputFileName, GlossaryObject GlossaryArg,
              const std::vector<InputFile>& Inputs, const ReportSettings& Settings) {
  // A folder takes only a format of pages; what any other format would do
  // with one (refuse it as an input, or fail to open it) stays as it was.
  if (NamesAFolder(OutputFileName)) {
    // A folder that is itself an input is refused as such, as always.
    if (!RowOf(Settings.Format).Pages && FolderIsAnInput(OutputFileName, Inputs)) {
      Fatal("TALVEN: Report file %s is also an input file.\n", OutputFileName);
    }
    return TerminateAsFolder(OutputFileName, GlossaryArg.Glossary, Inputs, Settings);
  }
  // What a PDF needs from the system is found before the report is opened:
  // without it the run ends and no report changes.
  PdfSetup Pdf;
  if (Settings.Format == ReportFormat::kPdf) Pdf = PreparePdf(Settings.Paper);
  ReportFile Report;
  switch (OpenReport(Report, OutputFileName, Inputs)) {
    case ReportOpening::kOpened:
      break;
    case ReportOpening::kCannotOpen:
      CannotOpen(OutputFileName);
    case ReportOpening::kIsAnInput:
      Fatal("TALVEN: Report file %s is also an input file.\n", OutputFileName);
  }
  TextStream& OutputFile = ReportStream(Report);
  const std::vector<GlossaryEntry>& Glossary = GlossaryArg.Glossary;
  const FormatRow& Format = RowOf(Settings.Format);
  ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary), Format.NamesById);
  // Once, whatever the format: the text report's pages are every format's.
  CountPages(Model);
  Format.Write({OutputFile, Model, Settings, Pdf});
  switch (CloseReport(Report, Inputs)) {
    case ReportClosing::kClosed:
      return 0;
    case ReportClosing::kIsAnInput:
      Fatal("TALVEN: Report file %s is also an input file.\n", OutputFileName);
    case ReportClosing::kFailed:
      break;
  }
  PrintCannotWrite(OutputFileName, Report.ErrorNumber);
  return 255;
}
