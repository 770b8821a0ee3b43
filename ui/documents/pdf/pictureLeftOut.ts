// The engine leaves out a picture past its pixel bound (`maxImageSize`), and
// the page would show blank in its place without a word. The build's
// adaptation of the engine (scripts/boundedPdfEngine.mjs) dispatches this
// event on the canvas a drawing was given as it reaches such a place.
export const pictureLeftOutEvent = 'tervalonpictureleftout';

/** Starts listening on `canvas`: `heard()` says whether its drawing left a picture out, `stop()` ends the listening. */
export function listenForPictureLeftOut(canvas: HTMLCanvasElement): { heard: () => boolean; stop: () => void } {
  let leftOut = false;
  const note = () => {
    leftOut = true;
  };
  canvas.addEventListener(pictureLeftOutEvent, note);
  return { heard: () => leftOut, stop: () => canvas.removeEventListener(pictureLeftOutEvent, note) };
}
