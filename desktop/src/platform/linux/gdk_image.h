// Decoding PNG, JPEG and ICO files with GdkPixbuf.
#pragma once

#include <cstdint>
#include <span>

#include "platform/image.h"

namespace zephrune::platform::gtk {

/// The platform's ImageDecoder: sniffs the format from the first bytes, so no other GdkPixbuf
/// loader ever sees the data, and refuses an oversized image before its pixels are allocated.
Result<Image> decode_image(std::span<const std::uint8_t> encoded);

}  // namespace zephrune::platform::gtk
