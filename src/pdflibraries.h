// The PDF's libraries (libharu, fontconfig, libpaper), loaded when a run
// makes a PDF and not before: every other run then starts without mapping
// them and the eight libraries they bring, a fifth of its start and about
// 0.75 MB of its peak, and runs on a system that has none of them.
#ifndef TALVEN_PDFLIBRARIES_H_
#define TALVEN_PDFLIBRARIES_H_

#include <fontconfig/fontconfig.h>
#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <paper.h>

// Each function the PDF report calls, by the library that has it.
// clang-format off
#define TALVEN_HPDF_FUNCTIONS(X)   \
  X(HPDF_AddPage)                  \
  X(HPDF_CreateOutline)            \
  X(HPDF_Destination_SetFit)       \
  X(HPDF_Dict_GetItem)             \
  X(HPDF_Font_GetUnicodeWidth)     \
  X(HPDF_Free)                     \
  X(HPDF_GetEncoder)               \
  X(HPDF_GetFont)                  \
  X(HPDF_LinkAnnot_SetBorderStyle) \
  X(HPDF_LoadTTFontFromFile)       \
  X(HPDF_MemStream_FreeData)       \
  X(HPDF_MemStream_GetBufCount)    \
  X(HPDF_MemStream_GetBufPtr)      \
  X(HPDF_NewEx)                    \
  X(HPDF_Outline_SetDestination)   \
  X(HPDF_Page_BeginText)           \
  X(HPDF_Page_CreateDestination)   \
  X(HPDF_Page_CreateLinkAnnot)     \
  X(HPDF_Page_EndText)             \
  X(HPDF_Page_GRestore)            \
  X(HPDF_Page_GSave)               \
  X(HPDF_Page_LineTo)              \
  X(HPDF_Page_MoveTextPos)         \
  X(HPDF_Page_MoveTo)              \
  X(HPDF_Page_MoveToNextLine)      \
  X(HPDF_Page_SetFontAndSize)      \
  X(HPDF_Page_SetGrayStroke)       \
  X(HPDF_Page_SetHeight)           \
  X(HPDF_Page_SetLineWidth)        \
  X(HPDF_Page_SetTextLeading)      \
  X(HPDF_Page_SetWidth)            \
  X(HPDF_Page_ShowText)            \
  X(HPDF_Page_ShowTextNextLine)    \
  X(HPDF_Page_Stroke)              \
  X(HPDF_SaveToStream)             \
  X(HPDF_SetCompressionMode)       \
  X(HPDF_SetCurrentEncoder)        \
  X(HPDF_SetInfoAttr)              \
  X(HPDF_SetPagesConfiguration)    \
  X(HPDF_Stream_Write)             \
  X(HPDF_UseUTFEncodings)
#define TALVEN_FONTCONFIG_FUNCTIONS(X) \
  X(FcConfigSubstitute)                \
  X(FcDefaultSubstitute)               \
  X(FcFini)                            \
  X(FcFontMatch)                       \
  X(FcInit)                            \
  X(FcNameParse)                       \
  X(FcPatternDestroy)                  \
  X(FcPatternGetString)
#define TALVEN_PAPER_FUNCTIONS(X) \
  X(paperdone)                    \
  X(paperinfo)                    \
  X(paperinit)                    \
  X(paperpsheight)                \
  X(paperpswidth)                 \
  X(systempapername)
// clang-format on

// The functions, under the names the libraries give them.
struct PdfLibraries {
#define TALVEN_POINTER(Name) decltype(&::Name) Name = nullptr;
  TALVEN_HPDF_FUNCTIONS(TALVEN_POINTER)
  TALVEN_FONTCONFIG_FUNCTIONS(TALVEN_POINTER)
  TALVEN_PAPER_FUNCTIONS(TALVEN_POINTER)
#undef TALVEN_POINTER
};

// The libraries' sonames, in the order loaded.
extern const char* const kPdfLibraryNames[3];

// The libraries, loaded on the first call. A library or a function that
// cannot be found ends the run, before any report is opened, with
// "TALVEN: Can't load <library> for the PDF report: <why>."
const PdfLibraries& PdfLibs();

#endif  // TALVEN_PDFLIBRARIES_H_
