"""Writes the four regional Noto Sans CJK faces of Debian's collection file as
stand-alone OpenType fonts, so the PDF engine can load each one by URL."""

import os
import sys

from fontTools.ttLib import TTCollection

FACES = {
    "Noto Sans CJK SC": "NotoSansCJKsc-Regular.otf",
    "Noto Sans CJK TC": "NotoSansCJKtc-Regular.otf",
    "Noto Sans CJK JP": "NotoSansCJKjp-Regular.otf",
    "Noto Sans CJK KR": "NotoSansCJKkr-Regular.otf",
}


def main(collection_path: str, out_dir: str) -> int:
    found = set()
    for font in TTCollection(collection_path).fonts:
        family = font["name"].getDebugName(1)
        name = FACES.get(family)
        if name is None:
            continue
        target = os.path.join(out_dir, name)
        font.save(target + ".part")
        os.replace(target + ".part", target)
        found.add(family)
    missing = sorted(set(FACES) - found)
    if missing:
        print(f"{collection_path} lacks: {', '.join(missing)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: extractCjkFaces.py COLLECTION.ttc OUT_DIR", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
