#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/shell/software_painting.hpp"

namespace tervalon::shell {

bool is_software_renderer(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Renderer strings ("llvmpipe (LLVM 15.0.6, 256 bits)") and Mesa's driver
  // names ("swrast", "kms_swrast"). A hardware renderer may name LLVM too
  // (radeonsi's shader compiler), so LLVM alone says nothing.
  constexpr std::array<std::string_view, 5> software = {"llvmpipe", "softpipe", "swiftshader", "swrast",
                                                        "software rasterizer"};
  return std::any_of(software.begin(), software.end(),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

void paint_on_processor_without_gpu(std::future<bool>& software, bool automation) {
  if (!software.valid()) return;
  // Every web process reads it at its start; this runs before the web context,
  // so before the first of them.
  if (!software.get()) return;
  setenv(kCpuPaintingVariable, "1", 0);
  if (!automation) setenv(kNoCompositingVariable, "1", 0);
}

}  // namespace tervalon::shell
