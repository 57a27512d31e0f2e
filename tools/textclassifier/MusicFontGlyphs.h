#pragma once

#include <string>
#include <vector>

// What the trainer draws with the program's music font: its time-signature digits, which the recogniser
// reads as numbers (time signatures and tuplets), and its symbols, which are ink the recogniser must doubt
// when a text box catches one.

// The digits '0' .. '9' of a text as the music font's code points; every other character is kept.
std::u32string MusicFontDigits(std::u32string_view digits);

// The music font's code points of its symbols that look like no text: heads, flags, clefs, accidentals,
// rests, articulations, fermatas, segno and coda. Letters, digits, dots and the marks made of letters (the
// trill sign, pedal marks, rehearsal marks) are left out.
std::vector<char32_t> MusicFontSymbols();

// Pixels per em of the music font for a staff space in pixels: a staff space is a quarter of the em.
double MusicFontPixelsPerEm(double staffSpacePx);
