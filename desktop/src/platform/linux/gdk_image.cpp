// GdkPixbuf behind the host's image decoder.
#include "platform/linux/gdk_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/linux/glib_ptr.h"

namespace zephrune::platform::gtk {

namespace {

// The GdkPixbuf loader for the file's format, by its signature.
const char* loader_type(std::span<const std::uint8_t> data) {
  // A signature longer than the data never matches, so empty input finds no loader.
  const auto starts_with = [&](std::initializer_list<std::uint8_t> magic) {
    return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
  };
  if (starts_with({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return "png";
  if (starts_with({0xff, 0xd8, 0xff})) return "jpeg";
  if (starts_with({0x00, 0x00, 0x01, 0x00})) return "ico";
  return nullptr;
}

// Carries a refusal from the size-prepared handler back to decode_image; it stays empty while the
// size is acceptable.
struct SizeCheck {
  std::optional<Error> refused;
};

// Runs once the loader has read the dimensions from the header. Negative values are clamped to 0
// before the check, so the cast to unsigned cannot wrap.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  Status fits =
      check_image_size(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0)));
  if (fits) return;
  static_cast<SizeCheck*>(data)->refused = fits.error();
  // A size of zero tells the loader to stop before it allocates the pixels.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// The error may be empty, as when the loader finished without a pixbuf; only the generic text is
// returned then.
std::string decode_failure(const GErrorPtr& error) {
  std::string text = "could not decode the image";
  if (error) text += std::string(": ") + error->message;
  return text;
}

// Tight RGBA rows from any 8-bit RGB(A) pixbuf.
Image to_rgba(GdkPixbuf* pixbuf) {
  Image out;
  out.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  out.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // The output is packed: a 3×2 image takes 24 bytes. Pixbuf rows may be padded, since rowstride
  // can exceed width × channels, so each source row starts at y × stride.
  out.rgba.resize(std::size_t{4} * out.width * out.height);
  std::uint8_t* to = out.rgba.data();
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const guint8* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (std::uint32_t x = 0; x < out.width; ++x, to += 4) {
      const guint8* from = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      // An RGB pixbuf has no alpha, so its pixels come out opaque.
      to[3] = channels == 4 ? from[3] : 0xff;
    }
  }
  return out;
}

}  // namespace

Result<Image> decode_image(std::span<const std::uint8_t> encoded) {
  if (encoded.size() > kMaxEncodedImageBytes) {
    return Error{"image file is too large: " + std::to_string(encoded.size()) + " bytes (at most " +
                 std::to_string(kMaxEncodedImageBytes) + ")"};
  }
  const char* type = loader_type(encoded);
  if (type == nullptr) return Error{"unsupported image format: expected PNG, JPEG or ICO"};

  GErrorPtr error;
  auto loader = adopt(gdk_pixbuf_loader_new_with_type(type, error.out()));
  if (!loader) return Error{decode_failure(error)};
  SizeCheck check;
  // The handler gets the address of the stack-held check, so it is disconnected after closing,
  // before check goes out of scope.
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&on_size_prepared), &check);

  // Written in pieces, so that a refused size stops the work after the header.
  constexpr std::size_t kPiece = std::size_t{64} * 1024;
  bool written = true;
  // Stops at a failed write or a refusal. A 150 KiB file is written as pieces of 64, 64 and 22
  // KiB.
  for (std::size_t at = 0; at < encoded.size() && written && !check.refused; at += kPiece) {
    const std::size_t n = std::min(kPiece, encoded.size() - at);
    written = gdk_pixbuf_loader_write(loader.get(), encoded.data() + at, n, error.out());
  }
  GErrorPtr close_error;
  // The loader is always closed, to release its state. After a failed write the close error is not
  // collected, because the write error is the one reported.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? close_error.out() : nullptr);
  g_signal_handlers_disconnect_by_data(loader.get(), &check);
  // A refusal is reported ahead of a write failure, because a refused size can itself make the
  // later writes fail.
  if (check.refused) return *check.refused;
  if (!written) return Error{decode_failure(error)};
  if (!closed) return Error{decode_failure(close_error)};

  // The pixels are copied by to_rgba while the loader still holds the pixbuf.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (pixbuf == nullptr) return Error{decode_failure(GErrorPtr())};
  // to_rgba reads one byte per sample and at least three channels, so any other layout stops here.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
    return Error{"could not decode the image: unsupported pixel layout"};
  }
  // The finished pixbuf is checked too, whether or not the size-prepared handler ever saw its
  // dimensions.
  if (Status fits = check_image_size(static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf)),
                                     static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf)));
      !fits) {
    return fits.error();
  }
  return to_rgba(pixbuf);
}

// The caller must supply exactly width × height × 4 bytes. The rowstride is 4 × width, so a width
// of 16 gives rows of 64 bytes.
GRefPtr<GdkPixbuf> pixbuf_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  const auto bytes = adopt(g_bytes_new(rgba.data(), rgba.size()));
  return adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, /*has_alpha=*/TRUE, /*bits_per_sample=*/8,
                                         static_cast<int>(width), static_cast<int>(height),
                                         static_cast<int>(std::size_t{4} * width)));
}

}  // namespace zephrune::platform::gtk
