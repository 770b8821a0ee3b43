// Pictures as the page shows them: each made once to the size it is shown at.
// A picture within the bound of pixels still costs all its pixels when the
// engine decodes it (an 8,192 × 8,192 PNG of a few kilobytes, 256 MiB), and
// an image element keeps them while it is drawn: five such cards on one map
// held over a gigabyte. So a picture larger than its box is decoded once, one
// picture at a time, into a bitmap of the box's size, whose small copy is what
// the page's images show; the big bitmap is let go at once. The copies are
// kept for the pictures met again, within a total budget.
import { isShowablePicture, pictureSize, type PictureSize } from './pictureSize';

/** The box a picture is shown in, in pixels of the page's bitmap. */
export interface PictureBox {
  width: number;
  height: number;
}

/** What to show: `url` for an image, or a plain placeholder (`url` null) for a picture the page may not decode. */
export interface ShownPicture {
  url: string | null;
}

/** Characters kept, all pictures and boxes together: each copy and the picture it was made of (its key). */
export const shownPicturesBudget = 32 * 2 ** 20;

const withheld: ShownPicture = { url: null };

interface Copy {
  /** The length of the picture it is made of. */
  source: number;
  made: Promise<ShownPicture>;
  /** Once made. */
  shown?: ShownPicture;
}

/** Per box, per picture; in the order they were last met, oldest first. */
const copies = new Map<string, Map<string, Copy>>();
let keptLength = 0;
/** One picture is decoded at a time: what a map's pictures cost at once is one picture's pixels. */
let decoding: Promise<unknown> = Promise.resolve();

const boxKey = (box: PictureBox) => `${box.width}x${box.height}`;
const copyLength = (copy: Copy) => copy.source + (copy.shown?.url?.length ?? 0);

/** The picture's size fitted within `box`, never enlarged; null when it fits already. */
export function shrunkSize(size: PictureSize, box: PictureBox): PictureSize | null {
  const scale = Math.min(box.width / size.width, box.height / size.height);
  if (scale >= 1) return null;
  return { width: Math.max(1, Math.round(size.width * scale)), height: Math.max(1, Math.round(size.height * scale)) };
}

function metAgain(key: string, dataUrl: string): Copy | undefined {
  const boxCopies = copies.get(key);
  const copy = boxCopies?.get(dataUrl);
  if (!boxCopies || !copy) return undefined;
  boxCopies.delete(dataUrl);
  boxCopies.set(dataUrl, copy);
  copies.delete(key);
  copies.set(key, boxCopies);
  return copy;
}

/**
 * What to show for `dataUrl` in `box` at once, without decoding it: the URL
 * itself for an SVG (drawn at the size it is shown) and for a picture that
 * fits its box, a placeholder for one the page may not decode, the small copy
 * when it is made, or undefined while it must still be made (`shownPicture`).
 */
export function shownPictureNow(dataUrl: string, box: PictureBox): ShownPicture | undefined {
  if (!isShowablePicture(dataUrl)) return withheld;
  const size = pictureSize(dataUrl);
  if (!size || !shrunkSize(size, box)) return { url: dataUrl };
  return metAgain(boxKey(box), dataUrl)?.shown;
}

async function decodedCopy(dataUrl: string, size: PictureSize): Promise<ShownPicture> {
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext('2d');
  if (!context) return withheld;
  const blob = await (await fetch(dataUrl)).blob();
  if (typeof createImageBitmap === 'function') {
    const bitmap = await createImageBitmap(blob, { resizeWidth: size.width, resizeHeight: size.height, resizeQuality: 'high' });
    try {
      context.drawImage(bitmap, 0, 0, size.width, size.height);
    } finally {
      bitmap.close();
    }
  } else {
    const image = new Image();
    image.src = dataUrl;
    await image.decode();
    context.drawImage(image, 0, 0, size.width, size.height);
    image.src = '';
  }
  // A photograph stays a JPEG; anything else may hold transparency.
  const jpeg = blob.type === 'image/jpeg';
  return { url: canvas.toDataURL(jpeg ? 'image/jpeg' : 'image/png', jpeg ? 0.9 : undefined) };
}

/** Lets the copies met longest ago go while the kept ones pass the budget; `latest` stays. */
function trim(latest: Copy) {
  for (const [key, boxCopies] of copies) {
    for (const [url, copy] of boxCopies) {
      if (keptLength <= shownPicturesBudget) return;
      if (copy === latest || !copy.shown) continue;
      boxCopies.delete(url);
      keptLength -= copyLength(copy);
    }
    if (boxCopies.size === 0) copies.delete(key);
  }
}

/** What to show for `dataUrl` in `box`: the small copy, made once, or a placeholder when it cannot be made. */
export function shownPicture(dataUrl: string, box: PictureBox): Promise<ShownPicture> {
  const now = shownPictureNow(dataUrl, box);
  if (now) return Promise.resolve(now);
  const key = boxKey(box);
  const met = metAgain(key, dataUrl);
  if (met) return met.made;
  const size = shrunkSize(pictureSize(dataUrl)!, box)!;
  const made = decoding.then(() => decodedCopy(dataUrl, size)).catch(() => withheld);
  decoding = made;
  const copy: Copy = { source: dataUrl.length, made };
  if (!copies.has(key)) copies.set(key, new Map());
  copies.get(key)!.set(dataUrl, copy);
  void made.then((shown) => {
    copy.shown = shown;
    if (copies.get(key)?.get(dataUrl) !== copy) return;
    keptLength += copyLength(copy);
    trim(copy);
  });
  return made;
}

/** Forgets every copy (tests). */
export function forgetShownPictures(): void {
  copies.clear();
  keptLength = 0;
  decoding = Promise.resolve();
}
