// The default window icon: the embedded icon group, picked in the large-icon size and decoded to RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "util/result.h"

namespace zephrune::app {

/// One image of an icon group: a square PNG and its side in pixels.
struct IconImage {
  std::uint32_t size;
  std::span<const std::uint8_t> png;
};

/// The large-icon side on this platform; the system has no metric to ask.
inline constexpr int kLargeIconMetric = 32;

/// The icon group compiled into the executable (desktop/icons), smallest image first.
std::span<const IconImage> icon_group();

/// A large-icon metric as a side: below 1 means 32.
std::uint32_t large_icon_side(int metric);

/// The image to draw a `width` x `height` icon from: an exact match, else the smallest larger
/// one, else the largest; nullptr for an empty group.
const IconImage* pick_icon_image(std::span<const IconImage> group, std::uint32_t width, std::uint32_t height);

/// Decodes a PNG of any colour type to 8-bit RGBA rows, top to bottom.
Result<platform::IconPixels> decode_png_rgba(std::span<const std::uint8_t> png);

/// Resizes by averaging the source pixels that fall on each target pixel (nearest when enlarging).
platform::IconPixels scale_icon(const platform::IconPixels& source, std::uint32_t width, std::uint32_t height);

/// The icon of `group` in `metric_width` x `metric_height` (each below 1 counts as 32), or absent
/// when the group has no image or its image cannot be decoded.
std::optional<platform::IconPixels> load_icon(std::span<const IconImage> group, int metric_width, int metric_height);

/// The context's default window icon, from the embedded group in the large-icon size; absent on
/// any failure, which never stops start-up.
std::optional<platform::IconPixels> load_default_window_icon();

}  // namespace zephrune::app
