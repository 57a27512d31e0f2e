#!/usr/bin/env python3
"""Draws the pictures that show a split's pages can be trusted, into a folder of the build tree.

    draw_examples.py --split-dir OUT/dev --pagemaker BIN --out DIR

- boxes-<engraver>-<variant>.png: the first page of each engraver, clean and degraded, with its truth's
  symbol boxes drawn in one colour per kind (every box should sit on its symbol, on the degraded page too);
- most-degraded.png: the page whose drawn degradation is the strongest of the split, as it is.
"""

import argparse
import json
import subprocess
import sys
from pathlib import Path

ENGRAVERS = ("lilypond", "musescore")
VARIANTS = ("clean", "degraded")
TIMEOUT_SECONDS = 120


def draw(pagemaker, image, boxes, out, work):
    boxes_path = work / (out.stem + ".boxes.json")
    boxes_path.write_text(json.dumps(boxes), encoding="utf-8")
    run = subprocess.run([str(pagemaker), "draw", "--in", str(image), "--boxes", str(boxes_path), "--out", str(out)],
                         capture_output=True, text=True, timeout=TIMEOUT_SECONDS, check=False)
    boxes_path.unlink()
    if run.returncode != 0:
        print(f"draw_examples: {image.name}: {run.stderr.strip()}", file=sys.stderr)
        return False
    print(f"wrote {out}")
    return True


def most_degraded(split_dir):
    """(severity, degraded page image) of the strongest degradation in the split, or None."""
    strongest = None
    for params in sorted(split_dir.glob("*/*.degraded.json")):
        severity = json.loads(params.read_text(encoding="utf-8")).get("severity", 0.0)
        image = params.with_suffix(".tif")
        if image.exists() and (strongest is None or severity > strongest[0]):
            strongest = (severity, image)
    return strongest


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--split-dir", required=True, type=Path)
    parser.add_argument("--pagemaker", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args(argv)
    args.out.mkdir(parents=True, exist_ok=True)
    ok = True
    for engraver in ENGRAVERS:
        truths = sorted((args.split_dir / engraver).glob("*.truth.json"))
        if not truths:
            continue
        truth = json.loads(truths[0].read_text(encoding="utf-8"))
        page_id = truths[0].name[: -len(".truth.json")]
        for variant in VARIANTS:
            image = truths[0].parent / f"{page_id}.{variant}.tif"
            ok &= draw(args.pagemaker, image, truth["boxes"][variant], args.out / f"boxes-{engraver}-{variant}.png",
                       args.out)
    strongest = most_degraded(args.split_dir)
    if strongest:
        print(f"most degraded: {strongest[1].name} (severity {strongest[0]:.2f})")
        ok &= draw(args.pagemaker, strongest[1], [], args.out / "most-degraded.png", args.out)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
