#include "report.h"

#include "htmlreport.h"
#include "jsonreport.h"
#include "markdownreport.h"
#include "message.h"
#include "order.h"
#include "pdfreport.h"
#include "reportfile.h"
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
  std::vector<GlossaryEntry>& Glossary = GlossaryArg.Glossary;
  const std::vector<std::uint32_t> Order = ReportOrder(Glossary);
  switch (Settings.Format) {
    case ReportFormat::kText:
      WriteTextReport(OutputFile, Glossary, Order);
      break;
    case ReportFormat::kHtml:
      WriteHtmlReport(OutputFile, Glossary, Order, Settings.DocumentTitle);
      break;
    case ReportFormat::kPdf:
      WritePdfReport(OutputFile, Glossary, Order, Pdf, Settings.DocumentTitle);
      break;
    case ReportFormat::kMarkdown:
      WriteMarkdownReport(OutputFile, Glossary, Order, Settings.DocumentTitle);
      break;
    case ReportFormat::kJson:
      WriteJsonReport(OutputFile, Glossary, Order, Settings.DocumentTitle);
      break;
  }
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
