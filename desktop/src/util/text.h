// Small text helpers: percent-decoding, lossy UTF-8, escaping for log lines, ASCII
// case-insensitive comparison, and the text of a system error.
#pragma once

#include <string>
#include <string_view>

namespace zephrune::util {

/// Replaces each invalid UTF-8 sequence with U+FFFD (maximal subparts, as browsers decode);
/// valid UTF-8 comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

/// Decodes "%XY" (hex digits of either case) to the byte XY; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

/// percent_decode, then utf8_lossy.
std::string percent_decode_utf8_lossy(std::string_view text);

/// `text` made safe for one line of a log: a backslash becomes "\\", tab, line feed and carriage
/// return "\t", "\n" and "\r", every other control byte and DEL "\xHH".
std::string escape_for_log(std::string_view text);
/// Whether `a` and `b` are equal when ASCII letters are compared without case (as header names are).
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

/// `message` with the system's error number after it: "<message> (os error N)".
std::string with_os_error(std::string message, int code);

/// The system's text for the error number `code`, as with_os_error gives it.
std::string os_error_text(int code);

}  // namespace zephrune::util
