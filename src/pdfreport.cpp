#include "pdfreport.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "encoding.h"
#include "message.h"
#include "pdflibraries.h"
#include "reportbuffer.h"
#include "textreport.h"

#ifndef TALVEN_VERSION
#define TALVEN_VERSION "unknown"
#endif

namespace {

constexpr double kA4Width = 595.276, kA4Height = 841.89;
constexpr double kLetterWidth = 612, kLetterHeight = 792;
constexpr double kSideMargin = 40, kTopMargin = 36, kBottomMargin = 36;
constexpr double kLargestSize = 10, kSmallestSize = 8;
constexpr std::size_t kNormalWidth = 80;
constexpr double kLineSpacing = 1.15;  // leading, in font sizes, where the page allows it

// The file of the font fontconfig gives for Pattern, if it is the family
// asked for: a stand-in of another family would change every width.
std::string FontFile(const char* Pattern) {
  std::string File;
  FcPattern* Asked = PdfLibs().FcNameParse(reinterpret_cast<const FcChar8*>(Pattern));
  if (!Asked) return File;
  PdfLibs().FcConfigSubstitute(nullptr, Asked, FcMatchPattern);
  PdfLibs().FcDefaultSubstitute(Asked);
  FcResult Result = FcResultNoMatch;
  FcPattern* Found = PdfLibs().FcFontMatch(nullptr, Asked, &Result);
  FcChar8* Family = nullptr;
  FcChar8* Path = nullptr;
  if (Found && PdfLibs().FcPatternGetString(Found, FC_FAMILY, 0, &Family) == FcResultMatch &&
      PdfLibs().FcPatternGetString(Found, FC_FILE, 0, &Path) == FcResultMatch &&
      std::strcmp(reinterpret_cast<const char*>(Family), "DejaVu Sans Mono") == 0) {
    File = reinterpret_cast<const char*>(Path);
    if (!File.ends_with(".ttf")) File.clear();  // libharu embeds TrueType only
  }
  if (Found) PdfLibs().FcPatternDestroy(Found);
  PdfLibs().FcPatternDestroy(Asked);
  return File;
}

void SetPaper(PdfSetup& Setup, const std::string& Paper) {
  if (Paper == "letter") {
    Setup.PaperWidth = kLetterWidth, Setup.PaperHeight = kLetterHeight;
    return;
  }
  Setup.PaperWidth = kA4Width, Setup.PaperHeight = kA4Height;
  if (Paper == "a4") return;
  // The system's paper: PAPERSIZE, PAPERCONF or /etc/papersize.
  PdfLibs().paperinit();
  if (char* Name = PdfLibs().systempapername()) {
    if (const struct paper* Info = PdfLibs().paperinfo(Name)) {
      double Width = PdfLibs().paperpswidth(Info), Height = PdfLibs().paperpsheight(Info);
      // Room for 80 columns at the smallest size and a few rows.
      if (Width > 2 * kSideMargin + 300 && Height > kTopMargin + kBottomMargin + 300) {
        Setup.PaperWidth = Width, Setup.PaperHeight = Height;
      }
    }
    std::free(Name);
  }
  PdfLibs().paperdone();
}

// libharu's small blocks, cut from large ones: a document of thousands of
// pages is a few hundred thousand of them, which malloc hands out and takes
// back one by one for a tenth of the run. They go all at once with the
// document; one freed before that stays until then, so larger blocks (a
// page's text, a font's data, the buffers libharu frees as it goes) come
// from malloc and go back to it. Each block starts 16 bytes, malloc's
// alignment, after a header that says which. One document at a time, as
// libharu's allocator takes no argument to say which.
struct PdfArena {
  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr std::size_t kLargest = 256;  // from the arena
  static constexpr std::size_t kHeader = 16;
  std::vector<void*> Chunks;  // each from malloc
  char* Next = nullptr;
  std::size_t Left = 0;
};
PdfArena Arena;

constexpr char kFromArena = 0, kFromMalloc = 1;

void* HPDF_STDCALL ArenaAlloc(HPDF_UINT Size) {
  char* Block = nullptr;
  if (Size > PdfArena::kLargest) {
    Block = static_cast<char*>(std::malloc(PdfArena::kHeader + Size));
    if (!Block) return nullptr;
    Block[0] = kFromMalloc;
    return Block + PdfArena::kHeader;
  }
  std::size_t Wanted = PdfArena::kHeader + ((std::size_t{Size} + 15) & ~std::size_t{15});
  if (Wanted > Arena.Left) {
    void* Chunk = std::malloc(PdfArena::kChunk);
    if (!Chunk) return nullptr;
    Arena.Chunks.push_back(Chunk);
    Arena.Next = static_cast<char*>(Chunk);
    Arena.Left = PdfArena::kChunk;
  }
  Block = Arena.Next;
  Arena.Next += Wanted;
  Arena.Left -= Wanted;
  Block[0] = kFromArena;
  return Block + PdfArena::kHeader;
}

void HPDF_STDCALL ArenaFree(void* Pointer) {
  char* Block = static_cast<char*>(Pointer) - PdfArena::kHeader;
  if (Block[0] == kFromMalloc) std::free(Block);
}

void ReleaseArena() {
  for (void* Chunk : Arena.Chunks) std::free(Chunk);
  Arena = PdfArena{};
}

// libharu reports its errors here; the first one is kept.
void OnPdfError(HPDF_STATUS Error, HPDF_STATUS Detail, void* Data) {
  auto* First = static_cast<HPDF_STATUS*>(Data);
  if (*First == HPDF_OK) *First = Error ? Error : Detail;
}

void CheckPdf(HPDF_STATUS Error) {
  if (Error == HPDF_OK) return;
  if (Error == HPDF_FAILD_TO_ALLOC_MEM) OutOfMemory();
  Fatal("TALVEN: Can't make the PDF report: libharu error 0x%04X.\n", static_cast<unsigned>(Error));
}

// The text report, written to a file in memory, as one view.
struct TextReport {
  TextPlaces Places;
  std::string_view Text;
  void* Mapping = nullptr;
  std::size_t Size = 0;
  ~TextReport() {
    if (Mapping) munmap(Mapping, Size);
  }
};

// Returns false where the text could not be written (a file-size limit
// holds for a file in memory too): that is the report's own failed write.
bool MakeTextReport(TextReport& Report, const ReportModel& Model, TextStream& OutputFile) {
  int Fd = memfd_create("talven-text", MFD_CLOEXEC);
  if (Fd < 0) Fatal("TALVEN: Can't make the PDF report: %s.\n", std::strerror(errno));
  TextStream Text;
  AttachForWriting(Text, Fd);
  Text.Owned = false;
  // The titles as the formats that show characters show them: one cut in
  // a UTF-8 character loses it rather than being read as Windows-1252.
  WriteTextReport(Text, Model, &Report.Places, TextTitles::kShown);
  if (!FlushStream(Text)) {
    FailStream(OutputFile, Text.ErrorNumber);
    CloseStream(Text);
    close(Fd);
    return false;
  }
  struct stat Info;
  if (fstat(Fd, &Info) != 0)
    Fatal("TALVEN: Can't make the PDF report: %s.\n", std::strerror(errno));
  Report.Size = static_cast<std::size_t>(Info.st_size);
  if (Report.Size > 0) {
    Report.Mapping = mmap(nullptr, Report.Size, PROT_READ, MAP_PRIVATE, Fd, 0);
    if (Report.Mapping == MAP_FAILED) OutOfMemory();
    Report.Text = std::string_view(static_cast<const char*>(Report.Mapping), Report.Size);
  }
  CloseStream(Text);
  close(Fd);
  return true;
}

// A line of the text report: where it starts in the text, and its bytes
// without the line end.
struct TextLine {
  std::size_t Start;
  std::string_view Bytes;
  bool Ascii = false;  // printable ASCII only, as most lines are: drawn as it is
};

// The pages of the text report (what its form feeds part) and their lines
// (what its CR LF part); the final form feed ends the last page.
std::vector<std::vector<TextLine>> PagesOf(std::string_view Text) {
  std::vector<std::vector<TextLine>> Pages;
  std::size_t At = 0;
  while (At < Text.size()) {
    std::size_t End = Text.find('\f', At);
    if (End == std::string_view::npos) End = Text.size();
    std::vector<TextLine>& Lines = Pages.emplace_back();
    std::size_t Line = At;
    while (Line <= End) {
      std::size_t Lf = Text.find('\n', Line);
      if (Lf == std::string_view::npos || Lf > End) Lf = End;
      std::size_t Stop = Lf > Line && Text[Lf - 1] == '\r' && Lf != End ? Lf - 1 : Lf;
      Lines.push_back({Line, Text.substr(Line, Stop - Line)});
      if (Lf == End) break;
      Line = Lf + 1;
    }
    At = End + 1;
  }
  return Pages;
}

std::size_t Columns(std::string_view Utf8) {
  std::size_t Count = 0;
  for (char c : Utf8) Count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return Count;
}

// The rows a page's text takes and where they stand: one page's drawing.
struct PageDrawing {
  HPDF_Page Page;
  PageLayout Layout;
  double Left;                             // where the rows start: the left margin
  double Top;                              // the first row's baseline
  double Column = 0;                       // a character's advance, in points
  std::vector<std::size_t> FirstRow;       // of each line, then the rows' count
  std::vector<std::size_t> Continued;      // the rows that go on a wrapped line
  HPDF_Destination Destination = nullptr;  // the page, for links to it
};

// The place of the line that starts at Offset: its page and line.
struct LinePlace {
  std::size_t Page = 0;
  std::size_t Line = 0;
};

LinePlace PlaceOf(const std::vector<std::vector<TextLine>>& Pages, long long Offset) {
  auto At = static_cast<std::size_t>(Offset);
  auto Page = std::upper_bound(Pages.begin(), Pages.end(), At,
                               [](std::size_t Value, const std::vector<TextLine>& Lines) {
                                 return Value < Lines.front().Start;
                               });
  std::size_t P = static_cast<std::size_t>(Page - Pages.begin()) - 1;
  auto Line =
      std::upper_bound(Pages[P].begin(), Pages[P].end(), At,
                       [](std::size_t Value, const TextLine& Text) { return Value < Text.Start; });
  return {P, static_cast<std::size_t>(Line - Pages[P].begin()) - 1};
}

double Baseline(const PageDrawing& Drawing, std::size_t Row) {
  return Drawing.Top - static_cast<double>(Row) * Drawing.Layout.Leading;
}

// Over every row of the line, a wrapped one's continuation too.
HPDF_Rect LineRect(const PageDrawing& Drawing, std::size_t Line, double PaperWidth) {
  double Top = Baseline(Drawing, Drawing.FirstRow[Line]);
  double Bottom = Baseline(Drawing, Drawing.FirstRow[Line + 1] - 1);
  double Size = Drawing.Layout.FontSize;
  return {static_cast<HPDF_REAL>(Drawing.Left), static_cast<HPDF_REAL>(Bottom - 0.3 * Size),
          static_cast<HPDF_REAL>(PaperWidth - Drawing.Left),
          static_cast<HPDF_REAL>(Top + 0.9 * Size)};
}

// The whole page in view: an entry starts somewhere on it. One for each
// page, which every link and outline item to it shares.
HPDF_Destination WholePage(PageDrawing& Drawing) {
  if (!Drawing.Destination) {
    Drawing.Destination = PdfLibs().HPDF_Page_CreateDestination(Drawing.Page);
    PdfLibs().HPDF_Destination_SetFit(Drawing.Destination);
  }
  return Drawing.Destination;
}

// libharu 2.3.0 gives a font with the UTF-8 encoder a ToUnicode map that
// is a CID CMap ("begincidrange"), which is no ToUnicode map: poppler warns
// of it on every page and guesses. The font's codes are the characters' own
// UTF-16 values, so the map wanted sends every code to itself.
void MendToUnicode(HPDF_Font Font) {
  auto* Map =
      static_cast<HPDF_Dict>(PdfLibs().HPDF_Dict_GetItem(Font, "ToUnicode", HPDF_OCLASS_DICT));
  if (!Map || !Map->stream) return;
  std::string Text =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A range may differ in its last byte only, and a block holds 100 at most.
  for (int Block = 0; Block < 256; Block += 100) {
    int Count = std::min(100, 256 - Block);
    Text += std::to_string(Count) + " beginbfrange\n";
    for (int High = Block; High < Block + Count; ++High) {
      std::string Byte;
      AppendHexByte(Byte, static_cast<unsigned char>(High));
      Text += "<" + Byte + "00> <" + Byte + "FF> <" + Byte + "00>\n";
    }
    Text += "endbfrange\n";
  }
  Text += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  PdfLibs().HPDF_MemStream_FreeData(Map->stream);
  PdfLibs().HPDF_Stream_Write(Map->stream, reinterpret_cast<const HPDF_BYTE*>(Text.data()),
                              static_cast<HPDF_UINT>(Text.size()));
}

bool IsPrintableAscii(std::string_view Line) {
  return std::all_of(Line.begin(), Line.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The fonts of the text: a line whose characters all have a place in
// Windows-1252, as nearly every line of a C source has, is drawn with a
// font of one-byte codes; any other with the UTF-8 font, whose two-byte
// codes take four times the room in the file and its compressing. The
// UTF-8 fonts are made only when a line needs them.
struct FontSet {
  HPDF_Doc Pdf;
  const char* Names[2];      // regular, bold
  HPDF_Font Narrow[2] = {};  // Windows-1252
  HPDF_Font Wide[2] = {};    // UTF-8
};

HPDF_Font FontFor(FontSet& Fonts, bool Bold, bool Wide) {
  HPDF_Font& Font = (Wide ? Fonts.Wide : Fonts.Narrow)[Bold];
  if (!Font) {
    Font = PdfLibs().HPDF_GetFont(Fonts.Pdf, Fonts.Names[Bold], Wide ? "UTF-8" : "CP1252");
    if (Font && Wide) MendToUnicode(Font);
  }
  return Font;
}

// Draws the next row, Text after Indent blanks, a leading below the one
// before: blanks at its end are not drawn, and an empty row is only a move.
void DrawRow(HPDF_Page Page, std::string_view Text, std::size_t Indent, bool Utf8,
             std::string& Buffer) {
  std::size_t Last = Text.find_last_not_of(' ');
  if (Last == std::string_view::npos) {
    PdfLibs().HPDF_Page_MoveToNextLine(Page);
    return;
  }
  Text = Text.substr(0, Last + 1);
  // libharu refuses a string of more than 65535 bytes: a longer row is
  // shown in pieces, each where the one before ends.
  constexpr std::size_t kPiece = 16384;
  for (bool First = true; !Text.empty(); First = false) {
    Buffer.assign(First ? Indent : 0, ' ');
    Buffer.append(NextPiece(Text, kPiece, Utf8));
    if (First) {
      PdfLibs().HPDF_Page_ShowTextNextLine(Page, Buffer.c_str());
    } else {
      PdfLibs().HPDF_Page_ShowText(Page, Buffer.c_str());
    }
  }
}

// A grey hook in the blank columns a continuation row starts with, drawn
// rather than written, so that text copied from the page is the line's.
void DrawContinuationMarks(const PageDrawing& Drawing) {
  if (Drawing.Continued.empty() || Drawing.Layout.RowColumns <= 2 * kContinuationIndent) return;
  HPDF_Page Page = Drawing.Page;
  const double Size = Drawing.Layout.FontSize;
  const double Column = Drawing.Column;
  PdfLibs().HPDF_Page_GSave(Page);
  PdfLibs().HPDF_Page_SetGrayStroke(Page, 0.5);
  PdfLibs().HPDF_Page_SetLineWidth(Page, static_cast<HPDF_REAL>(0.07 * Size));
  auto Point = [&](bool Move, double X, double Y) {
    auto PdfX = static_cast<HPDF_REAL>(Drawing.Left + X * Column);
    (Move ? PdfLibs().HPDF_Page_MoveTo : PdfLibs().HPDF_Page_LineTo)(Page, PdfX,
                                                                     static_cast<HPDF_REAL>(Y));
  };
  for (std::size_t Row : Drawing.Continued) {
    const double Y = Baseline(Drawing, Row);
    Point(true, 0.4, Y + 0.7 * Size);
    Point(false, 0.4, Y + 0.25 * Size);
    Point(false, 1.6, Y + 0.25 * Size);
    Point(true, 1.25, Y + 0.45 * Size);
    Point(false, 1.6, Y + 0.25 * Size);
    Point(false, 1.25, Y + 0.05 * Size);
  }
  PdfLibs().HPDF_Page_Stroke(Page);
  PdfLibs().HPDF_Page_GRestore(Page);
}

void DrawPage(PageDrawing& Drawing, const std::vector<TextLine>& Lines,
              const std::vector<bool>& BoldLines, FontSet& Fonts, std::string& Scratch) {
  HPDF_Page Page = Drawing.Page;
  PdfLibs().HPDF_Page_BeginText(Page);
  // Row after row, each a leading below the last, from a line above the
  // page's first row: no coordinates to write for each.
  PdfLibs().HPDF_Page_SetTextLeading(Page, static_cast<HPDF_REAL>(Drawing.Layout.Leading));
  PdfLibs().HPDF_Page_MoveTextPos(Page, static_cast<HPDF_REAL>(Drawing.Left),
                                  static_cast<HPDF_REAL>(Drawing.Top + Drawing.Layout.Leading));
  HPDF_Font Current = nullptr;
  std::size_t Row = 0;
  std::string Shown, Narrow, Buffer;
  const std::size_t Width = Drawing.Layout.RowColumns;
  for (std::size_t k = 0; k < Lines.size(); ++k) {
    Drawing.FirstRow.push_back(Row);
    // A line of printable ASCII, as most are, is drawn from its own bytes.
    std::string_view Line = Lines[k].Bytes;
    const bool Ascii = Lines[k].Ascii;
    if (!Ascii) PrintableLine(Line, Scratch, Shown);
    const bool Wide = !Ascii && !ToWindows1252(Shown, Narrow);
    HPDF_Font Wanted = FontFor(Fonts, BoldLines[k], Wide);
    if (Wanted != Current) {
      PdfLibs().HPDF_Page_SetFontAndSize(Page, Wanted,
                                         static_cast<HPDF_REAL>(Drawing.Layout.FontSize));
      Current = Wanted;
    }
    // Row by row, Width characters each: bytes in Windows-1252, code
    // points in UTF-8.
    std::string_view Text = Ascii  ? Line
                            : Wide ? std::string_view(Shown)
                                   : std::string_view(Narrow);
    if (Text.size() <= Width) {
      DrawRow(Page, Text, 0, Wide, Buffer);
      ++Row;
      continue;
    }
    const std::vector<std::string_view> Rows = WrappedRows(Text, Width, Wide);
    for (std::size_t r = 0; r < Rows.size(); ++r, ++Row) {
      if (r > 0) Drawing.Continued.push_back(Row);
      DrawRow(Page, Rows[r], r > 0 && Width > 2 * kContinuationIndent ? kContinuationIndent : 0,
              Wide, Buffer);
    }
  }
  Drawing.FirstRow.push_back(Row);
  PdfLibs().HPDF_Page_EndText(Page);
  DrawContinuationMarks(Drawing);
}

// The document being made, its fonts, and the first error libharu
// reported, which it writes where it was told at the start: the document
// stays where it was made.
struct PdfDocument {
  HPDF_Doc Pdf = nullptr;
  HPDF_STATUS Error = HPDF_OK;
  FontSet Fonts{nullptr, {}};
  double Advance = 0;  // of the regular font, in em
  std::string Scratch, Shown;
};

void StartDocument(PdfDocument& Doc, const PdfSetup& Setup) {
  // Without libharu's own memory pool, which hands out blocks without
  // aligning them.
  HPDF_Doc Pdf = PdfLibs().HPDF_NewEx(OnPdfError, ArenaAlloc, ArenaFree, 0, &Doc.Error);
  if (!Pdf) OutOfMemory();
  Doc.Pdf = Pdf;
  // The fonts compressed, the pages' text not: libharu compresses each
  // page's stream at zlib's default level, which took a quarter of a large
  // report's run for a file a third smaller; text in one-byte codes is
  // small as it is.
  PdfLibs().HPDF_SetCompressionMode(Pdf, HPDF_COMP_METADATA);
  PdfLibs().HPDF_UseUTFEncodings(Pdf);
  PdfLibs().HPDF_SetCurrentEncoder(Pdf, "UTF-8");
  Doc.Fonts.Pdf = Pdf;
  Doc.Fonts.Names[0] = PdfLibs().HPDF_LoadTTFontFromFile(Pdf, Setup.RegularFont.c_str(), HPDF_TRUE);
  Doc.Fonts.Names[1] =
      Setup.BoldFont == Setup.RegularFont
          ? Doc.Fonts.Names[0]
          : PdfLibs().HPDF_LoadTTFontFromFile(Pdf, Setup.BoldFont.c_str(), HPDF_TRUE);
  CheckPdf(Doc.Error);
  Doc.Advance = PdfLibs().HPDF_Font_GetUnicodeWidth(FontFor(Doc.Fonts, false, false), 'M') / 1000.0;
  CheckPdf(Doc.Error);
}

// The page headers and the entries' head lines in bold.
std::vector<std::vector<bool>> BoldMarks(const std::vector<std::vector<TextLine>>& Pages,
                                         const TextPlaces& Places) {
  std::vector<std::vector<bool>> BoldLines(Pages.size());
  for (std::size_t p = 0; p < Pages.size(); ++p) {
    BoldLines[p].assign(Pages[p].size(), false);
    if (p > 0 && Pages[p].size() > 1) BoldLines[p][1] = true;
  }
  for (long long Offset : Places.Heads) {
    LinePlace Place = PlaceOf(Pages, Offset);
    BoldLines[Place.Page][Place.Line] = true;
  }
  return BoldLines;
}

std::vector<PageDrawing> DrawPages(PdfDocument& Doc, std::vector<std::vector<TextLine>>& Pages,
                                   const std::vector<std::vector<bool>>& BoldLines,
                                   const PdfSetup& Setup) {
  const double AreaWidth = Setup.PaperWidth - 2 * kSideMargin;
  const double AreaHeight = Setup.PaperHeight - kTopMargin - kBottomMargin;
  // A tree of pages past a thousand: one node holds 8191 at most, and
  // viewers find a page faster in a tree.
  constexpr std::size_t kPagesPerNode = 1024;
  if (Pages.size() > kPagesPerNode) {
    std::size_t PerNode = std::max(kPagesPerNode, (Pages.size() + 4095) / 4096);
    PdfLibs().HPDF_SetPagesConfiguration(Doc.Pdf, static_cast<HPDF_UINT>(PerNode));
    CheckPdf(Doc.Error);
  }
  std::vector<PageDrawing> Drawings(Pages.size());
  std::vector<std::size_t> Widths;
  for (std::size_t p = 0; p < Pages.size(); ++p) {
    PageDrawing& Drawing = Drawings[p];
    Drawing.Page = PdfLibs().HPDF_AddPage(Doc.Pdf);
    CheckPdf(Doc.Error);
    PdfLibs().HPDF_Page_SetWidth(Drawing.Page, static_cast<HPDF_REAL>(Setup.PaperWidth));
    PdfLibs().HPDF_Page_SetHeight(Drawing.Page, static_cast<HPDF_REAL>(Setup.PaperHeight));
    // Each page at the size its own lines allow: one wide line makes its
    // page small, not every page.
    Widths.clear();
    for (TextLine& Line : Pages[p]) {
      Line.Ascii = IsPrintableAscii(Line.Bytes);
      Widths.push_back(Line.Ascii ? Line.Bytes.size()
                                  : Columns(PrintableLine(Line.Bytes, Doc.Scratch, Doc.Shown)));
    }
    // A line wider than a row is wrapped as it will be drawn, to count its
    // rows: its shown text's characters are its columns.
    auto RowsOf = [&](std::size_t k, std::size_t RowColumns) {
      const TextLine& Line = Pages[p][k];
      if (Line.Ascii) return WrappedRows(Line.Bytes, RowColumns, false).size();
      return WrappedRows(PrintableLine(Line.Bytes, Doc.Scratch, Doc.Shown), RowColumns, true)
          .size();
    };
    Drawing.Layout = LayOutPage(AreaWidth, AreaHeight, Doc.Advance, Widths, RowsOf);
    // The block's top left at the margins on every page, whatever its
    // size, so that pages of two sizes line up.
    Drawing.Top = Setup.PaperHeight - kTopMargin - 0.8 * Drawing.Layout.FontSize;
    Drawing.Left = kSideMargin;
    Drawing.Column = Doc.Advance * Drawing.Layout.FontSize;
    DrawPage(Drawing, Pages[p], BoldLines[p], Doc.Fonts, Doc.Scratch);
    CheckPdf(Doc.Error);
  }
  return Drawings;
}

// The drawing of the page an entry starts on.
PageDrawing& TargetOf(std::vector<PageDrawing>& Drawings, const ModelEntry& Each) {
  auto Page = static_cast<std::size_t>(std::max<std::int64_t>(Each.Page, 1) - 1);
  return Drawings[std::min(Page, Drawings.size() - 1)];
}

// Each contents line links to its entry's page; the outline lists the
// sections and their entries. Each entry's link comes before its outline
// item, and a section's item after the link of its first entry: the order
// in which the document numbers its objects.
void LinkAndOutline(PdfDocument& Doc, std::vector<PageDrawing>& Drawings,
                    const std::vector<std::vector<TextLine>>& Pages, const TextPlaces& Places,
                    const ReportModel& Model, const PdfSetup& Setup) {
  HPDF_Encoder Utf8 = PdfLibs().HPDF_GetEncoder(Doc.Pdf, "UTF-8");
  HPDF_Outline Section = nullptr;
  const char* NewSection = nullptr;
  ForEachKind(
      Model, [&](const KindRun& Run) { NewSection = Run.Kind->SectionTitle; },
      [&](const ModelEntry& Each) {
        PageDrawing& Target = TargetOf(Drawings, Each);
        const auto i = static_cast<std::size_t>(&Each - Model.Entries.data());
        if (i < Places.Contents.size()) {
          LinePlace Place = PlaceOf(Pages, Places.Contents[i]);
          const PageDrawing& From = Drawings[Place.Page];
          HPDF_Annotation Link = PdfLibs().HPDF_Page_CreateLinkAnnot(
              From.Page, LineRect(From, Place.Line, Setup.PaperWidth), WholePage(Target));
          PdfLibs().HPDF_LinkAnnot_SetBorderStyle(Link, 0, 0, 0);
        }
        if (NewSection) {
          Section = PdfLibs().HPDF_CreateOutline(Doc.Pdf, nullptr, NewSection, Utf8);
          PdfLibs().HPDF_Outline_SetDestination(Section, WholePage(Target));
          NewSection = nullptr;
        }
        std::string Name(PrintableLine(Each.Title, Doc.Scratch, Doc.Shown));
        if (Each.Kind->FileInLabel) {
          Name = std::string(PrintableLine(Each.LabelFile, Doc.Scratch, Doc.Shown)) + " " + Name;
        }
        HPDF_Outline Item = PdfLibs().HPDF_CreateOutline(Doc.Pdf, Section, Name.c_str(), Utf8);
        PdfLibs().HPDF_Outline_SetDestination(Item, WholePage(Target));
        CheckPdf(Doc.Error);
      });
}

void SaveDocument(PdfDocument& Doc, std::string_view Title, TextStream& OutputFile) {
  HPDF_Doc Pdf = Doc.Pdf;
  std::string DocumentTitle(PrintableLine(Title, Doc.Scratch, Doc.Shown));
  PdfLibs().HPDF_SetInfoAttr(Pdf, HPDF_INFO_TITLE, DocumentTitle.c_str());
  PdfLibs().HPDF_SetInfoAttr(Pdf, HPDF_INFO_PRODUCER, "talven " TALVEN_VERSION);
  PdfLibs().HPDF_SetInfoAttr(Pdf, HPDF_INFO_CREATOR, "talven " TALVEN_VERSION);
  PdfLibs().HPDF_SaveToStream(Pdf);
  CheckPdf(Doc.Error);
  // The saved document written from libharu's own buffers: its reads copy
  // out byte by byte.
  for (HPDF_UINT i = 0, Count = PdfLibs().HPDF_MemStream_GetBufCount(Pdf->stream); i < Count; ++i) {
    HPDF_UINT Length = 0;
    const HPDF_BYTE* Bytes = PdfLibs().HPDF_MemStream_GetBufPtr(Pdf->stream, i, &Length);
    if (!Bytes) break;
    WriteUntranslated(OutputFile, std::string_view(reinterpret_cast<const char*>(Bytes), Length));
  }
  PdfLibs().HPDF_Free(Pdf);
  ReleaseArena();
}

}  // namespace

std::string_view PrintableLine(std::string_view Line, std::string& Scratch, std::string& Shown) {
  // Most lines are printable ASCII, shown as they are.
  if (IsPrintableAscii(Line)) {
    Shown.assign(Line);
    return Shown;
  }
  std::string_view Text = AsUtf8(Line, Scratch);
  Shown.clear();
  std::size_t Column = 0;
  for (std::size_t At = 0; At < Text.size();) {
    CodePoint Char = FirstCodePoint(Text.substr(At));
    if (Char.Value == '\t') {
      std::size_t Next = (Column / 8 + 1) * 8;
      Shown.append(Next - Column, ' ');
      Column = Next;
    } else if (Char.Value > 0xFFFF) {
      AppendReplacement(Shown);
      ++Column;
    } else if (Char.Value >= 0x20 && Char.Value != 0x7F &&
               !(Char.Value >= 0x80 && Char.Value < 0xA0)) {
      Shown.append(Text, At, Char.Length);
      ++Column;
    }
    At += Char.Length;
  }
  return Shown;
}

PageLayout LayOutPage(double AreaWidth, double AreaHeight, double Advance,
                      const std::vector<std::size_t>& LineWidths,
                      const std::function<std::size_t(std::size_t, std::size_t)>& RowsOf) {
  // The rows of the page at a size, and its layout there. Only the sizes
  // under 8 pt try many, and those fewer row widths: each width's count is
  // kept.
  std::vector<std::pair<std::size_t, std::size_t>> Counted;
  auto At = [&](double Size, std::size_t& Rows) {
    auto RowColumns = static_cast<std::size_t>(std::floor(AreaWidth / (Size * Advance) + 1e-9));
    RowColumns = std::max<std::size_t>(RowColumns, 1);
    auto Known = std::find_if(Counted.begin(), Counted.end(),
                              [&](const auto& Each) { return Each.first == RowColumns; });
    if (Known != Counted.end()) {
      Rows = Known->second;
    } else {
      Rows = 0;
      for (std::size_t k = 0; k < LineWidths.size(); ++k)
        Rows += LineWidths[k] <= RowColumns ? 1 : RowsOf(k, RowColumns);
      Counted.emplace_back(RowColumns, Rows);
    }
    double Leading = std::min(kLineSpacing * Size,
                              AreaHeight / static_cast<double>(std::max<std::size_t>(Rows, 1)));
    return PageLayout{Size, Leading, RowColumns};
  };
  std::size_t WidestLine = kNormalWidth;
  for (std::size_t Width : LineWidths) WidestLine = std::max(WidestLine, Width);
  double Widest = static_cast<double>(WidestLine);
  double Size = std::clamp(AreaWidth / (Widest * Advance), kSmallestSize, kLargestSize);
  std::size_t Rows = 0;
  PageLayout Layout = At(Size, Rows);
  if (Layout.Leading >= Size) return Layout;
  // Rows closer than the font's size would overlap: the largest size whose
  // rows, fewer as it shrinks, fit the page at least a size apart.
  double Low = 0, High = Size;
  for (int Step = 0; Step < 60; ++Step) {
    double Middle = (Low + High) / 2;
    At(Middle, Rows);
    (static_cast<double>(Rows) * Middle <= AreaHeight ? Low : High) = Middle;
  }
  return At(Low, Rows);
}

std::vector<std::string_view> WrappedRows(std::string_view Text, std::size_t RowColumns,
                                          bool Utf8) {
  std::vector<std::string_view> Rows;
  const std::size_t Indent = RowColumns > 2 * kContinuationIndent ? kContinuationIndent : 0;
  std::size_t At = 0;
  do {
    const std::size_t Room = Rows.empty() ? RowColumns : RowColumns - Indent;
    std::size_t End = At;
    if (Utf8) {
      for (std::size_t Count = 0; End < Text.size() && Count < Room; ++Count)
        End += FirstCodePoint(Text.substr(End)).Length;
    } else {
      End = std::min(Text.size(), At + Room);
    }
    if (End == Text.size()) {
      Rows.push_back(Text.substr(At));
      break;
    }
    // The last blank up to the first character that does not fit, with
    // more than blanks before it on the row; blanks are one byte in both
    // encodings.
    std::size_t Break = End;
    const std::string_view Row = Text.substr(At, End + 1 - At);
    const std::size_t Blank = Row.rfind(' ');
    if (Blank != std::string_view::npos &&
        Row.substr(0, Blank).find_first_not_of(' ') != std::string_view::npos)
      Break = At + Blank;
    Rows.push_back(Text.substr(At, Break - At));
    At = Break;
    if (Text[At] == ' ') At = std::min(Text.size(), Text.find_first_not_of(' ', At));
  } while (At < Text.size());
  return Rows;
}

PdfSetup PreparePdf(const std::string& Paper) {
  PdfSetup Setup;
  SetPaper(Setup, Paper);
  if (PdfLibs().FcInit()) {
    Setup.RegularFont = FontFile("DejaVu Sans Mono:style=Book");
    Setup.BoldFont = FontFile("DejaVu Sans Mono:style=Bold");
    PdfLibs().FcFini();  // the names are all it is asked for
  }
  if (Setup.RegularFont.empty()) {
    Fatal("TALVEN: Can't find the font DejaVu Sans Mono for the PDF (fonts-dejavu-core).\n");
  }
  if (Setup.BoldFont.empty()) Setup.BoldFont = Setup.RegularFont;
  return Setup;
}

void WritePdfReport(TextStream& OutputFile, const ReportModel& Model, const PdfSetup& Setup,
                    std::string_view Title) {
  TextReport Report;
  if (!MakeTextReport(Report, Model, OutputFile)) return;
  std::vector<std::vector<TextLine>> Pages = PagesOf(Report.Text);
  PdfDocument Doc;
  StartDocument(Doc, Setup);
  const std::vector<std::vector<bool>> BoldLines = BoldMarks(Pages, Report.Places);
  std::vector<PageDrawing> Drawings = DrawPages(Doc, Pages, BoldLines, Setup);
  LinkAndOutline(Doc, Drawings, Pages, Report.Places, Model, Setup);
  SaveDocument(Doc, Title, OutputFile);
}
