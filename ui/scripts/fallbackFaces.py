"""Writes the six fallback faces for PDF text as WOFF2 files: the two Noto
faces from their own files, and the four regional Noto Sans CJK faces from
Debian's collection file.

The host's web view takes a custom-scheme answer in 8 KiB pieces, so a face
arrives at the speed of its size; as WOFF2 a CJK face is about 85 % of the
plain OpenType face (about 14 MB for 16.4 MB), the others under half, and the web
views decode it natively.

    fallbackFaces.py OUT_DIR FACE.ttf... COLLECTION.ttc
"""

import os
import sys
from concurrent.futures import ProcessPoolExecutor

import brotli
import fontTools.ttLib.woff2 as woff2
from fontTools.ttLib import TTCollection, TTFont

# fontTools compresses at Brotli's highest quality: about 80 s for each CJK face
# on one core, minutes of every fresh build. Measured on one CJK face: quality 4
# takes 1 s for 14.2 MB, 6 takes 27 s for 13.2 MB, 9 takes 37 s for 12.5 MB;
# the faces are made on every fresh build, so the fast end wins.
QUALITY = 4


class _Brotli:
    MODE_FONT = brotli.MODE_FONT
    decompress = staticmethod(brotli.decompress)

    @staticmethod
    def compress(data, **options):
        return brotli.compress(data, quality=QUALITY, **options)


woff2.brotli = _Brotli

CJK_FACES = {
    "Noto Sans CJK SC": "NotoSansCJKsc-Regular.woff2",
    "Noto Sans CJK TC": "NotoSansCJKtc-Regular.woff2",
    "Noto Sans CJK JP": "NotoSansCJKjp-Regular.woff2",
    "Noto Sans CJK KR": "NotoSansCJKkr-Regular.woff2",
}


def save_woff2(font: TTFont, target: str) -> None:
    font.flavor = "woff2"
    font.save(target + ".part")
    os.replace(target + ".part", target)


def single_face(source: str, out_dir: str) -> str:
    name = os.path.splitext(os.path.basename(source))[0] + ".woff2"
    save_woff2(TTFont(source), os.path.join(out_dir, name))
    return name


def collection_face(collection: str, index: int, out_dir: str) -> str:
    font = TTCollection(collection).fonts[index]
    name = CJK_FACES[font["name"].getDebugName(1)]
    save_woff2(font, os.path.join(out_dir, name))
    return name


def main(out_dir: str, singles: list[str], collection: str) -> int:
    families = [font["name"].getDebugName(1) for font in TTCollection(collection).fonts]
    missing = sorted(set(CJK_FACES) - set(families))
    if missing:
        print(f"{collection} lacks: {', '.join(missing)}", file=sys.stderr)
        return 1
    # One process for each face.
    with ProcessPoolExecutor(max_workers=min(6, os.cpu_count() or 1)) as pool:
        jobs = [pool.submit(single_face, source, out_dir) for source in singles]
        jobs += [
            pool.submit(collection_face, collection, index, out_dir)
            for index, family in enumerate(families)
            if family in CJK_FACES
        ]
        for job in jobs:
            job.result()
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 3 or not sys.argv[-1].endswith(".ttc"):
        print("usage: fallbackFaces.py OUT_DIR FACE.ttf... COLLECTION.ttc", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:-1], sys.argv[-1]))
