// The report as every format shows it, made once from the ordered
// glossary: each entry's id, title, contents label, kind, repeats, page,
// members' ids and file, the runs of one kind, and what each source file
// documents. The renderers only read it.
#ifndef TALVEN_REPORTMODEL_H_
#define TALVEN_REPORTMODEL_H_

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "glossary.h"
#include "order.h"

// Its fields are ordered so that none is padded: the model holds one for
// every entry of a library's reference.
struct ModelEntry {
  const GlossaryEntry* Entry = nullptr;  // the glossary's, which outlives the model
  const KindTexts* Kind = nullptr;
  // Its kind's letter and '-', then its title, letters, digits, '_' and
  // '-' as they are (a C identifier is itself: "f-avcodec_send_packet")
  // and every other byte as '.' and two hex digits ("f-operator.2B"), and
  // for the second and later entries of one kind and title "~2", "~3"...
  // in report order. Unique, and the same from run to run.
  std::string Id;
  std::string_view Title;  // DisplayTitle
  // What stands before the title in its contents line where its kind
  // shows a file (Kind->FileInLabel): the file's short name, the end of
  // Entry->FileName.
  std::string_view LabelFile;
  // The text report's page of its head line; 0 until CountPages.
  std::int64_t Page = 0;
  // The id of each member of its declaration, in the order of
  // Detail->Members: its title and the member's name, each as Id writes a
  // title, joined by '.' ("AVFrame.width"). Empty for a member without a
  // name and where an entry or an earlier member in report order has the
  // id already: the first keeps it, so that a link lands on one place.
  std::vector<std::string> MemberIds;
  std::uint32_t RecNum = 0;  // its place in the glossary
  // Its file's place in ReportModel::Files.
  std::uint32_t File = 0;
  // Whether another entry of its kind has its title, and whether one of
  // those is in its file too: its contents line tells them apart by file,
  // or by file and line.
  bool TitleRepeats = false;
  bool FileRepeats = false;
};

inline constexpr std::uint32_t kNoModule = UINT32_MAX;

// What one source file, by its name as the list gives it, documents: the
// way around a header that a module block and its file's entries give.
struct ModelFile {
  // The place in Entries of its first module entry in report order;
  // kNoModule where it has none.
  std::uint32_t Module = kNoModule;
  // The places of its data and functions, in report order.
  std::vector<std::uint32_t> Entries;
};

// The entries of one kind: Entries[Begin, End).
struct KindRun {
  const KindTexts* Kind;
  std::size_t Begin, End;
};

struct ReportModel {
  std::vector<ModelEntry> Entries;  // in report order
  std::vector<KindRun> Kinds;       // in report order, none empty
  std::vector<ModelFile> Files;     // in the report order of their first entries
  std::int64_t Pages = 0;           // of the text report; 0 until CountPages
};

// The model of Glossary, its entries in Order; without Ids, no entry's
// or member's id (empty), which a format that links none does without.
ReportModel MakeReportModel(const std::vector<GlossaryEntry>& Glossary,
                            const std::vector<std::uint32_t>& Order, bool Ids = true);

// Walks the kinds' runs: Begin(Run), Each(Entry) for each of its entries,
// End(Run).
template <typename BeginFn, typename EachFn, typename EndFn>
void ForEachKind(const ReportModel& Model, BeginFn&& Begin, EachFn&& Each, EndFn&& End) {
  for (const KindRun& Run : Model.Kinds) {
    Begin(Run);
    for (std::size_t i = Run.Begin; i < Run.End; ++i) Each(Model.Entries[i]);
    End(Run);
  }
}

// The same where nothing closes a run.
template <typename BeginFn, typename EachFn>
void ForEachKind(const ReportModel& Model, BeginFn&& Begin, EachFn&& Each) {
  ForEachKind(Model, Begin, Each, [](const KindRun&) {});
}

#endif  // TALVEN_REPORTMODEL_H_
