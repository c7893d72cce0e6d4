// What every format of the report shares: the order of its entries and the
// texts that name each kind.
#ifndef TALVEN_ORDER_H_
#define TALVEN_ORDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "glossary.h"

// The record numbers of Glossary in report order: kind, then title, then
// discovery order.
std::vector<std::uint32_t> ReportOrder(const std::vector<GlossaryEntry>& Glossary);

struct KindTexts {
  char RecType;
  const char* Heading;       // its part of the table of contents
  const char* SectionTitle;  // its section
  const char* Name;          // one entry's kind, as the JSON names it
  const char* Plural;        // its section's id in the HTML
  char IdLetter;             // what its entries' ids start with
  bool FileInLabel;          // its contents lines show the file's short name
};

// Data, functions, modules: the report's order.
extern const KindTexts kKinds[3];

const KindTexts& TextsOf(char RecType);

// The title as the formats that show characters show it: one cut at its
// field's length loses the incomplete UTF-8 character there, rather than
// being read as Windows-1252 for it.
std::string_view DisplayTitle(const GlossaryEntry& Entry);

// The last component of a DOS file name: what follows its last ':' or '\'.
// A part of FileName, which must outlive it.
std::string_view ShortFileName(std::string_view FileName);

#endif  // TALVEN_ORDER_H_
