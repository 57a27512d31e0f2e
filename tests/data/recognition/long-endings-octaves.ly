\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 24) (padding . 8)) }
\layout { indent = 0 ragged-right = ##f }
% Endings, octave lines and a pedal bracket on one treble stave, two systems: first and second endings
% numbered 1 and 2 (the first closed on the right, the second open), an 8va line above a passage of two
% measures and an 8vb line below one of two measures, each with its hook (the notes written where they are
% shown, in the stave), a sustain pedal bracket with a change notch, and endings numbered "1., 2." and "3."
% (both closed). Every stem direction is set.
\new Staff { \autoBeamOff \clef treble \time 4/4
  \repeat volta 2 { \stemUp e'4 f' g' a' } \alternative { { \stemDown c''2 b'2 } { \stemUp a'2 g'2 } }
  \ottava #1 \stemDown c'''4 d''' e''' f''' | \stemDown e'''2 c'''2 \ottava #0 \break
  \ottava #-1 \stemUp e4 f g a | \stemUp g1 \ottava #0 |
  \set Staff.pedalSustainStyle = #'bracket
  \stemUp e'4\sustainOn f' g'\sustainOff\sustainOn a'\sustainOff |
  \bar ".|:" \stemDown c''4 b' a' g' |
  \set Score.repeatCommands = #'((volta "1., 2.")) \stemUp f'2 e'2 \bar ":|."
  \set Score.repeatCommands = #'((volta #f) (volta "3.")) \stemUp g'1
  \set Score.repeatCommands = #'((volta #f)) \bar "|." }
