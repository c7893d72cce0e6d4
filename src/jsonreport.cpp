/*
 * Writes the JSON text by hand, straight into a ReportBuffer, with no tree of values in between.
 * WriteJsonReport goes through the entries and then the run's messages, and the nested writers add
 * an entry's declaration, parameters and members. The comma and line break are written ahead of an
 * item, not after it, so an optional member can be left out without leaving a stray comma. Strings
 * of the report pass through AppendJsonCharacters, which does the escaping.
 */
#include "jsonreport.h"

#include "encoding.h"
#include "message.h"
#include "reportbuffer.h"

namespace {

// Text of the report, UTF-8 or not, as a string.
void String(ReportBuffer& Json, std::string_view Text) {
  // The quotes are put on here, outside InPieces, because its callback may see one string as
  // several pieces.
  Json.Out.push_back('"');
  Json.InPieces(AsUtf8(Text, Json.Scratch), AppendJsonCharacters);
  Json.Out.push_back('"');
}

// "Name": String, after Indent.
void Member(ReportBuffer& Json, std::string_view Indent, std::string_view Name,
            std::string_view Text) {
  // Indent also carries the comma and line break that end the member before; the first member of
  // an object passes blanks alone.
  Json.Raw(Indent);
  AppendJsonString(Json.Out, Name);
  Json.Raw(": ");
  String(Json, Text);
}

bool IsFunctionKind(std::string_view Kind) { return Kind == "function" || Kind == "prototype"; }

bool HasMembers(std::string_view Kind) {
  return Kind == "struct" || Kind == "union" || Kind == "enum" || Kind == "class";
}

// Starts with a comma, so a member of the same object must already stand before it; WriteDetail
// has written "kind" by then.
void WriteParameters(ReportBuffer& Json, const std::vector<DeclaredParameter>& Parameters) {
  Json.Raw(",\n        \"parameters\": [");
  bool First = true;
  for (const DeclaredParameter& Parameter : Parameters) {
    Json.Raw(First ? "\n          {\n" : ",\n          {\n");
    First = false;
    Member(Json, "            ", "name", Parameter.Name);
    Member(Json, ",\n            ", "type", Parameter.Type);
    Json.Raw("\n          }");
  }
  // First still set means that the loop wrote nothing, and the array closes on its own line as
  // "[]".
  Json.Raw(First ? "]" : "\n        ]");
}

void WriteMembers(ReportBuffer& Json, const std::vector<DeclaredMember>& Members) {
  Json.Raw(",\n        \"members\": [");
  bool First = true;
  for (const DeclaredMember& Each : Members) {
    Json.Raw(First ? "\n          {\n" : ",\n          {\n");
    First = false;
    Member(Json, "            ", "name", Each.Name);
    Member(Json, ",\n            ", "kind", Each.Kind);
    Json.Raw(",\n            \"line\": ");
    Json.Number(Each.Line);
    Member(Json, ",\n            ", "text", Each.Text);
    // What the source's comments say of it, where they say anything.
    if (!Each.Doc.empty()) Member(Json, ",\n            ", "doc", Each.Doc);
    Json.Raw("\n          }");
    Json.MaybeFlush();
  }
  Json.Raw(First ? "]" : "\n        ]");
}

// What ctags tells of the declaration: a function's parameters and a
// type's members always for their kinds, even none, so a tool need not
// guess whether none were found; those of another kind where there are.
void WriteDetail(ReportBuffer& Json, const DeclarationDetail& Detail) {
  Member(Json, ",\n        ", "kind", Detail.Kind);
  if (!Detail.Returns.empty()) Member(Json, ",\n        ", "returns", Detail.Returns);
  if (!Detail.Attributes.empty()) {
    Json.Raw(",\n        \"attributes\": [");
    for (std::size_t k = 0; k < Detail.Attributes.size(); ++k) {
      Json.Raw(k == 0 ? "\n          " : ",\n          ");
      String(Json, Detail.Attributes[k]);
    }
    Json.Raw("\n        ]");
  }
  if (IsFunctionKind(Detail.Kind) || !Detail.Parameters.empty())
    WriteParameters(Json, Detail.Parameters);
  if (HasMembers(Detail.Kind) || !Detail.Members.empty()) WriteMembers(Json, Detail.Members);
}

void WriteEntry(ReportBuffer& Json, const ModelEntry& Each) {
  const GlossaryEntry& Entry = *Each.Entry;
  Json.Raw("    {\n");
  Member(Json, "      ", "kind", Each.Kind->Name);
  Member(Json, ",\n      ", "title", Each.Title);
  Member(Json, ",\n      ", "file", Entry.FileName);
  Json.Raw(",\n      \"line\": ");
  Json.Number(Entry.LineNumber);
  Json.Raw(",\n      \"page\": ");
  Json.Number(Each.Page);
  // An entry without declaration text gets no "declaration" at all, not an empty object.
  if (!DeclarationText(Entry).empty()) {
    Json.Raw(",\n      \"declaration\": {\n");
    // Valid UTF-8 once its lines are read, so String leaves Scratch alone.
    Member(Json, "        ", "text", LinesAsUtf8(DeclarationText(Entry), Json.Scratch));
    if (Entry.Detail && !Entry.Detail->FileName.empty()) {
      Member(Json, ",\n        ", "file", Entry.Detail->FileName);
    }
    Json.Raw(",\n        \"line\": ");
    Json.Number(DeclarationLine(Entry));
    // "line" is written with or without a Detail; what WriteDetail adds begins with a comma and
    // relies on the members above.
    if (Entry.Detail) WriteDetail(Json, *Entry.Detail);
    Json.Raw("\n      }");
  }
  Json.Raw(",\n      \"text\": [");
  bool First = true;
  // The number of lines is not known beforehand, so the callback clears First by reference, and
  // the closing bracket is chosen from it afterwards.
  ForEachTextLine(Entry, [&](std::string_view Line) {
    Json.Raw(First ? "\n        " : ",\n        ");
    First = false;
    String(Json, Line);
    Json.MaybeFlush();
  });
  Json.Raw(First ? "]\n    }" : "\n      ]\n    }");
}

void WriteMessages(ReportBuffer& Json) {
  Json.Raw("  \"messages\": [");
  bool First = true;
  for (const RunMessage& Message : RunMessages()) {
    Json.Raw(First ? "\n    {\n" : ",\n    {\n");
    First = false;
    Member(Json, "      ", "severity", Message.Warning ? "warning" : "error");
    Member(Json, ",\n      ", "message", Message.Text);
    Member(Json, ",\n      ", "file", Message.FileName);
    Json.Raw(",\n      \"line\": ");
    Json.Number(Message.LineNumber);
    // Only errors have a "block_line"; a tool has to expect warnings without it.
    if (!Message.Warning) {
      Json.Raw(",\n      \"block_line\": ");
      Json.Number(Message.BlockLine);
    }
    Member(Json, ",\n      ", "source", Message.SourceLine);
    Json.Raw("\n    }");
  }
  Json.Raw(First ? "]\n" : "\n  ]\n");
}

}  // namespace

void AppendJsonString(std::string& Out, std::string_view Text) {
  Out.push_back('"');
  AppendJsonCharacters(Out, Text);
  Out.push_back('"');
}

// Copies unchanged runs whole: Plain is where the run not yet copied begins. For a"b the quote at
// 1 copies "a", adds \" and sets Plain to 2, and the append after the loop brings "b". A sequence
// to be replaced has to lie whole within Text, as nothing beyond its end is seen.
void AppendJsonCharacters(std::string& Out, std::string_view Text) {
  std::size_t Plain = 0;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    auto Byte = static_cast<unsigned char>(Text[At]);
    // A cheap test by the first byte alone; the control characters escaped below reach the switch
    // only if MayStartReplaced lets them through.
    if (Byte != '"' && Byte != '\\' && !MayStartReplaced(Byte)) continue;
    const std::size_t Replaced = ReplacedLength(Text, At);
    if (Byte >= 0x7F && !Replaced) continue;  // a character from C2 or E2 that stays
    Out.append(Text, Plain, At - Plain);
    // The named cases come before the test of Replaced, so a tab or form feed keeps its escape
    // whatever ReplacedLength says of it.
    switch (Byte) {
      case '"':
        Out.append("\\\"");
        break;
      case '\\':
        Out.append("\\\\");
        break;
      case '\t':
        Out.append("\\t");
        break;
      case '\n':
        Out.append("\\n");
        break;
      case '\r':
        Out.append("\\r");
        break;
      case '\f':
        Out.append("\\f");
        break;
      default:
        if (Replaced) {
          AppendReplacement(Out);
          // The loop's own ++At takes the last byte: a sequence of 3 bytes at 4 moves At to 6, and
          // Plain becomes 7.
          At += Replaced - 1;
        } else {  // JSON holds no control raw, whatever the reports keep
          Out.append("\\u00");
          AppendHexByte(Out, Byte, true);
        }
    }
    Plain = At + 1;
  }
  // After an escape at the very end Plain equals Text.size(), which append accepts, adding
  // nothing.
  Out.append(Text, Plain, std::string_view::npos);
}

void WriteJsonReport(TextStream& OutputFile, const ReportModel& Model, std::string_view Title) {
  ReportBuffer Json(OutputFile);
  Json.Raw("{\n  \"format\": \"talven-report\",\n  \"version\": ");
  Json.Number(kJsonReportVersion);
  Member(Json, ",\n  ", "title", Title);
  Json.Raw(",\n  \"entries\": [");
  for (const ModelEntry& Each : Model.Entries) {
    // The first entry is told by its address, so Each must stay a reference; a copy would never
    // match.
    Json.Raw(&Each == Model.Entries.data() ? "\n" : ",\n");
    WriteEntry(Json, Each);
    Json.MaybeFlush();
  }
  Json.Raw(Model.Entries.empty() ? "],\n" : "\n  ],\n");
  WriteMessages(Json);
  Json.Raw("}\n");
  // MaybeFlush may leave text in the buffer, so what remains is written out here.
  Json.Flush();
}
