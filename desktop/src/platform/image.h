// Images as the host hands them around: RGBA pixels, and the decoder the platform provides.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace zephrune::platform {

/// An image as 8-bit RGBA rows, top to bottom, without padding.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

/// The largest image the host holds: a side of 16384 pixels and 64 Mi pixels (256 MiB of RGBA).
inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{64} * 1024 * 1024;

/// The largest encoded image the host reads (64 MiB).
inline constexpr std::size_t kMaxEncodedImageBytes = std::size_t{64} * 1024 * 1024;

/// Fails when a `width` x `height` image is empty or larger than the host holds.
inline Status check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return Error{"image width and height must be at least 1"};
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    return Error{"image is too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels (at most " +
                 std::to_string(kMaxImageSide) + " on a side and " + std::to_string(kMaxImagePixels) + " pixels)"};
  }
  return ok_status();
}

/// Decodes a PNG, JPEG or ICO file to RGBA; anything else, a corrupt file or one larger than
/// check_image_size() allows fails with a text that says which. Any thread.
using ImageDecoder = std::function<Result<Image>(std::span<const std::uint8_t> encoded)>;

}  // namespace zephrune::platform
