\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 score-system-spacing = #'((basic-distance . 14) (minimum-distance . 11) (padding . 1)) }
\layout { indent = 0 ragged-right = ##f \context { \Staff \omit TimeSignature } }
% One clef per line with a few notes, no key and no time signature: treble, bass, mezzo-soprano, alto, tenor
% and percussion at the default staff size, then treble, bass and alto on smaller staves.
\score { \new Staff { \clef treble g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }
\score { \new Staff { \clef bass b,4 c d e | f e d c \bar "|" } }
\score { \new Staff { \clef mezzosoprano c'4 d' e' f' | g' f' e' d' \bar "|" } }
\score { \new Staff { \clef alto c'4 d' e' f' | g' f' e' d' \bar "|" } }
\score { \new Staff { \clef tenor a4 b c' d' | e' d' c' b \bar "|" } }
\score { \new Staff { \clef percussion c'4 c' c' c' | c' c' c' c' \bar "|" } }
\score { \new Staff { \clef treble g'4 a' b' c'' | d'' c'' b' a' \bar "|" } \layout { #(layout-set-staff-size 15) } }
\score { \new Staff { \clef bass b,4 c d e | f e d c \bar "|" } \layout { #(layout-set-staff-size 15) } }
\score { \new Staff { \clef alto c'4 d' e' f' | g' f' e' d' \bar "|" } \layout { #(layout-set-staff-size 15) } }
