// Splitting and quoting Windows command lines the way the C run-time reads them.
#include "util/command_line.h"

namespace zephrune::util {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t skip_blanks(std::string_view line, std::size_t i) {
  while (i < line.size() && is_blank(line[i])) ++i;
  return i;
}

}  // namespace

std::vector<std::string> split_windows_command_line(std::string_view line, std::string_view executable_path) {
  if (line.empty()) return {std::string(executable_path)};

  std::vector<std::string> arguments;
  std::size_t i = 0;

  // The program name is a path, and paths hold neither quotes nor escapes: a quote only
  // toggles whether a blank ends the name.
  std::string program;
  for (bool quoted = false; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && is_blank(c)) break;
    program.push_back(c);
  }
  arguments.push_back(std::move(program));
  i = skip_blanks(line, i);

  std::string current;
  bool quoted = false;
  // An argument exists once any character or quote of it has been read, so "" counts.
  bool started = false;
  while (i < line.size()) {
    const char c = line[i];
    if (!quoted && is_blank(c)) {
      arguments.push_back(std::move(current));
      current.clear();
      started = false;
      i = skip_blanks(line, i);
      continue;
    }
    started = true;
    if (c == '\\') {
      std::size_t run_end = i;
      while (run_end < line.size() && line[run_end] == '\\') ++run_end;
      const std::size_t count = run_end - i;
      if (run_end < line.size() && line[run_end] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current.push_back('"');
          ++run_end;  // the escaped quote is used up here
        }
      } else {
        current.append(count, '\\');
      }
      i = run_end;
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        current.push_back('"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (started) arguments.push_back(std::move(current));
  return arguments;
}

std::string quote_windows_argument(std::string_view argument, std::string_view quote_when) {
  // Byte-wise is exact for UTF-8: backslash and double quote never occur inside a multi-byte sequence.
  const bool quoted = argument.empty() || argument.find_first_of(quote_when) != std::string_view::npos;
  std::string out;
  out.reserve(argument.size() + 2);
  if (quoted) out.push_back('"');
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // The backslashes before a quote are halved when read back, and an odd count makes the
      // quote literal: double them and add one.
      out.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out.push_back(c);
  }
  // Trailing backslashes sit before the closing quote, so they too are doubled.
  if (quoted) {
    out.append(backslashes, '\\');
    out.push_back('"');
  }
  return out;
}

std::string join_windows_command_line(std::span<const std::string> arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line.push_back(' ');
    line += quote_windows_argument(arguments[i]);
  }
  return line;
}

}  // namespace zephrune::util
