#pragma once
// A touchpad pinch reaches the page as Ctrl+wheel turns, the way browsers
// report a pinch, so the page's own controls zoom (a PDF page, the map) and
// the engine never magnifies the whole page.
#include <string>

namespace tervalon::shell {

// The pinch's scale is relative to the start of the gesture; each step turns
// the wheel by the change since the step before.
class PinchAsWheel {
 public:
  void begin() { last_scale_ = 1.0; }
  // The wheel's deltaY for this step; 0 when the scale did not change or is not a scale.
  double step(double scale);

 private:
  double last_scale_ = 1.0;
};

// Dispatches one Ctrl+wheel event at the point (CSS pixels of the view) in the page.
std::string pinch_wheel_script(double x, double y, double delta_y);

}  // namespace tervalon::shell
