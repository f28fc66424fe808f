// Filling in the product page's sign-in form through the real window, as a person would.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"
#include "e2e/page_probe.h"

namespace zephrune::e2e {

/// Types the token, opens "Advanced" by keyboard (after the token field come the access-token
/// link and "Advanced") and types the service's address, waiting for the page to see each step.
/// The form is then ready to be sent with Return.
inline ::testing::AssertionResult fill_sign_in_form(Display& display, PageProbe& page, const std::string& token,
                                                    const std::string& address) {
  const auto failed = [&](const std::string& step) {
    return ::testing::AssertionFailure() << step << "; the page reported:\n" << page.summary();
  };
  if (!page.focus()) return failed("the page never had the keyboard focus");
  if (!page.type_into("token", token)) return failed("the token field never held the token");
  display.key("Tab");
  if (!page.wait_active("tokenLink")) return failed("Tab did not reach the access-token link");
  display.key("Tab");
  if (!page.wait_active("summary")) return failed("Tab did not reach \"Advanced\"");
  display.key("space");
  if (!page.wait_toggled("details", /*open=*/true)) return failed("\"Advanced\" did not open");
  display.key("Tab");
  if (!page.wait_active("baseUrl")) return failed("Tab did not reach the address field");
  display.type(address);
  if (!page.wait_value("baseUrl", address)) return failed("the address field never held the address");
  return ::testing::AssertionSuccess();
}

}  // namespace zephrune::e2e
