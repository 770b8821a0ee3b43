/*
 * Checks the conversion of pinch scales into wheel turns, and the script that hands such a turn to
 * the page. PinchAsWheel remembers the last scale since begin(), and each step returns only the
 * change from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/shell/touchpad_pinch.hpp"

namespace tervalon::shell {
namespace {

// What the page makes of the turns: the zoom follows e^(-deltaY / 100).
double zoom_after(PinchAsWheel& pinch, std::initializer_list<double> scales) {
  double zoom = 1.0;
  // The factors multiply, so the turns of several steps add up to one zoom.
  for (double scale : scales) zoom *= std::exp(-pinch.step(scale) / 100.0);
  return zoom;
}

TEST(PinchAsWheel, TurnsTheWheelSoThatThePageFollowsTheFingers) {
  PinchAsWheel pinch;
  pinch.begin();
  EXPECT_NEAR(zoom_after(pinch, {1.05, 1.2, 1.5}), 1.5, 1e-12);
  // The same pinch goes on from 1.5, so the zoom changes by 1.2 / 1.5 = 0.8.
  EXPECT_NEAR(zoom_after(pinch, {1.2}), 0.8, 1e-12);
  pinch.begin();
  EXPECT_NEAR(zoom_after(pinch, {0.5}), 0.5, 1e-12);
}

TEST(PinchAsWheel, SpreadingIsANegativeTurnLikeABrowsersPinch) {
  PinchAsWheel pinch;
  pinch.begin();
  // The turn is -100 times the logarithm of the ratio: ln(e) = 1 gives -100, and going back to 1.0
  // gives +100.
  EXPECT_NEAR(pinch.step(std::exp(1.0)), -100.0, 1e-9);
  EXPECT_NEAR(pinch.step(1.0), 100.0, 1e-9);
}

TEST(PinchAsWheel, IgnoresStepsThatAreNoScale) {
  PinchAsWheel pinch;
  pinch.begin();
  EXPECT_EQ(pinch.step(1.0), 0.0);
  EXPECT_EQ(pinch.step(0.0), 0.0);
  EXPECT_EQ(pinch.step(-2.0), 0.0);
  EXPECT_EQ(pinch.step(std::numeric_limits<double>::quiet_NaN()), 0.0);
  EXPECT_EQ(pinch.step(std::numeric_limits<double>::infinity()), 0.0);
  // The refused values left the remembered scale at 1.0, so 2.0 still doubles the zoom.
  EXPECT_NEAR(zoom_after(pinch, {2.0}), 2.0, 1e-12);
}

TEST(PinchWheelScript, DispatchesACtrlWheelAtThePoint) {
  const std::string script = pinch_wheel_script(400.5, 300, -40.546510810816436);
  EXPECT_NE(script.find("document.elementFromPoint(400.5, 300)"), std::string::npos);
  EXPECT_NE(script.find("deltaY: -40.546510810816436,"), std::string::npos);
  EXPECT_NE(script.find("ctrlKey: true"), std::string::npos);
  EXPECT_NE(script.find("clientX: 400.5, clientY: 300"), std::string::npos);
  EXPECT_NE(script.find("cancelable: true"), std::string::npos);
}

}  // namespace
}  // namespace tervalon::shell
