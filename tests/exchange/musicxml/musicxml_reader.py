#!/usr/bin/env python3
"""A second MusicXML reader for the tests, written from the standard's own timing rules.

Reads a score-partwise file and prints one line per note (grace notes left out, as they take no time):
part, measure number, staff, voice, onset and duration as exact fractions of a whole note, and the written
pitch as a MIDI number (-1 for rests and unpitched notes). Only the standard library is used.
"""

import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def text(element, path, default=None):
    found = element.find(path)
    return found.text if found is not None and found.text is not None else default


def main(path):
    root = ET.parse(path).getroot()
    for part in root.findall("part"):
        divisions = None
        for measure in part.findall("measure"):
            cursor = Fraction(0)
            last_onset = Fraction(0)
            for item in measure:
                if item.tag == "attributes" and item.find("divisions") is not None:
                    divisions = int(item.find("divisions").text)
                elif item.tag == "backup":
                    cursor -= Fraction(int(text(item, "duration")), divisions * 4)
                elif item.tag == "forward":
                    cursor += Fraction(int(text(item, "duration")), divisions * 4)
                elif item.tag == "note":
                    if item.find("grace") is not None:
                        continue
                    duration = Fraction(int(text(item, "duration")), divisions * 4)
                    onset = last_onset if item.find("chord") is not None else cursor
                    pitch = -1
                    if item.find("pitch") is not None:
                        pitch = (int(text(item, "pitch/octave")) + 1) * 12 + STEPS[text(item, "pitch/step")] \
                            + int(text(item, "pitch/alter", "0"))
                    print(part.get("id"), measure.get("number"), text(item, "staff", "1"), text(item, "voice", "1"),
                          onset, duration, pitch)
                    if item.find("chord") is None:
                        last_onset = cursor
                        cursor += duration


if __name__ == "__main__":
    main(sys.argv[1])
