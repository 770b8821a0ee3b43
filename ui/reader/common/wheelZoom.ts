// Ctrl+wheel (and a touchpad pinch, which browsers report the same way)
// scales by a smooth exponential: opposite turns of equal size cancel out.

export function zoomByWheel(value: number, deltaY: number, min: number, max: number): number {
  return Math.max(min, Math.min(max, value * Math.exp(-deltaY * 0.01)));
}
