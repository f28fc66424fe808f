// Downloading an update package with progress events.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "app/command.h"
#include "updater/check.h"

namespace zephrune::updater {

/// The size announced by a Content-Length value: visible ASCII (and tabs) that reads as an
/// unsigned decimal fitting 64 bits, a leading "+" allowed; otherwise none.
std::optional<std::uint64_t> content_length_of(const std::optional<std::string>& value);

/// "Not Found" for 404; "<unknown status code>" for a code without a standard phrase.
std::string_view reason_phrase(long status);

/// Fetches the record's package with one GET, sending "Started" (with the size) when the first
/// part arrives and "Progress" for every part through `on_event`. The caller sends "Finished".
Result<app::Bytes> download_package(const UpdateRecord& record, const std::function<void(app::Json)>& on_event);

}  // namespace zephrune::updater
