// Bounded JSON reading: the library's event parser with a depth count in front of its builder.
#include "util/json_reader.h"

#include <string>

namespace zephrune::util {

namespace {

// Forwards every event to the library's document builder, and stops the parse as soon as an
// array or object opens beyond the allowed depth. Both the parser and the builder keep their
// state on the heap, so nothing here recurses.
template <class Json>
class DepthLimitedBuilder {
 public:
  // The library's event interface asks for these names.
  // NOLINTBEGIN(readability-identifier-naming)
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;
  // NOLINTEND(readability-identifier-naming)

  DepthLimitedBuilder(Json& root, std::size_t max_depth)
      : m_builder(root, /*allow_exceptions=*/false), m_max_depth(max_depth) {}

  bool null() { return m_builder.null(); }
  bool boolean(bool value) { return m_builder.boolean(value); }
  bool number_integer(number_integer_t value) { return m_builder.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return m_builder.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return m_builder.number_float(value, text); }
  bool string(string_t& value) { return m_builder.string(value); }
  bool binary(binary_t& value) { return m_builder.binary(value); }
  bool key(string_t& value) { return m_builder.key(value); }

  bool start_object(std::size_t size) { return enter() && m_builder.start_object(size); }
  bool start_array(std::size_t size) { return enter() && m_builder.start_array(size); }
  bool end_object() {
    --m_depth;
    return m_builder.end_object();
  }
  bool end_array() {
    --m_depth;
    return m_builder.end_array();
  }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    m_error = error.what();
    return m_builder.parse_error(position, token, error);
  }

  bool too_deep() const { return m_too_deep; }
  const std::string& error() const { return m_error; }

 private:
  bool enter() {
    if (++m_depth <= m_max_depth) return true;
    m_too_deep = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> m_builder;
  std::size_t m_max_depth;
  std::size_t m_depth = 0;
  bool m_too_deep = false;
  std::string m_error;
};

}  // namespace

template <class Json>
Result<Json> read_json(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return Error{"the JSON text is larger than " + std::to_string(limits.max_bytes) + " bytes"};
  }
  Json root;
  DepthLimitedBuilder<Json> builder(root, limits.max_depth);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &builder);
  } catch (const std::exception& e) {
    return Error{std::string("the JSON text is not valid: ") + e.what()};
  }
  if (builder.too_deep()) {
    return Error{"the JSON text nests deeper than " + std::to_string(limits.max_depth) + " levels"};
  }
  if (!parsed || root.is_discarded()) return Error{"the JSON text is not valid: " + builder.error()};
  return root;
}

template Result<nlohmann::json> read_json(std::string_view, const JsonLimits&);
template Result<nlohmann::ordered_json> read_json(std::string_view, const JsonLimits&);

}  // namespace zephrune::util
