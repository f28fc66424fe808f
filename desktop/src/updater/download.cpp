// The package download.
#include "updater/download.h"

#include <chrono>

#include "updater/http_client.h"
#include "util/headers.h"

namespace zephrune::updater {

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

namespace {

// libcurl hands the body on as it decrypts it, one TLS record (at most 16 KiB) at a time,
// whatever its receive buffer. Those pieces are gathered into parts, so that a fast download
// costs one event, and one message to the page, per half MiB rather than per 16 KiB. A part
// also ends with the first piece that comes 50 ms or more after the last report, so a slow
// download still shows its progress several times a second.
constexpr std::size_t kPartBytes = std::size_t{512} * 1024;
constexpr auto kPartPause = std::chrono::milliseconds(50);

// A limit in the unit a person reads best.
std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

Result<PackageBytes> download_package(const UpdateRecord& record, const std::function<void(channel::Json)>& on_event) {
  HttpOptions http;
  http.headers = record.headers;
  if (!util::find_header(http.headers, "Accept")) http.headers.emplace_back("Accept", "application/octet-stream");
  http.timeout_ms = record.timeout_ms;
  http.proxy = record.proxy;
  http.accept_invalid_certs = record.settings.dangerous_accept_invalid_certs;
  http.accept_invalid_hostnames = record.settings.dangerous_accept_invalid_hostnames;
  http.allow_insecure_transport = record.settings.dangerous_insecure_transport_protocol;
  http.limits = record.limits;
  const std::uint64_t max_bytes = record.limits.max_package_bytes;

  PackageBytes package;
  long status = 0;
  std::optional<std::uint64_t> size;
  bool started = false;
  // The bytes appended since the last "Progress", and when that was sent.
  std::size_t unreported = 0;
  std::chrono::steady_clock::time_point reported;
  const auto report = [&] {
    if (unreported == 0) return;
    on_event({{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});
    unreported = 0;
    reported = std::chrono::steady_clock::now();
  };
  bool too_large = false;
  bool out_of_memory = false;
  HttpSink sink;
  sink.on_head = [&](const HttpHead& head) {
    status = head.status;
    size = content_length_of(head.content_length);
    if (status < 200 || status > 299 || !size) return true;
    too_large = *size > max_bytes;
    // The announced size is taken at once, so the bytes never move while they arrive.
    out_of_memory = !too_large && !package.expect(static_cast<std::size_t>(*size));
    return !too_large && !out_of_memory;
  };
  sink.on_part = [&](std::span<const std::uint8_t> part) {
    // A failed status ends the transfer before any event is sent.
    if (status < 200 || status > 299) return false;
    too_large = package.size() + part.size() > max_bytes;
    if (too_large) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!started) {
      started = true;
      reported = now;
      on_event({{"event", "Started"}, {"data", {{"contentLength", size ? channel::Json(*size) : channel::Json()}}}});
    }
    // A part never grows past half a MiB: a piece that would take it over starts the next one.
    if (unreported + part.size() > kPartBytes) report();
    out_of_memory = !package.append(part);
    if (out_of_memory) return false;
    unreported += part.size();
    if (unreported >= kPartBytes || now - reported >= kPartPause) report();
    return true;
  };
  Result<HttpHead> head = http_get(record.package_url.href(), http, sink);
  // Whatever was received is reported, also when the transfer broke off.
  report();
  if (status != 0 && (status < 200 || status > 299)) {
    return Error{"`Download request failed with status: " + std::to_string(status) + " " +
                 std::string(reason_phrase(status)) + "`"};
  }
  if (too_large)
    return Error{"The update package is larger than " + size_text(max_bytes) + ", the most " + record.product_name +
                 " takes"};
  if (out_of_memory) return Error{"There is not enough memory to hold the update package"};
  if (!head) return head.error();
  return package;
}

}  // namespace zephrune::updater
