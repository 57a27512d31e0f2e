\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 24) (padding . 10)) }
\layout { indent = 0 ragged-right = ##f }
% An ossia on one treble stave, two systems. In the first system a smaller ossia stave, without clef or time
% signature, is printed above the second and third measures (a temporary stave aligned above the main one);
% the second system has none. Every stem direction is set.
\new Staff = "main" { \autoBeamOff \clef treble \time 4/4
  \stemUp e'4 f' g' a' |
  <<
    { \stemDown c''4 b' a' g' | \stemUp f'2 g'2 | }
    \new Staff \with {
      \remove Time_signature_engraver
      alignAboveContext = "main"
      \magnifyStaff #2/3
      firstClef = ##f
    } { \autoBeamOff \stemDown c''4 d'' e'' d'' | \stemDown c''2 b'2 | }
  >>
  \stemUp a'1 \break
  \stemUp g'4 f' e' f' | \stemDown c''2 b'2 | \stemUp a'4 g' f' e' | \stemUp e'1 \bar "|." }
