// Media types of answers on the asset scheme: content sniffing, then the path's ending.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zephrune::assets {

/// The media type for a path's ending (text after the last "."); "text/html" for any other.
std::string_view media_type_from_path(std::string_view path);

/// The media type that the content signatures recognise in `bytes`, or nullopt. Binary
/// signatures are tried first, then HTML, XML and shell-script text rules.
std::optional<std::string_view> sniff_media_type(std::span<const std::uint8_t> bytes);

/// The answer's media type: the sniffed one unless the path ends in ".svg" or the sniffer
/// finds nothing or "text/plain"; otherwise media_type_from_path.
std::string_view media_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace zephrune::assets
