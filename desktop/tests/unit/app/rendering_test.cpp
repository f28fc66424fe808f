// The choice between GL compositing and CPU painting.
#include "app/rendering.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zephrune::app {
namespace {

// One row of the table: a label for failure output, the display facts, and the expected choice.
struct Case {
  const char* name;
  DisplayFacts facts;
  bool accelerated;
};

TEST(Rendering, CompositesOnlyOnAGpuUnlessOverridden) {
  // Facts are {override value, render-node driver names, software GL requested}; the rows show
  // that "1"/"on" and "0"/"off" decide alone, while an absent, unknown or empty override leaves
  // compositing on only when no software GL is requested and at least one render node has a driver
  // other than "vgem".
  const Case cases[] = {
      {"no render node (Xvfb, remote desktop)", {std::nullopt, {}, false}, false},
      {"a GPU render node", {std::nullopt, {"i915"}, false}, true},
      {"a render node whose driver is unknown", {std::nullopt, {"unknown"}, false}, true},
      {"only a software render node", {std::nullopt, {"vgem"}, false}, false},
      {"a software node beside a GPU", {std::nullopt, {"vgem", "amdgpu"}, false}, true},
      {"software GL asked for", {std::nullopt, {"amdgpu"}, true}, false},
      {"override on without a GPU", {"1", {}, false}, true},
      {"override on with software GL", {"on", {}, true}, true},
      {"override off on a GPU", {"0", {"nvidia"}, false}, false},
      {"override off, spelled out", {"off", {"i915"}, false}, false},
      {"an unknown override leaves the choice to the display", {"maybe", {"i915"}, false}, true},
      {"an empty override leaves the choice to the display", {"", {}, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_accelerated_compositing(c.facts), c.accelerated) << c.name;
}

TEST(Rendering, ProbeReadsTheOverrideAndTheSoftwareRequest) {
  ::setenv(kCompositingVariable, "off", /*overwrite=*/1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", /*overwrite=*/1);
  // Both variables are set just before probing and removed right after, so the second probe and
  // any later test see them unset.
  const DisplayFacts facts = probe_display_facts();
  ::unsetenv(kCompositingVariable);
  ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
  EXPECT_EQ(facts.override_value, "off");
  EXPECT_TRUE(facts.software_gl_requested);
  // With the variable unset, the override is absent rather than an empty string.
  EXPECT_FALSE(probe_display_facts().override_value.has_value());
}

}  // namespace
}  // namespace zephrune::app
