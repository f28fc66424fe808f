// Downloading an update package with progress events.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "channel/command.h"
#include "updater/check.h"
#include "updater/package_bytes.h"

namespace zephrune::updater {

/// "Not Found" for 404; "<unknown status code>" for a code without a standard phrase.
std::string_view reason_phrase(long status);

/// Fetches the record's package with one GET, sending "Started" (with the size) when the first
/// bytes arrive and "Progress" for every part through `on_event`: what arrived until half a MiB
/// or 50 ms since the last report were reached, or until the transfer ended. The caller sends
/// "Finished".
/// A package larger than the record's limit, announced or received, ends the download.
Result<PackageBytes> download_package(const UpdateRecord& record, const std::function<void(channel::Json)>& on_event);

}  // namespace zephrune::updater
