// Decoding PNG, JPEG and ICO files with GdkPixbuf, and pixbufs made from RGBA pixels.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>

#include "platform/image.h"
#include "platform/linux/glib_ptr.h"

namespace zephrune::platform::gtk {

/// The platform's ImageDecoder: sniffs the format from the first bytes, so no other GdkPixbuf
/// loader ever sees the data, and refuses an oversized image before its pixels are allocated.
Result<Image> decode_image(std::span<const std::uint8_t> encoded);

/// A pixbuf of tight RGBA rows (`rgba` holds width * height * 4 bytes), which it copies.
GRefPtr<GdkPixbuf> pixbuf_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}  // namespace zephrune::platform::gtk
