// A picture as a component shows it (shownPictures.ts): at once when nothing
// needs to be made, else once its small copy is made.
import { useEffect, useMemo, useState } from 'react';
import { shownPicture, shownPictureNow, type PictureBox, type ShownPicture } from './shownPictures';

/** Undefined while the picture's small copy is being made. */
export function useShownPicture(dataUrl: string, box: PictureBox): ShownPicture | undefined {
  const { width, height } = box;
  const now = useMemo(() => shownPictureNow(dataUrl, { width, height }), [dataUrl, width, height]);
  const [made, setMade] = useState<{ dataUrl: string; shown: ShownPicture }>();
  useEffect(() => {
    if (now) return undefined;
    let live = true;
    void shownPicture(dataUrl, { width, height }).then((shown) => {
      if (live) setMade({ dataUrl, shown });
    });
    return () => {
      live = false;
    };
  }, [dataUrl, now, width, height]);
  return now ?? (made?.dataUrl === dataUrl ? made.shown : undefined);
}
