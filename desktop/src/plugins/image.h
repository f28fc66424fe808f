// The image plug-in (`image`): RGBA images held in the calling webview's resource table.
#pragma once

#include <cstdint>
#include <memory>

#include "app/plugin.h"
#include "channel/command.h"
#include "channel/resource_table.h"
#include "platform/image.h"

namespace zephrune::plugins {

/// An image handle: its pixels never change once made.
struct ImageResource final : channel::Resource {
  explicit ImageResource(platform::Image pixels) : image(std::move(pixels)) {}
  const platform::Image image;
};

/// The image under `rid` in the calling webview's table. Main thread.
Result<std::shared_ptr<const ImageResource>> find_image(const channel::Invoke& invoke, std::uint32_t rid);

/// Reads the argument `key` as a list of byte values (0 to 255).
Result<channel::Bytes> bytes_arg(const channel::Invoke& invoke, std::string_view key);

std::unique_ptr<app::Plugin> make_image_plugin(platform::ImageDecoder decode);

}  // namespace zephrune::plugins
