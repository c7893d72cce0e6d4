/*
 * Finds which words of a text can lead to entries and which entry each leads to: TargetsOf indexes
 * the identifier titles by report position, and LinkedEntry picks one position from a title's
 * list.
 */
#include "textlinks.h"

#include "encoding.h"

bool IsIdentifier(std::string_view Title) {
  // An empty title must stop here, since Add's filter reads a word's first and last byte.
  if (Title.empty() || (Title[0] >= '0' && Title[0] <= '9')) return false;
  for (char c : Title) {
    if (!IsWordByte(c)) return false;
  }
  return true;
}

bool LooksLikeCode(std::string_view Word, char After) {
  if (After == '(') return true;
  for (std::size_t i = 0; i < Word.size(); ++i) {
    char c = Word[i];
    if (c == '_' || (c >= '0' && c <= '9') || (i > 0 && c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

LinkTargets TargetsOf(const ReportModel& Model) {
  LinkTargets Targets;
  for (std::size_t i = 0; i < Model.Entries.size(); ++i) {
    std::string_view Title = Model.Entries[i].Entry->Title;
    // The map's keys are views of the entries' own titles, which must outlive it unchanged.
    if (IsIdentifier(Title)) Targets.Add(Title, static_cast<std::uint32_t>(i));
  }
  return Targets;
}

std::uint32_t LinkedEntry(const std::vector<std::uint32_t>& Candidates, const ReportModel& Model,
                          std::uint32_t Self) {
  const std::string& SelfFile = Model.Entries[Self].Entry->FileName;
  std::uint32_t First = kNoEntry;
  for (std::uint32_t Candidate : Candidates) {
    if (Candidate == Self) continue;
    // With candidates 2, 5 and 9 and Self 5, 2 is only remembered if its file differs, and 9 wins
    // if it shares Self's file.
    if (Candidates.size() == 1 || Model.Entries[Candidate].Entry->FileName == SelfFile)
      return Candidate;
    if (First == kNoEntry) First = Candidate;
  }
  // Still kNoEntry where the list is empty or names only Self.
  return First;
}
