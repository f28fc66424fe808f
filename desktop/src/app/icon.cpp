// Loads the default window icon from the embedded PNG group with libpng's simplified reader.
#include "app/icon.h"

#include <png.h>

#include <algorithm>
#include <cassert>
#include <string>
#include <utility>

namespace zephrune::app {

namespace {

// Far above any icon; keeps a damaged header from asking for a huge buffer.
constexpr std::uint32_t kMaxIconSide = 1024;
constexpr std::uint32_t kDefaultIconSide = 32;

}  // namespace

std::uint32_t large_icon_side(int metric) { return metric < 1 ? kDefaultIconSide : static_cast<std::uint32_t>(metric); }

const IconImage* pick_icon_image(std::span<const IconImage> group, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t wanted = std::max(width, height);
  const IconImage* larger = nullptr;
  const IconImage* largest = nullptr;
  for (const IconImage& image : group) {
    if (image.size == width && image.size == height) return &image;
    if (image.size >= wanted && (larger == nullptr || image.size < larger->size)) larger = &image;
    if (largest == nullptr || image.size > largest->size) largest = &image;
  }
  // Shrinking a larger image keeps the detail that enlarging a smaller one would have to invent.
  return larger != nullptr ? larger : largest;
}

Result<platform::IconPixels> decode_png_rgba(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    Error error{std::string("cannot read the icon image: ") + image.message};
    png_image_free(&image);
    return error;
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide || image.height > kMaxIconSide) {
    png_image_free(&image);
    return Error{"the icon image has an unusable size"};
  }
  // 8-bit sRGB RGBA: the simplified reader leaves alpha straight (not premultiplied) at this depth.
  image.format = PNG_FORMAT_RGBA;
  platform::IconPixels icon;
  icon.width = image.width;
  icon.height = image.height;
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
    Error error{std::string("cannot decode the icon image: ") + image.message};
    png_image_free(&image);
    return error;
  }
  assert(icon.rgba.size() == std::size_t{4} * icon.width * icon.height && "RGBA has four bytes a pixel");
  return icon;
}

platform::IconPixels scale_icon(const platform::IconPixels& source, std::uint32_t width, std::uint32_t height) {
  platform::IconPixels out;
  out.width = width;
  out.height = height;
  out.rgba.assign(std::size_t{4} * width * height, 0);
  if (source.width == 0 || source.height == 0) return out;
  assert(source.rgba.size() == std::size_t{4} * source.width * source.height && "RGBA has four bytes a pixel");

  // The source span [from, to) of target index i; at least one pixel, so enlarging repeats pixels.
  auto span_of = [](std::uint32_t i, std::uint32_t source_side, std::uint32_t target_side) {
    const std::uint64_t from = std::uint64_t{i} * source_side / target_side;
    const std::uint64_t to = std::max(from + 1, std::uint64_t{i + 1} * source_side / target_side);
    return std::pair{from, to};
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto [y0, y1] = span_of(y, source.height, height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto [x0, x1] = span_of(x, source.width, width);
      // Colours are weighted by their alpha so that transparent pixels do not darken the edges.
      std::uint64_t red = 0, green = 0, blue = 0, alpha = 0;
      for (std::uint64_t sy = y0; sy < y1; ++sy) {
        for (std::uint64_t sx = x0; sx < x1; ++sx) {
          const std::uint8_t* p = &source.rgba[4 * (sy * source.width + sx)];
          red += std::uint64_t{p[0]} * p[3];
          green += std::uint64_t{p[1]} * p[3];
          blue += std::uint64_t{p[2]} * p[3];
          alpha += p[3];
        }
      }
      const std::uint64_t count = (y1 - y0) * (x1 - x0);
      std::uint8_t* q = &out.rgba[4 * (std::size_t{y} * width + x)];
      if (alpha != 0) {
        q[0] = static_cast<std::uint8_t>((red + alpha / 2) / alpha);
        q[1] = static_cast<std::uint8_t>((green + alpha / 2) / alpha);
        q[2] = static_cast<std::uint8_t>((blue + alpha / 2) / alpha);
      }
      q[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
    }
  }
  return out;
}

std::optional<platform::IconPixels> load_icon(std::span<const IconImage> group, int metric_width, int metric_height) {
  const std::uint32_t width = large_icon_side(metric_width);
  const std::uint32_t height = large_icon_side(metric_height);
  const IconImage* image = pick_icon_image(group, width, height);
  if (image == nullptr) return std::nullopt;
  Result<platform::IconPixels> decoded = decode_png_rgba(image->png);
  if (!decoded) return std::nullopt;
  if (decoded->width == width && decoded->height == height) return std::move(*decoded);
  return scale_icon(*decoded, width, height);
}

std::optional<platform::IconPixels> load_default_window_icon() {
  return load_icon(icon_group(), kLargeIconMetric, kLargeIconMetric);
}

}  // namespace zephrune::app
