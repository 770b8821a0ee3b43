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

std::future<bool> answered(bool software) {
  std::promise<bool> answer;
  answer.set_value(software);
  return answer.get_future();
}

TEST(SoftwareRenderer, PaintsOnTheProcessorOnlyWhereOpenGlRunsThereAndNoChoiceWasMade) {
  struct Case {
    const char* before;
    bool software;
    const char* after;
  };
  const Case cases[] = {
      {nullptr, true, "1"},
      {nullptr, false, nullptr},
      {"0", true, "0"},
      {"1", false, "1"},
  };
  const auto text = [](const char* value) { return value ? std::string(value) : std::string("unset"); };
  // Compositing is the engine's to choose, or the environment's: a snapshot of
  // the view needs its layers.
  constexpr const char* compositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
  for (const char* chosen : {static_cast<const char*>(nullptr), "1"}) {
    for (const auto& [before, software, after] : cases) {
      if (before)
        setenv(kCpuPaintingVariable, before, 1);
      else
        unsetenv(kCpuPaintingVariable);
      if (chosen)
        setenv(compositing, chosen, 1);
      else
        unsetenv(compositing);
      auto answer = answered(software);
      paint_on_processor_without_gpu(answer);
      EXPECT_EQ(text(std::getenv(kCpuPaintingVariable)), text(after)) << text(before) << software;
      EXPECT_EQ(text(std::getenv(compositing)), text(chosen)) << text(before) << software;
    }
  }
  unsetenv(compositing);
  std::future<bool> never_asked;
  unsetenv(kCpuPaintingVariable);
  paint_on_processor_without_gpu(never_asked);
  EXPECT_EQ(std::getenv(kCpuPaintingVariable), nullptr);
}

}  // namespace
}  // namespace tervalon::shell
