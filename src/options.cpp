#include "options.h"

#include <cstring>

namespace {

// The options whose long name begins with Name; an exact match alone.
std::vector<std::size_t> Matching(std::string_view Name, std::span<const OptionRow> Rows) {
  std::vector<std::size_t> Found;
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    if (Rows[i].Long == Name) return {i};
    if (!Rows[i].Long.empty() && Rows[i].Long.starts_with(Name)) Found.push_back(i);
  }
  return Found;
}

std::string Alternatives(const std::vector<std::size_t>& Found, std::span<const OptionRow> Rows) {
  std::string Out;
  for (std::size_t i = 0; i < Found.size(); ++i) {
    if (i > 0) Out += i + 1 == Found.size() ? " or " : ", ";
    Out += "--" + std::string(Rows[Found[i]].Long);
  }
  return Out;
}

// "--name", "--name=value" or "--name" and the next argument as its value;
// Next is moved past the value taken.
GivenOption LongOption(const char* Arg, int argc, char** argv, int& Next,
                       std::span<const OptionRow> Rows) {
  const std::string_view Given = Arg + 2;
  const std::size_t Equals = Given.find('=');
  const std::string_view Name = Given.substr(0, Equals);
  GivenOption Option;
  Option.Shown = Arg;
  // "--=x" names nothing, though every name begins with nothing.
  const std::vector<std::size_t> Found =
      Name.empty() ? std::vector<std::size_t>{} : Matching(Name, Rows);
  if (Found.size() > 1) {
    Option.Problem = OptionProblem::kAmbiguous;
    Option.Shown = "--" + std::string(Name);
    Option.Alternatives = Alternatives(Found, Rows);
    return Option;
  }
  // A value given to an option that takes none makes it no option of ours.
  if (Found.empty() || (Equals != std::string_view::npos && !Rows[Found[0]].TakesValue)) {
    Option.Problem = OptionProblem::kUnknown;
    return Option;
  }
  Option.Row = Found[0];
  if (!Rows[Found[0]].TakesValue) return Option;
  if (Equals != std::string_view::npos) {
    Option.Value = Given.substr(Equals + 1);
  } else if (Next < argc) {
    Option.Value = argv[Next++];
  } else {
    Option.Problem = OptionProblem::kNeedsValue;
    Option.Shown = "--" + std::string(Rows[Found[0]].Long);
  }
  return Option;
}

// "-x", "-xy", "-xVALUE" or "-x VALUE": each letter an option until one
// takes the rest, or the next argument, as its value.
void ShortOptions(const char* Arg, int argc, char** argv, int& Next,
                  std::span<const OptionRow> Rows, std::vector<GivenOption>& Out) {
  for (const char* Letter = Arg + 1; *Letter != '\0'; ++Letter) {
    GivenOption Option;
    Option.Shown = Arg;
    std::size_t i = 0;
    while (i < Rows.size() && (Rows[i].Short == '\0' || Rows[i].Short != *Letter)) ++i;
    if (i == Rows.size()) {
      Option.Problem = OptionProblem::kUnknown;
      Out.push_back(std::move(Option));
      return;
    }
    Option.Row = i;
    if (Rows[i].TakesValue) {
      if (Letter[1] != '\0') {
        Option.Value = Letter + 1;
      } else if (Next < argc) {
        Option.Value = argv[Next++];
      } else {
        Option.Problem = OptionProblem::kNeedsValue;
        Option.Shown = std::string("-") + *Letter;
      }
      Out.push_back(std::move(Option));
      return;
    }
    Out.push_back(std::move(Option));
  }
}

}  // namespace

ParsedArguments ParseArguments(int argc, char** argv, std::span<const OptionRow> Rows) {
  ParsedArguments Result;
  bool OptionsEnded = false;
  for (int i = 1; i < argc;) {
    const char* Arg = argv[i++];
    if (OptionsEnded || Arg[0] != '-' || Arg[1] == '\0') {
      Result.Names.push_back(Arg);
    } else if (std::strcmp(Arg, "--") == 0) {
      OptionsEnded = true;
    } else if (Arg[1] == '-') {
      Result.Options.push_back(LongOption(Arg, argc, argv, i, Rows));
    } else {
      ShortOptions(Arg, argc, argv, i, Rows, Result.Options);
    }
  }
  return Result;
}

bool SameLetters(std::string_view Given, std::string_view Wanted) {
  if (Given.size() != Wanted.size()) return false;
  for (std::size_t i = 0; i < Given.size(); ++i) {
    char c = Given[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char w = Wanted[i];
    if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
    if (c != w) return false;
  }
  return true;
}
