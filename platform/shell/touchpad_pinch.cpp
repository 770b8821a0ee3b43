#include "platform/shell/touchpad_pinch.hpp"

#include <charconv>
#include <cmath>

namespace tervalon::shell {
namespace {

// A page zooms by e^(-deltaY / 100) per turn; this delta makes it follow the fingers exactly.
constexpr double kDeltaPerLogScale = -100.0;

std::string number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace

double PinchAsWheel::step(double scale) {
  if (!std::isfinite(scale) || scale <= 0.0 || scale == last_scale_) return 0.0;
  const double delta = kDeltaPerLogScale * std::log(scale / last_scale_);
  last_scale_ = scale;
  return delta;
}

std::string pinch_wheel_script(double x, double y, double delta_y) {
  const std::string cx = number(x);
  const std::string cy = number(y);
  return "(() => { const target = document.elementFromPoint(" + cx + ", " + cy +
         ") || document.documentElement; target.dispatchEvent(new WheelEvent('wheel', { deltaY: " + number(delta_y) +
         ", deltaMode: 0, ctrlKey: true, clientX: " + cx + ", clientY: " + cy +
         ", bubbles: true, cancelable: true, composed: true })); })();";
}

}  // namespace tervalon::shell
