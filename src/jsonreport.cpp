#include "jsonreport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "encoding.h"
#include "message.h"
#include "order.h"
#include "reportbuffer.h"
#include "textreport.h"

namespace {

// The text report's pages, for each entry's PageNumber: its two passes
// run into a stream that keeps nothing.
void CountPages(std::vector<GlossaryEntry>& Glossary, const std::vector<std::uint32_t>& Order) {
  int Fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (Fd < 0) Fd = memfd_create("talven-pages", MFD_CLOEXEC);
  if (Fd < 0) Fatal("TALVEN: Can't make the JSON report: %s.\n", std::strerror(errno));
  TextStream Discard;
  AttachForWriting(Discard, Fd);
  WriteTextReport(Discard, Glossary, Order);
  CloseStream(Discard);
}

const char* KindName(char RecType) {
  return RecType == kDataRecord ? "data" : RecType == kFunctionRecord ? "function" : "module";
}

// Text of the report, UTF-8 or not, as a string. A long one in pieces,
// each written out before the next is escaped: a 100 MB line costs no
// buffer of its size.
void String(ReportBuffer& Json, std::string_view Text) {
  Text = AsUtf8(Text, Json.Scratch);
  constexpr std::size_t kPiece = 64 * 1024;
  Json.Out.push_back('"');
  while (!Text.empty()) {
    AppendJsonCharacters(Json.Out, TakePiece(Text, kPiece));
    Json.MaybeFlush();
  }
  Json.Out.push_back('"');
}

// "Name": String, after Indent.
void Member(ReportBuffer& Json, std::string_view Indent, std::string_view Name,
            std::string_view Text) {
  Json.Raw(Indent);
  AppendJsonString(Json.Out, Name);
  Json.Raw(": ");
  String(Json, Text);
}

bool IsFunctionKind(std::string_view Kind) { return Kind == "function" || Kind == "prototype"; }

bool HasMembers(std::string_view Kind) {
  return Kind == "struct" || Kind == "union" || Kind == "enum" || Kind == "class";
}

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
  if (IsFunctionKind(Detail.Kind) || !Detail.Parameters.empty())
    WriteParameters(Json, Detail.Parameters);
  if (HasMembers(Detail.Kind) || !Detail.Members.empty()) WriteMembers(Json, Detail.Members);
}

void WriteEntry(ReportBuffer& Json, const GlossaryEntry& Entry) {
  Json.Raw("    {\n");
  Member(Json, "      ", "kind", KindName(Entry.RecType));
  Member(Json, ",\n      ", "title", DisplayTitle(Entry));
  Member(Json, ",\n      ", "file", Entry.FileName);
  Json.Raw(",\n      \"line\": ");
  Json.Number(Entry.LineNumber);
  Json.Raw(",\n      \"page\": ");
  Json.Number(Entry.PageNumber);
  if (!Entry.Declaration.empty()) {
    Json.Raw(",\n      \"declaration\": {\n");
    // Valid UTF-8 once its lines are read, so String leaves Scratch alone.
    Member(Json, "        ", "text", LinesAsUtf8(Entry.Declaration, Json.Scratch));
    Json.Raw(",\n        \"line\": ");
    Json.Number(Entry.DeclarationLine);
    if (Entry.Detail) WriteDetail(Json, *Entry.Detail);
    Json.Raw("\n      }");
  }
  Json.Raw(",\n      \"text\": [");
  bool First = true;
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

void AppendJsonCharacters(std::string& Out, std::string_view Text) {
  std::size_t Plain = 0;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    auto Byte = static_cast<unsigned char>(Text[At]);
    if (Byte != '"' && Byte != '\\' && !MayStartReplaced(Byte)) continue;
    const std::size_t Replaced = ReplacedLength(Text, At);
    if (Byte >= 0x7F && !Replaced) continue;  // a character from C2 or E2 that stays
    Out.append(Text, Plain, At - Plain);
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
          At += Replaced - 1;
        } else {  // JSON holds no control raw, whatever the reports keep
          Out.append("\\u00");
          AppendHexByte(Out, Byte, true);
        }
    }
    Plain = At + 1;
  }
  Out.append(Text, Plain, std::string_view::npos);
}

void WriteJsonReport(TextStream& OutputFile, std::vector<GlossaryEntry>& Glossary,
                     const std::vector<std::uint32_t>& Order, std::string_view Title) {
  CountPages(Glossary, Order);
  ReportBuffer Json{OutputFile, {}, {}};
  Json.Out.reserve(300 * 1024);
  Json.Raw("{\n  \"format\": \"talven-report\",\n  \"version\": ");
  Json.Number(kJsonReportVersion);
  Member(Json, ",\n  ", "title", Title);
  Json.Raw(",\n  \"entries\": [");
  for (std::size_t i = 0; i < Order.size(); ++i) {
    Json.Raw(i == 0 ? "\n" : ",\n");
    WriteEntry(Json, Glossary[Order[i]]);
    Json.MaybeFlush();
  }
  Json.Raw(Order.empty() ? "],\n" : "\n  ],\n");
  WriteMessages(Json);
  Json.Raw("}\n");
  Json.Flush();
}
