#!/usr/bin/env python3
"""Makes the web build's fonts: DejaVu Sans, regular and bold, cut down to the
characters the game can draw (printable ASCII, and every other character in
its content files and in the string literals of its sources).

usage: font-subset.py SOURCE_DIR OUT_DIR
"""
import pathlib
import re
import subprocess
import sys

FONT_DIR = pathlib.Path("/usr/share/fonts/truetype/dejavu")
SOURCE_FOLDERS = ["platform", "game", "hud", "shop", "progression", "sdk", "ui", "scenes"]
LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')


def characters(root: pathlib.Path) -> str:
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for path in (root / "content").rglob("*.json"):
        chars.update(path.read_text(encoding="utf-8"))
    for folder in SOURCE_FOLDERS:
        for path in (root / folder).rglob("*"):
            if path.suffix in (".cpp", ".h"):
                for literal in LITERAL.findall(path.read_text(encoding="utf-8")):
                    chars.update(literal)
    # The replacement glyph the text code falls back on, and no controls.
    chars.add("\ufffd")
    return "".join(sorted(c for c in chars if c.isprintable() or c == " "))


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    text = characters(root)
    (out / "characters.txt").write_text(text, encoding="utf-8")
    for name in ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf"):
        subprocess.run(["pyftsubset", str(FONT_DIR / name), f"--text-file={out / 'characters.txt'}",
                        f"--output-file={out / name}", "--no-hinting", "--layout-features=",
                        "--name-IDs=*", "--notdef-outline"], check=True)
    (out / "characters.txt").unlink()
    return 0


if __name__ == "__main__":
    sys.exit(main())
