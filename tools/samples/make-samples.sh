#!/usr/bin/env bash
# Engraves the five sample pages from the pieces in this folder and writes them as bilevel Group 4 TIFF
# pages at 300 dpi into resources/samples/. Run once by hand (needs the Debian packages lilypond and
# ghostscript); the pages are committed, so no build or test needs the engraver.
set -euo pipefail
cd "$(dirname "$0")"
out=../../resources/samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2 3 4 5; do
    lilypond --silent -o "$work/page$n" "page$n.ly"
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r300 -dFirstPage=1 -dLastPage=1 \
        -sOutputFile="$out/Sample Page $n.tif" "$work/page$n.pdf"
done
