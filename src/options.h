// The command line as GNU tools take it: long options by their name or any
// prefix no other option shares, a value after "=" or as the next
// argument, short options alone or run together ("-hV"), "-" a name, and
// "--" the end of the options. Names and options may come in any order.
#ifndef TALVEN_OPTIONS_H_
#define TALVEN_OPTIONS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OptionRow {
  std::string_view Long;  // without its "--"
  char Short = '\0';      // '\0' for none
  bool TakesValue = false;
};

enum class OptionProblem { kNone, kUnknown, kAmbiguous, kNeedsValue };

// One option as given, or what is wrong with it.
struct GivenOption {
  OptionProblem Problem = OptionProblem::kNone;
  std::size_t Row = 0;       // its index in the rows, where there is no problem
  std::string_view Value;    // its value, where it takes one
  std::string Shown;         // the argument as a message names it
  std::string Alternatives;  // kAmbiguous: the options its prefix begins, "--a or --b"
};

struct ParsedArguments {
  std::vector<const char*> Names;    // in order
  std::vector<GivenOption> Options;  // in order; a problem in its place among them
};

// Every argument after the program's name; nothing is refused here, each
// problem stands where it was met, so a caller takes the options in order.
ParsedArguments ParseArguments(int argc, char** argv, std::span<const OptionRow> Rows);

// Whether Given and Wanted are the same letters, ASCII case ignored.
bool SameLetters(std::string_view Given, std::string_view Wanted);

#endif  // TALVEN_OPTIONS_H_
