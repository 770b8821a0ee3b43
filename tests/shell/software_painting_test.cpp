/*
 * Checks how renderer names are sorted into software and hardware, and which environment variables
 * are then set for painting. The second test works on the environment of the test process itself,
 * which outlasts each case. It therefore puts both variables into a known state before every call
 * and leaves them unset at the end.
 */
#include "platform/shell/software_painting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <string_view>

namespace tervalon::shell {
namespace {

TEST(SoftwareRenderer, TellsProcessorRasterisersFromGraphicsDrivers) {
  struct Case {
    std::string_view name;
    bool software;
  };
  // The AMD name contains "LLVM 15.0.6" just as the llvmpipe one does, so LLVM in a name must not
  // decide the matter. An empty name counts as not software.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"SwiftShader Device (Subzero)", true},
      {"Google SwiftShader", true},
      {"swrast", true},
      {"kms_swrast", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, "
       "6.1.0-13-amd64)",
       false},
      {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
      {"iris", false},
      {"radeonsi", false},
      {"", false},
  };
  for (const auto& [name, software] : cases) EXPECT_EQ(is_software_renderer(name), software) << name;
}

// Returns a future that is already fulfilled. The promise may die here because the value lives in
// the state it shares with the future.
std::future<bool> answered(bool software) {
  std::promise<bool> answer;
  answer.set_value(software);
  return answer.get_future();
}

TEST(SoftwareRenderer, PaintsOnTheProcessorOnlyWhereOpenGlRunsThereAndNoChoiceWasMade) {
  // A variable's value before and after; nullptr: unset.
  struct Case {
    bool software;
    bool automation;
    const char* painting_before;
    const char* compositing_before;
    const char* painting_after;
    const char* compositing_after;
  };
  // The two variables are judged apart: with compositing already "1" and painting unset, painting
  // is still set to "1".
  const Case cases[] = {
      // A reader's host paints straight into the window; a WebDriver session
      // keeps the layers its screenshots wait on.
      {true, false, nullptr, nullptr, "1", "1"},
      {true, true, nullptr, nullptr, "1", nullptr},
      // A graphics driver: nothing is chosen.
      {false, false, nullptr, nullptr, nullptr, nullptr},
      {false, true, nullptr, nullptr, nullptr, nullptr},
      // A choice in the environment stands.
      {true, false, "0", "0", "0", "0"},
      {true, true, nullptr, "1", "1", "1"},
      {false, false, "1", nullptr, "1", nullptr},
  };
  // A std::string cannot be built from a null pointer; the word "unset" also keeps a missing
  // variable distinct from an empty one.
  const auto text = [](const char* value) { return value ? std::string(value) : std::string("unset"); };
  const auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  for (const auto& c : cases) {
    set(kCpuPaintingVariable, c.painting_before);
    set(kNoCompositingVariable, c.compositing_before);
    auto answer = answered(c.software);
    paint_on_processor_without_gpu(answer, c.automation);
    const std::string label = text(c.painting_before) + "/" + text(c.compositing_before) +
                              (c.software ? " software" : " driver") + (c.automation ? " automation" : " reader");
    EXPECT_EQ(text(std::getenv(kCpuPaintingVariable)), text(c.painting_after)) << label;
    EXPECT_EQ(text(std::getenv(kNoCompositingVariable)), text(c.compositing_after)) << label;
  }
  unsetenv(kNoCompositingVariable);
  // A default-constructed future has no shared state, so calling get() on it would be undefined;
  // the call must cope with it and set nothing.
  std::future<bool> never_asked;
  // The last case leaves this variable at "1", which would spoil the check for null below.
  unsetenv(kCpuPaintingVariable);
  paint_on_processor_without_gpu(never_asked, false);
  EXPECT_EQ(std::getenv(kCpuPaintingVariable), nullptr);
}

}  // namespace
}  // namespace tervalon::shell
