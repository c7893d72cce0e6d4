#include "pdflibraries.h"

#include <dlfcn.h>

#include "message.h"

namespace {

[[noreturn]] void CannotLoad(const char* Library) {
  const char* Why = dlerror();
  Fatal("TALVEN: Can't load %s for the PDF report: %s.\n", Library, Why ? Why : "not found");
}

// The library named, its symbols bound at once: all it lacks is found now,
// not halfway through a report.
void* Load(const char* Library) {
  void* Handle = dlopen(Library, RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr) CannotLoad(Library);
  return Handle;
}

template <typename Function>
void Find(Function& Into, void* Handle, const char* Library, const char* Name) {
  void* Found = dlsym(Handle, Name);
  if (Found == nullptr) CannotLoad(Library);
  Into = reinterpret_cast<Function>(Found);
}

PdfLibraries LoadAll() {
  PdfLibraries Libraries;
  const char* Soname = nullptr;
  void* Handle = nullptr;
#define TALVEN_FIND(Name) Find(Libraries.Name, Handle, Soname, #Name);
  Handle = Load(Soname = TALVEN_HPDF_SONAME);
  TALVEN_HPDF_FUNCTIONS(TALVEN_FIND)
  Handle = Load(Soname = TALVEN_FONTCONFIG_SONAME);
  TALVEN_FONTCONFIG_FUNCTIONS(TALVEN_FIND)
  Handle = Load(Soname = TALVEN_PAPER_SONAME);
  TALVEN_PAPER_FUNCTIONS(TALVEN_FIND)
#undef TALVEN_FIND
  // Never closed: the report is written with them, to the run's end.
  return Libraries;
}

}  // namespace

const char* const kPdfLibraryNames[3] = {TALVEN_HPDF_SONAME, TALVEN_FONTCONFIG_SONAME,
                                         TALVEN_PAPER_SONAME};

const PdfLibraries& PdfLibs() {
  static const PdfLibraries Libraries = LoadAll();
  return Libraries;
}
