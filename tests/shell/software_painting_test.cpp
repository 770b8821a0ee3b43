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
  // Each variable on its own: a choice made for one leaves the other to the answer.
  for (const char* variable : {kCpuPaintingVariable, kNoCompositingVariable}) {
    const char* other = variable == kCpuPaintingVariable ? kNoCompositingVariable : kCpuPaintingVariable;
    for (const auto& [before, software, after] : cases) {
      if (before)
        setenv(variable, before, 1);
      else
        unsetenv(variable);
      unsetenv(other);
      auto answer = answered(software);
      paint_on_processor_without_gpu(answer);
      const char* now = std::getenv(variable);
      EXPECT_EQ(now ? std::string(now) : "unset", after ? std::string(after) : "unset")
          << variable << " " << (before ? before : "unset") << software;
      const char* other_now = std::getenv(other);
      EXPECT_EQ(other_now ? std::string(other_now) : "unset", software ? "1" : "unset") << other;
    }
  }
  std::future<bool> never_asked;
  unsetenv(kCpuPaintingVariable);
  unsetenv(kNoCompositingVariable);
  paint_on_processor_without_gpu(never_asked);
  EXPECT_EQ(std::getenv(kCpuPaintingVariable), nullptr);
  EXPECT_EQ(std::getenv(kNoCompositingVariable), nullptr);
}

}  // namespace
}  // namespace tervalon::shell
