#pragma once
// Names that text from a run file may give to something in a generated
// program (a label's constant, a script function's call): the one form that
// every language of the code generator takes as an identifier and nothing
// else, so such a text can never become code, close a comment or end a line.

#include <string>
#include <string_view>

namespace qlm {

// ASCII letters, digits and single underscores, starting with a letter and
// not ending with an underscore ("DDF1", "mean_radius").
bool isProgramName(std::string_view text);

// The text made such a name: every character other than an ASCII letter or
// digit becomes an underscore, runs of them one, none at the ends; a name
// that would not start with a letter gets a "v" in front ("mean radius" ->
// "mean_radius", "1960" -> "v1960", "" -> "v").
std::string programName(std::string_view text);

// A script function's parameter list as the program writes it: empty, or
// "(" program names separated by commas ")", blanks allowed around them
// ("(x0,x1)", "(a, b)", "()").
bool isParameterList(std::string_view list);

}  // namespace qlm
