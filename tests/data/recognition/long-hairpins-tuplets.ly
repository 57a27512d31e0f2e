\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 24) (padding . 6)) }
\layout { indent = 0 ragged-right = ##f }
% Hairpins and tuplets on piano systems of two staves. Hairpins: a crescendo between the two staves, a
% decrescendo below the lower stave, a crescendo and a decrescendo above the upper stave and a crescendo
% below the lower one. Tuplets: a bracketed triplet of eighths right after the time signature, triplets of
% beamed eighths with the number over and under the beam, bracketed triplets of quarters with the hooks
% down (above the stave) and up (below it), a quintuplet and a sextuplet of sixteenths. Every stem
% direction is set.
\new PianoStaff <<
  \new Staff = "up" { \autoBeamOff \clef treble \time 4/4
    \tuplet 3/2 { \stemUp e'8 f' g' } \stemDown c''8[\< d''] \stemDown c''4 \stemDown b'4\! |
    \tuplet 3/2 { \stemUp e'8[ f' g'] } \tuplet 3/2 { \stemDown c''8[ d'' e''] } \tuplet 3/2 { \stemUp e'4 f' g' } |
    \tuplet 3/2 { \stemDown c''4 b' a' } \tuplet 5/4 { \stemUp e'16[ f' g' a' b'] } \tuplet 6/4 { \stemDown c''16[ d'' e'' d'' c'' b'] } \break
    \stemDown c''4^\< d'' e'' f''\! | \stemUp g'4^\> f' e' d'\! | \stemUp e'1 \bar "|." }
  \new Staff = "down" { \autoBeamOff \clef bass \time 4/4
    \stemDown c2 \stemUp e2 | \stemDown g2\> \stemDown f4 e4\! | \stemUp c1 \break
    \stemUp c2 \stemUp g,2 | \stemDown c4\< d e f\! | \stemUp c1 \bar "|." }
>>
