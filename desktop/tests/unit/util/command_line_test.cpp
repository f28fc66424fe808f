// Windows command lines: splitting by the C run-time's rules, and quoting that splits back.
#include "util/command_line.h"

#include <gtest/gtest.h>

namespace zephrune::util {
namespace {

using Args = std::vector<std::string>;

// The executable path that `split_windows_command_line` returns as the only argument when the line
// is empty.
constexpr std::string_view kExe = R"(C:\Program Files\Zephrune\zephrune.exe)";

// `name` labels a failing case, `line` is the input, and `expected` lists every argument, the
// program name included.
struct SplitCase {
  const char* name;
  std::string_view line;
  Args expected;
};

TEST(SplitWindowsCommandLine, FollowsTheRunTimeRules) {
  // The program name follows its own rule: quotes toggle quoting and are dropped, backslashes stay
  // literal, and it ends at a blank outside quotes. Later arguments use the backslash rules.
  // Backslashes are literal unless a quote follows. Before a quote, 2n backslashes give n and the
  // quote toggles quoting, while 2n+1 give n and a literal quote. Inside quotes, `""` gives one
  // quote.
  const SplitCase cases[] = {
      {"empty line gives the executable", "", {std::string(kExe)}},
      {"quoted program name, spaced, escaped-quote and empty arguments",
       R"("C:\Program Files\Zephrune\zephrune.exe" "two words" a\"b "")",
       {std::string(kExe), "two words", "a\"b", ""}},
      {"program name keeps backslashes and drops every quote",
       R"(C:\dir\"quoted part"\x.exe\ "arg)",
       {R"(C:\dir\quoted part\x.exe\)", "arg"}},
      {"program name ends at a tab", "prog\targ", {"prog", "arg"}},
      {"leading blank gives an empty program name", " arg", {"", "arg"}},
      {"runs of blanks separate, trailing ones add nothing", "p a \t b\t ", {"p", "a", "b"}},
      {"backslashes without a quote are literal", R"(p a\\b c\ d\\)", {"p", R"(a\\b)", R"(c\)", R"(d\\)"}},
      {"2n backslashes then a quote: n, and the quote opens", R"(p a\\\\"b c")", {"p", R"(a\\b c)"}},
      {"2n+1 backslashes then a quote: n and a literal quote", R"(p a\\\"b c)", {"p", R"(a\"b)", "c"}},
      {"2n backslashes close a quoted stretch", R"(p "a\\" b)", {"p", R"(a\)", "b"}},
      {"doubled quote inside a quoted stretch", R"(p "a""b c")", {"p", R"(a"b c)"}},
      {"doubled quote outside opens and closes", R"(p a""b)", {"p", "ab"}},
      {"escaped quote inside a quoted stretch", R"(p "a \"b\" c")", {"p", R"(a "b" c)"}},
      {"quotes join stretches into one argument", R"(p a"b c"d e)", {"p", "ab cd", "e"}},
      {"unterminated quote runs to the end", R"(p "a b)", {"p", "a b"}},
      {"empty quoted arguments count", R"(p "" "" x)", {"p", "", "", "x"}},
      {"empty quoted argument at the end counts", R"(p "")", {"p", ""}},
      {"tab inside quotes is kept", "p \"a\tb\"", {"p", "a\tb"}},
  };
  // The case name is printed beside any mismatch.
  for (const SplitCase& c : cases) EXPECT_EQ(split_windows_command_line(c.line, kExe), c.expected) << c.name;
}

TEST(QuoteWindowsArgument, QuotesOnlyWhatTheSplitterWouldBreak) {
  // Arguments without a blank or a quote pass through unchanged, backslashes included. A quoted
  // argument doubles the backslashes before its closing quote. A literal quote becomes `\"`, with
  // any backslashes before it doubled. An empty argument becomes `""`.
  const std::pair<std::string, std::string> cases[] = {
      {"--minimized", "--minimized"},
      {R"(C:\My Files\)", R"("C:\My Files\\")"},
      {"", R"("")"},
      {R"(x"y)", R"(x\"y)"},
      {R"(\")", R"(\\\")"},
      {R"(a\b\)", R"(a\b\)"},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& [argument, expected] : cases) EXPECT_EQ(quote_windows_argument(argument), expected) << argument;
}

TEST(JoinWindowsCommandLine, SplitsBackIntoTheSameArguments) {
  // These inputs cover the splitter's edge cases: blanks, trailing backslashes, runs of quotes and
  // backslashes, and multi-byte UTF-8.
  const Args tricky = {
      "",
      " ",
      "\t",
      "plain",
      "two words",
      R"(trailing\)",
      R"(trailing space\ )",
      R"(C:\My Files\)",
      R"(\\server\share\)",
      R"(\)",
      R"(\\)",
      R"(")",
      R"("")",
      R"(a"b)",
      R"(\")",
      R"(\\")",
      R"("quoted with space")",
      R"(mixed \" and	tab\\)",
      R"(--name="a b")",
      "caf\xC3\xA9 \xE2\x82\xAC",
  };
  // Each argument on its own, then all of them together behind a program name with a space.
  for (const std::string& argument : tricky) {
    const Args args = {"prog", argument};
    // Each argument is joined after a plain program name and must split back to the same two
    // arguments.
    EXPECT_EQ(split_windows_command_line(join_windows_command_line(args), kExe), args) << argument;
  }
  Args all = {std::string(kExe)};
  all.insert(all.end(), tricky.begin(), tricky.end());
  // The spaced program name must survive the program-name rule. The `unused` path shows that the
  // executable argument matters only when the line is empty.
  EXPECT_EQ(split_windows_command_line(join_windows_command_line(all), "unused"), all);
}

TEST(JoinWindowsCommandLine, SeparatesWithSingleSpaces) {
  const Args args = {"prog", "a b", "", "c"};
  // Arguments are joined by single spaces, and an empty argument stays visible as `""`.
  EXPECT_EQ(join_windows_command_line(args), R"(prog "a b" "" c)");
  // No arguments join to an empty line.
  EXPECT_EQ(join_windows_command_line(Args{}), "");
}

}  // namespace
}  // namespace zephrune::util
