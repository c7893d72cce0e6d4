#include "report.h"

#include "formats.h"
#include "message.h"
#include "order.h"
#include "pdfreport.h"
#include "reportfile.h"
#include "reportmodel.h"
#include "textio.h"
#include "textreport.h"

int Terminate(const char* OutputFileName, GlossaryObject GlossaryArg,
              const std::vector<InputFile>& Inputs, const ReportSettings& Settings) {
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
