/*
 * Fills one entry for each record number in Order, then derives the rest in separate passes over
 * the finished vector. Member ids come after entry ids, because they are checked against the whole
 * set of them. The repeat and kind passes look only at neighbours, so they rely on Order keeping
 * equal kinds, and equal titles within them, together. Runs and files refer to entries by
 * position, so Entries must not be reordered afterwards.
 */
#include "reportmodel.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "encoding.h"

namespace {

// A title's bytes in an id: letters, digits, '_' and '-' as they are, so
// that a C identifier is its own id; every other byte '.' and two hex
// digits, '.' itself too, so no two titles give one id.
void AppendIdEscaped(std::string& Id, std::string_view Title) {
  for (char c : Title) {
    if (IsWordByte(c) || c == '-') {
      Id.push_back(c);
    } else {
      Id.push_back('.');
      AppendHexByte(Id, static_cast<unsigned char>(c));
    }
  }
}

void SetIds(ReportModel& Model) {
  std::unordered_map<std::string, int> Seen;
  for (ModelEntry& Each : Model.Entries) {
    Each.Id.assign(1, Each.Kind->IdLetter).push_back('-');
    AppendIdEscaped(Each.Id, Each.Title);
    // '~' is escaped in titles, so a numbered id matches no title's.
    int Count = ++Seen[Each.Id];
    // Seen counts the id without its number: a third "f-open" still finds that key and becomes
    // "f-open~3".
    if (Count > 1) Each.Id.append("~").append(std::to_string(Count));
  }
}

void SetMemberIds(ReportModel& Model) {
  std::unordered_set<std::string> Taken;
  // Every entry's id goes in before any member's, so a member loses a clash even with an entry
  // that comes later.
  for (const ModelEntry& Each : Model.Entries) Taken.insert(Each.Id);
  for (ModelEntry& Each : Model.Entries) {
    const GlossaryEntry& Entry = *Each.Entry;
    if (!Entry.Detail || Entry.Detail->Members.empty()) continue;
    std::string Stem;
    AppendIdEscaped(Stem, Each.Title);
    Stem.push_back('.');
    for (const DeclaredMember& Member : Entry.Detail->Members) {
      std::string Id;
      if (!Member.Name.empty()) {
        Id = Stem;
        AppendIdEscaped(Id, Member.Name);
        if (!Taken.insert(Id).second) Id.clear();
      }
      // Pushed even when empty, so that MemberIds[n] stays the id of Members[n].
      Each.MemberIds.push_back(std::move(Id));
    }
  }
}

// The order keeps one kind and title together: runs of them.
void SetRepeats(ReportModel& Model) {
  std::vector<ModelEntry>& All = Model.Entries;
  auto Same = [](const ModelEntry& A, const ModelEntry& B) {
    return A.Kind == B.Kind && std::strcmp(A.Entry->Title, B.Entry->Title) == 0;
  };
  for (std::size_t i = 0; i < All.size();) {
    std::size_t End = i + 1;
    while (End < All.size() && Same(All[i], All[End])) ++End;
    // A run of one is skipped. In a run from files a.h, a.h and b.h all three get TitleRepeats,
    // the first two FileRepeats as well.
    for (std::size_t k = i; End - i > 1 && k < End; ++k) {
      All[k].TitleRepeats = true;
      for (std::size_t j = i; j < End; ++j) {
        if (j != k && All[j].Entry->FileName == All[k].Entry->FileName) All[k].FileRepeats = true;
      }
    }
    i = End;
  }
}

void SetKinds(ReportModel& Model) {
  for (std::size_t i = 0; i < Model.Entries.size(); ++i) {
    const KindTexts* Kind = Model.Entries[i].Kind;
    // Kinds A, A, B give the runs [0, 2) and [2, 3); a kind that came back later would open a
    // second run.
    if (Model.Kinds.empty() || Model.Kinds.back().Kind != Kind) Model.Kinds.push_back({Kind, i, i});
    Model.Kinds.back().End = i + 1;
  }
}

void SetFiles(ReportModel& Model) {
  std::unordered_map<std::string_view, std::uint32_t> Places;
  for (std::size_t i = 0; i < Model.Entries.size(); ++i) {
    ModelEntry& Each = Model.Entries[i];
    auto [Place, New] =
        Places.try_emplace(Each.Entry->FileName, static_cast<std::uint32_t>(Model.Files.size()));
    if (New) Model.Files.emplace_back();
    Each.File = Place->second;
    ModelFile& File = Model.Files[Each.File];
    const auto Position = static_cast<std::uint32_t>(i);
    // A file's second and later module entries are recorded in neither place, though their File is
    // set.
    if (Each.Entry->RecType != kModuleRecord) {
      File.Entries.push_back(Position);
    } else if (File.Module == kNoModule) {
      File.Module = Position;
    }
  }
}

}  // namespace

ReportModel MakeReportModel(const std::vector<GlossaryEntry>& Glossary,
                            const std::vector<std::uint32_t>& Order, bool Ids) {
  ReportModel Model;
  Model.Entries.reserve(Order.size());
  for (std::uint32_t RecNum : Order) {
    // RecNum is not checked here: each number in Order must be below Glossary.size().
    const GlossaryEntry& Entry = Glossary[RecNum];
    ModelEntry& Each = Model.Entries.emplace_back();
    Each.Entry = &Entry;
    Each.RecNum = RecNum;
    Each.Kind = &TextsOf(Entry.RecType);
    Each.Title = DisplayTitle(Entry);
    if (Each.Kind->FileInLabel) Each.LabelFile = ShortFileName(Entry.FileName);
  }
  if (Ids) {
    SetIds(Model);
    SetMemberIds(Model);
  }
  SetRepeats(Model);
  SetKinds(Model);
  SetFiles(Model);
  return Model;
}
