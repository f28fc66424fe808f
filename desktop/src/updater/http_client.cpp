// libcurl behind the updater's GET.
#include "updater/http_client.h"

#include <curl/curl.h>

#include <charconv>
#include <climits>
#include <memory>

#include "updater/libraries.h"
#include "util/text.h"

namespace zephrune::updater {

namespace {

constexpr std::string_view kNotHttpsRedirect = ": a redirect to an address that is not https was refused";
constexpr std::string_view kNotHttpsAddress = ": the address is not https";
constexpr std::string_view kCannotLimitToHttps = "builder error: the installed libcurl cannot be limited to https";

struct Transfer {
  const HttpSink* sink = nullptr;
  const CurlApi* lib = nullptr;
  CURL* curl = nullptr;
  bool allow_insecure = false;
  // The address whose answer is arriving; a redirect chain has several.
  std::string fetching;
  long answer_status = 0;
  bool answer_has_location = false;
  bool redirected = false;
  bool head_delivered = false;
  bool stopped = false;
  // The final answer came over plain http, which the options do not allow.
  bool insecure = false;
  HttpHead head;
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view value) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!value.empty() && space(value.front())) value.remove_prefix(1);
  while (!value.empty() && space(value.back())) value.remove_suffix(1);
  return value;
}

// An answer that libcurl goes past: an interim 1xx, or a redirect it follows.
bool is_passed_over(const Transfer& t) {
  if (t.answer_status >= 100 && t.answer_status < 200) return true;
  return t.answer_status >= 300 && t.answer_status < 400 && t.answer_status != 304 && t.answer_has_location;
}

// Whether the answer arriving came over https: libcurl's word for the scheme where it has one
// (7.52 and later), else the address's.
bool answer_is_https(const Transfer& t) {
  char* scheme = nullptr;
  if (t.lib->easy_getinfo(t.curl, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme != nullptr) {
    return util::equals_ignore_ascii_case(scheme, "https");
  }
  return t.fetching.size() >= 8 &&
         util::equals_ignore_ascii_case(std::string_view(t.fetching).substr(0, 8), "https://");
}

bool deliver_head(Transfer& t) {
  if (t.head_delivered) return !t.stopped;
  t.head_delivered = true;
  // The protocol options already keep plain http out; this holds even where libcurl did not.
  if (!t.allow_insecure && !answer_is_https(t)) {
    t.insecure = true;
    t.stopped = true;
    return false;
  }
  long status = 0;
  t.lib->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  t.head.status = status;
  char* url = nullptr;
  if (t.lib->easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) t.head.url = url;
  if (t.sink->on_head && !t.sink->on_head(t.head)) t.stopped = true;
  return !t.stopped;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new status line starts the headers of the next answer of a redirect chain.
    const std::size_t space = line.find(' ');
    long status = 0;
    if (space != std::string_view::npos) std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
    t.answer_status = status;
    t.answer_has_location = false;
    t.head.content_length.reset();
    char* url = nullptr;
    if (t.lib->easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) t.fetching = url;
    return size * count;
  }
  if (trimmed(line).empty()) {
    // The end of an answer's headers: the final answer's head goes to the sink now, so that a
    // size it cannot take is refused before any of the body arrives.
    if (is_passed_over(t)) {
      if (t.answer_status >= 300) t.redirected = true;
      return size * count;
    }
    if (!deliver_head(t)) return 0;
    return size * count;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  const std::string name = lower(line.substr(0, colon));
  if (name == "content-length") t.head.content_length = std::string(trimmed(line.substr(colon + 1)));
  if (name == "location") t.answer_has_location = true;
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (!deliver_head(t)) return 0;
  const std::span<const std::uint8_t> part(reinterpret_cast<const std::uint8_t*>(data), size * count);
  if (t.sink->on_part && !t.sink->on_part(part)) {
    t.stopped = true;
    return 0;
  }
  return size * count;
}

std::string for_url(std::string_view what, std::string_view url) {
  return std::string(what) + " for url (" + std::string(url) + ")";
}

long as_long(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(value);
}

// Sets a transfer's options and keeps the first failure: a transfer that libcurl would run
// otherwise than asked is never started.
class Options {
 public:
  Options(const CurlApi& lib, CURL* curl) : m_lib(lib), m_curl(curl) {}

  template <class T>
  void set(CURLoption option, T value) {
    if (!m_status) return;
    if (const CURLcode code = m_lib.easy_setopt(m_curl, option, value); code != CURLE_OK) {
      m_status = Error{std::string("builder error: ") + m_lib.easy_strerror(code)};
    }
  }

  /// Https alone (and http with `allow_http`), for the first address and every redirect. The
  /// named options came with libcurl 7.85; before it only the bit masks exist.
  void limit_protocols(bool allow_http) {
    if (!m_status) return;
    const char* names = allow_http ? "http,https" : "https";
    if (m_lib.easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, names) == CURLE_OK &&
        m_lib.easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, names) == CURLE_OK) {
      return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const long mask = CURLPROTO_HTTPS | (allow_http ? CURLPROTO_HTTP : 0);
    if (m_lib.easy_setopt(m_curl, CURLOPT_PROTOCOLS, mask) != CURLE_OK ||
        m_lib.easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS, mask) != CURLE_OK) {
      m_status = Error{std::string(kCannotLimitToHttps)};
    }
#pragma GCC diagnostic pop
  }

  /// Nothing refused, or the text that says what was.
  const Status& status() const { return m_status; }

 private:
  const CurlApi& m_lib;
  CURL* m_curl;
  Status m_status = ok_status();
};

}  // namespace

std::optional<std::uint64_t> content_length_of(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  for (unsigned char c : *value) {
    if (!(c == '\t' || (c >= 0x20 && c < 0x7f))) return std::nullopt;
  }
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return size;
}

bool is_valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    const bool token =
        std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

Result<HttpHead> http_get(const std::string& url, const HttpOptions& options, const HttpSink& sink) {
  const Result<const CurlApi*>& library = load_curl();
  if (!library) return library.error();
  return http_get(**library, url, options, sink);
}

Result<HttpHead> http_get(const CurlApi& lib, const std::string& url, const HttpOptions& options,
                          const HttpSink& sink) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(lib.easy_init(), lib.easy_cleanup);
  if (!curl) return Error{"builder error"};
  Transfer transfer;
  transfer.sink = &sink;
  transfer.lib = &lib;
  transfer.curl = curl.get();
  transfer.allow_insecure = options.allow_insecure_transport;

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : options.headers) {
    std::string line = name;
    line += ": ";
    line += value;
    headers = lib.slist_append(headers, line.c_str());
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, lib.slist_free_all);

  CURL* c = curl.get();
  Options set(lib, c);
  set.set(CURLOPT_URL, url.c_str());
  set.set(CURLOPT_HTTPGET, 1L);
  set.set(CURLOPT_USERAGENT, kUserAgent.c_str());
  set.set(CURLOPT_HTTPHEADER, header_list.get());
  set.set(CURLOPT_FOLLOWLOCATION, 1L);
  set.set(CURLOPT_MAXREDIRS, 10L);
  // A redirect from https to http would let anyone on the way answer in the feed's place.
  set.limit_protocols(options.allow_insecure_transport);
  set.set(CURLOPT_NOSIGNAL, 1L);
  set.set(CURLOPT_SSL_VERIFYPEER, options.accept_invalid_certs ? 0L : 1L);
  set.set(CURLOPT_SSL_VERIFYHOST, options.accept_invalid_hostnames ? 0L : 2L);
  if (options.timeout_ms) set.set(CURLOPT_TIMEOUT_MS, as_long(*options.timeout_ms));
  // Without an overall time-out, these are what keep a silent peer from holding the call forever.
  set.set(CURLOPT_CONNECTTIMEOUT_MS, as_long(options.limits.connect_timeout_ms));
  set.set(CURLOPT_LOW_SPEED_LIMIT, as_long(options.limits.low_speed_bytes_per_second));
  set.set(CURLOPT_LOW_SPEED_TIME, as_long(options.limits.low_speed_seconds));
  if (options.proxy) set.set(CURLOPT_PROXY, options.proxy->c_str());
  // A proxy's answer to CONNECT is not the server's: keep it from being taken for the head.
  set.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set.set(CURLOPT_HEADERFUNCTION, &on_header);
  set.set(CURLOPT_HEADERDATA, &transfer);
  set.set(CURLOPT_WRITEFUNCTION, &on_body);
  set.set(CURLOPT_WRITEDATA, &transfer);
  if (Status ready = set.status(); !ready) return ready.error();
  // Only helps against connections that die silently; a libcurl without them does as well.
  lib.easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  lib.easy_setopt(c, CURLOPT_TCP_KEEPIDLE, 30L);
  lib.easy_setopt(c, CURLOPT_TCP_KEEPINTVL, 15L);

  const CURLcode code = lib.easy_perform(c);
  // A refused redirect names the address whose answer redirected: the one that was fetched.
  const std::string redirecting = transfer.fetching.empty() ? url : transfer.fetching;
  // An answer that came over plain http all the same, or an address or redirect that libcurl
  // refused for its scheme.
  if (transfer.insecure ||
      (code == CURLE_UNSUPPORTED_PROTOCOL && (transfer.redirected || !options.allow_insecure_transport))) {
    if (transfer.redirected) {
      return Error{for_url("error following redirect", redirecting) + std::string(kNotHttpsRedirect)};
    }
    return Error{for_url("error sending request", url) + std::string(kNotHttpsAddress)};
  }
  if (code == CURLE_OK) {
    if (!deliver_head(transfer)) return Error{for_url("error decoding response body", transfer.head.url)};
    return transfer.head;
  }
  char* effective = nullptr;
  lib.easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  const std::string fetched = transfer.redirected && effective != nullptr ? effective : url;
  const std::string timed_out = code == CURLE_OPERATION_TIMEDOUT ? ": operation timed out" : "";
  if (code == CURLE_TOO_MANY_REDIRECTS) return Error{for_url("error following redirect", redirecting)};
  // Once the final answer's head has arrived, a broken transfer is a failure to read the body.
  if (transfer.head_delivered) return Error{for_url("error decoding response body", transfer.head.url) + timed_out};
  return Error{for_url("error sending request", fetched) + timed_out};
}

}  // namespace zephrune::updater
