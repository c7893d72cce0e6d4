#include "textlinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "declared_entries.h"
#include "order.h"

namespace {

TEST(TextLinksTest, Identifiers) {
  const std::pair<const char*, bool> Cases[] = {
      {"ReadToken", true}, {"_init", true},      {"x86", true},  {"9lives", false},
      {"", false},         {"operator+", false}, {"a b", false}, {"caf\xC3\xA9", false},
  };
  for (const auto& [Title, Identifier] : Cases) EXPECT_EQ(IsIdentifier(Title), Identifier) << Title;
}

// A title several entries share leads from a text to the one in the
// text's own file, else to the first in report order, never to the text's
// own entry.
TEST(TextLinksTest, WhichEntryATitleLeadsTo) {
  std::vector<GlossaryEntry> Glossary;
  Glossary.push_back(Block(kFunctionRecord, "Dup", "a.c"));
  Glossary.push_back(Block(kFunctionRecord, "Dup", "b.c"));
  Glossary.push_back(Block(kFunctionRecord, "Dup", "c.c"));
  Glossary.push_back(Block(kFunctionRecord, "Only", "a.c"));
  Glossary.push_back(Block(kFunctionRecord, "x y", "c.c"));
  const ReportModel Model = MakeReportModel(Glossary, ReportOrder(Glossary), false);
  const LinkTargets Targets = TargetsOf(Model);
  EXPECT_EQ(Targets.Find("x y"), nullptr);
  EXPECT_EQ(Targets.Find("Nothing"), nullptr);
  const std::vector<std::uint32_t>& Dups = *Targets.Find("Dup");
  ASSERT_EQ(Dups, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(LinkedEntry(Dups, Model, 3), 0u);  // Only, in a.c: its own file's
  EXPECT_EQ(LinkedEntry(Dups, Model, 4), 2u);  // x y, in c.c
  EXPECT_EQ(LinkedEntry(Dups, Model, 1), 0u);  // the second Dup: the first, not itself
  EXPECT_EQ(LinkedEntry(*Targets.Find("Only"), Model, 3), kNoEntry);
}

}  // namespace
