// Package signatures: minisign files made with Debian's minisign, checked against a test key.
#include "updater/signature.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "util/base64.h"

namespace zephrune::updater {
namespace {

// Reads a fixture in binary mode from the source tree, so its bytes reach the test unchanged.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZEPHRUNE_SOURCE_DIR) + "/desktop/tests/unit/updater/fixtures/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Settings and release documents carry both files as base64 text.
std::string b64(const std::string& name) { return util::base64_encode(std::string_view(fixture(name))); }

// The package fixture as raw bytes, the form `verify_update_signature` checks.
std::vector<std::uint8_t> package() {
  const std::string bytes = fixture("pkg");
  return {bytes.begin(), bytes.end()};
}

// The key is always `k.pub`. By default the package is announced as 0.3.0, a signed version is
// required, and the fixture bytes are used. The `package()` default argument is evaluated again on
// each call.
Status verify(const std::string& signature, std::string_view version = "0.3.0", bool require = true,
              std::vector<std::uint8_t> bytes = package()) {
  return verify_update_signature(b64("k.pub"), b64(signature), version, require, bytes);
}

TEST(Signature, AcceptsPackagesSignedForTheirVersion) {
  // Each of these five files must pass with `requireSignedVersion` on. `noversion.sig` passes only
  // with it off, as its refusal case below shows.
  for (const char* name : {"v030.sig", "twofields.sig", "vprefix.sig", "legacy.sig", "twoversions.sig"}) {
    // `verify` is called a second time only to build the failure message.
    EXPECT_TRUE(verify(name).ok()) << name << ": " << verify(name).message();
  }
  EXPECT_TRUE(verify("noversion.sig", "0.3.0", /*require=*/false).ok());
}

TEST(Signature, RefusalsCarryTheirTexts) {
  struct Case {
    std::string signature;
    std::vector<std::uint8_t> bytes;
    std::string failure;
  };
  std::vector<std::uint8_t> changed = package();
  // Flipping the lowest bit of the last byte is enough to make every signature over the package
  // fail.
  changed.back() ^= 1;
  // A signature made with another key fails with the key text, not the verification text. A
  // changed or empty package fails verification. A signed version that differs from the announced
  // one, or one that is missing while it is required, gets its own text.
  const std::vector<Case> cases = {
      {"otherkey.sig", package(), "The signature was created with a different key than the one provided"},
      {"v030.sig", changed, "The signature verification failed"},
      {"legacy.sig", changed, "The signature verification failed"},
      {"v030.sig", {}, "The signature verification failed"},
      {"v031.sig", package(),
       "The update was signed for version 0.3.1 but the update endpoint announced version 0.3.0. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"noversion.sig", package(),
       "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
       "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(verify(c.signature, "0.3.0", true, c.bytes).message(), c.failure) << c.signature;
}

TEST(Signature, MalformedKeysAndSignatureFiles) {
  // Wraps arbitrary text as the key file, base64-encodes it, and returns `accepted` or the refusal
  // message.
  const auto with_key = [](std::string key_file) -> std::string {
    const Status status = verify_update_signature(util::base64_encode(std::string_view(key_file)), b64("v030.sig"),
                                                  "0.3.0", true, package());
    return status.ok() ? "accepted" : status.message();
  };
  const std::string key = fixture("k.pub");
  // Drops everything up to and including the first line feed, keeping the key's second line.
  const std::string key_line = key.substr(key.find('\n') + 1);
  // A key file with no second line, or with a key too short to decode, gives the encoding error.
  EXPECT_EQ(with_key("only a comment\n"), "Invalid encoding in minisign data");
  EXPECT_EQ(with_key("c\n" + util::base64_encode(std::string_view("too short")) + "\n"),
            "Invalid encoding in minisign data");
  // A key of the right length whose first two bytes are `Xd` is refused for its algorithm, not its
  // encoding.
  std::string other_algorithm = "Xd" + std::string(40, 'k');
  EXPECT_EQ(with_key("c\n" + util::base64_encode(std::string_view(other_algorithm)) + "\n"),
            "This signature algorithm is not supported by this implementation");
  // A carriage return before each line feed is dropped.
  EXPECT_TRUE(
      verify_update_signature(util::base64_encode(std::string_view("comment\r\n" + key_line.substr(0, 56) + "\r\n")),
                              b64("v030.sig"), "0.3.0", true, package())
          .ok());

  // Wraps arbitrary text as the signature file, checked against the real key and package.
  const auto with_signature = [](std::string signature_file) -> std::string {
    const Status status = verify_update_signature(b64("k.pub"), util::base64_encode(std::string_view(signature_file)),
                                                  "0.3.0", true, package());
    return status.ok() ? "accepted" : status.message();
  };
  const std::string sig = fixture("v030.sig");
  std::string no_prefix = sig;
  // Replaces the 17 characters `trusted comment: ` just after their line feed, so the trusted
  // comment loses its required prefix.
  no_prefix.replace(no_prefix.find("\ntrusted comment: ") + 1, 17, "trusted note: ");
  EXPECT_EQ(with_signature(no_prefix), "Invalid encoding in minisign data");
  // Cutting the file just before its `trusted` line removes the trusted comment and everything
  // after it.
  EXPECT_EQ(with_signature(sig.substr(0, sig.rfind("trusted"))), "Invalid encoding in minisign data");

  // Base64 failures of the settings themselves keep the decoder's texts.
  EXPECT_TRUE(verify_update_signature("not base64!", b64("v030.sig"), "0.3.0", true, package())
                  .message()
                  .starts_with("Invalid symbol "));
  // The bytes `\xff\xfe` are not UTF-8, so the decoded key text is refused with a message that
  // quotes the base64 as given.
  const std::string not_utf8 = util::base64_encode(std::string_view("\xff\xfe\n"));
  EXPECT_TRUE(verify_update_signature(not_utf8, b64("v030.sig"), "0.3.0", true, package())
                  .message()
                  .starts_with("The signature " + not_utf8 +
                               " could not be decoded, please check if it is a valid base64 string."));
}

TEST(SignedVersion, FirstVersionFieldCountsAndVersionsCompareAsVersions) {
  // The trusted comment is read as tab-separated fields, and the leading `v` is ignored. Build
  // metadata must match exactly. Only the first `version:` field counts, so a later matching field
  // does not rescue a mismatch.
  EXPECT_TRUE(check_signed_version("version:0.3.0", "0.3.0", true).ok());
  EXPECT_TRUE(check_signed_version("file:a\tversion:v0.3.0", "0.3.0", true).ok());
  EXPECT_TRUE(check_signed_version("version:0.3.0+build.1", "0.3.0+build.1", true).ok());
  EXPECT_FALSE(check_signed_version("version:0.3.0+build.1", "0.3.0", true).ok());
  EXPECT_FALSE(check_signed_version("version:0.3.1\tversion:0.3.0", "0.3.0", true).ok());
  // Texts that are not versions must match exactly.
  EXPECT_TRUE(check_signed_version("version:nightly", "nightly", true).ok());
  // A comment with no version field passes when the signed version is not required.
  EXPECT_TRUE(check_signed_version("no fields here", "0.3.0", false).ok());
}

}  // namespace
}  // namespace zephrune::updater
