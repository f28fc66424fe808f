// Windows command lines: arguments quoted and joined split back into the same arguments, and any
// line splits into at least the program name.
#include "fuzz_check.h"
#include "util/command_line.h"

using namespace zephrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  fuzz::check(!util::split_windows_command_line(text, "C:\\zephrune.exe").empty(), "a line has a program name");
  std::vector<std::string> arguments = {"zephrune.exe"};
  for (const std::string_view field : fuzz::fields(text)) arguments.emplace_back(field);
  const std::string line = util::join_windows_command_line(arguments);
  fuzz::check(util::split_windows_command_line(line, "C:\\zephrune.exe") == arguments,
              "quote then split gives the arguments back");
  return 0;
}
