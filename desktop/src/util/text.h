// Text helpers for outside text: percent-decoding, lossy UTF-8, and escaping for log lines.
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

}  // namespace zephrune::util
