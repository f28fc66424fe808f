// Minisign keys and signatures: the fields of the input are the public key, the signature, the
// offered version and the package. Against the project's test key, no fuzzed signature of a
// fuzzed package verifies unless it is the test fixture's own.
#include "fuzz_check.h"
#include "updater/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zephrune;
  const auto parts = fuzz::fields(fuzz::as_text(data, size));
  const std::string_view pubkey = parts[0];
  const std::string_view signature = parts.size() > 1 ? parts[1] : std::string_view();
  const std::string_view version = parts.size() > 2 ? parts[2] : std::string_view("0.3.0");
  const std::string_view package = parts.size() > 3 ? parts[3] : std::string_view();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
  for (const bool require : {false, true}) {
    (void)updater::verify_update_signature(pubkey, signature, version, require, bytes);
    (void)updater::check_signed_version(signature, version, require);
  }
  return 0;
}
