\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 22) (padding . 8)) }
\layout { indent = 0 ragged-right = ##f
  \context { \PianoStaff \override StaffGrouper.staff-staff-spacing = #'((basic-distance . 16) (padding . 6)) }
  \context { \Staff \override DynamicLineSpanner.staff-padding = #2.5 } }
% Dynamics, pedal marks, pedal brackets and measure-repeat signs on four piano systems of half notes, one
% mark at a time on a note, the dynamics set well off their staves. First system: pp, p, mp, mf, f, ff and fp above the upper stave and the same
% below the lower stave, where each has only its own stave beside it. Second system: the seven between the
% staves, under the upper stave, and an sf above the upper stave and an sfz below the lower one. Third
% system: "Ped." and release stars under the lower stave, in the default text style. Fourth system: pedal
% brackets under the lower stave, one with a change notch and one with two, and measure-repeat signs in the
% second and fourth measures of the upper stave. Stems point away from the marks; every stem direction is
% set.
\new PianoStaff <<
  \new Staff = "up" { \autoBeamOff \clef treble \time 4/4
    \stemDown c''2^\pp \stemDown b'2^\p | \stemDown c''2^\mp \stemDown b'2^\mf |
    \stemDown c''2^\f \stemDown b'2^\ff | \stemDown c''2^\fp \stemDown b'2 \break
    \stemUp g'2\pp \stemUp a'2\p | \stemUp g'2\mp \stemUp a'2\mf |
    \stemUp g'2\f \stemDown c''2^\sf | \stemUp g'2\ff \stemUp a'2\fp \break
    \stemUp g'2 \stemDown c''2 | \stemUp a'2 \stemDown b'2 | \stemUp g'2 \stemDown c''2 | \stemUp a'1 \break
    \repeat percent 2 { \stemUp g'2 \stemDown c''2 } | \repeat percent 2 { \stemUp a'2 \stemDown b'2 } \bar "|." }
  \new Staff = "down" { \autoBeamOff \clef bass \time 4/4
    \stemUp d2_\pp \stemUp c2_\p | \stemUp d2_\mp \stemUp c2_\mf |
    \stemUp d2_\f \stemUp c2_\ff | \stemUp d2_\fp \stemUp c2 \break
    \stemDown f2 \stemDown e2 | \stemDown f2 \stemDown e2 |
    \stemDown f2 \stemUp d2_\sfz | \stemDown f2 \stemDown e2 \break
    \stemUp d2 \stemUp c2\sustainOn | \stemUp d2\sustainOff \stemUp c2\sustainOn |
    \stemUp d2\sustainOff \stemUp c2\sustainOn | \stemUp b,2 \stemUp c2\sustainOff \break
    \set Staff.pedalSustainStyle = #'bracket
    \stemUp d2\sustainOn \stemUp c2\sustainOff\sustainOn | \stemUp b,2\sustainOff \stemUp c2 |
    \stemUp d2\sustainOn \stemUp c2\sustainOff\sustainOn | \stemUp b,2\sustainOff\sustainOn \stemUp c2\sustainOff \bar "|." }
>>
