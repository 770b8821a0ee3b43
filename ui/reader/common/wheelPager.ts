// One page turn per wheel gesture. Touchpads send long runs of small events
// and keep sending after the fingers lift; a run turns one page, and the
// next turn needs a pause, a reversal or a clearly stronger new push.

/** The parts of a wheel event the pager reads. */
export interface WheelInput {
  deltaX: number;
  deltaY: number;
  deltaMode: number;
  ctrlKey: boolean;
}

export interface WheelPaging {
  handled: boolean;
  page: -1 | 0 | 1;
}

export type WheelPager = (event: WheelInput, time: number) => WheelPaging;

const lineHeight = 16;
const pageHeight = 800;
const gesturePauseMs = 90;
const burstSpacingMs = 70;
const turnThreshold = 24;
const reversalMinimum = 12;
const burstMinimum = 18;
const burstGrowth = 1.7;

const notHandled: WheelPaging = { handled: false, page: 0 };

function pixels(delta: number, mode: number): number {
  if (mode === 1) return delta * lineHeight;
  if (mode === 2) return delta * pageHeight;
  return delta;
}

export function createWheelPager(allowVertical = false): WheelPager {
  let lastTime = Number.NEGATIVE_INFINITY;
  let sum = 0;
  let lastDirection = 0;
  let fired = false;
  let lastMagnitude = 0;
  let lastTurn = Number.NEGATIVE_INFINITY;

  return (event, time) => {
    if (event.ctrlKey) return notHandled;
    const horizontal = Math.abs(event.deltaX) > Math.abs(event.deltaY);
    if (!horizontal && !allowVertical) return notHandled;
    const amount = pixels(horizontal ? event.deltaX : event.deltaY, event.deltaMode);
    if (Math.abs(amount) < 0.5) return notHandled;

    const magnitude = Math.abs(amount);
    const direction = Math.sign(amount);
    const reversal = direction !== lastDirection && magnitude >= reversalMinimum;
    const newBurst =
      fired &&
      time - lastTurn >= burstSpacingMs &&
      magnitude >= burstMinimum &&
      magnitude > burstGrowth * lastMagnitude;
    if (time - lastTime > gesturePauseMs || reversal || newBurst) {
      sum = 0;
      fired = false;
    }
    lastTime = time;
    lastMagnitude = magnitude;
    lastDirection = direction;
    sum += amount;

    if (!fired && Math.abs(sum) >= turnThreshold) {
      fired = true;
      lastTurn = time;
      return { handled: true, page: direction as -1 | 1 };
    }
    return { handled: true, page: 0 };
  };
}
