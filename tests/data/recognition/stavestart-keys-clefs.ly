\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 score-system-spacing = #'((basic-distance . 14) (minimum-distance . 11) (padding . 1)) }
\layout { indent = 0 ragged-right = ##f \context { \Staff \omit TimeSignature } }
% Keys in the alto and tenor clefs. The fourth line engraves its third flat an octave higher than usual.
\score { \new Staff { \clef alto \key d \major c'4 d' e' f' | g' f' e' d' \bar "|" } }   % 2 sharps
\score { \new Staff { \clef alto \key ees \major c'4 d' e' f' | g' f' e' d' \bar "|" } } % 3 flats
\score { \new Staff { \clef alto \key e \major c'4 d' e' f' | g' f' e' d' \bar "|" } }   % 4 sharps
\score { \new Staff { \clef alto \override Staff.KeySignature.flat-positions = #'((-1 . 5))
  \key ees \major c'4 d' e' f' | g' f' e' d' \bar "|" } }                                % 3 flats, the third up
\score { \new Staff { \clef alto \key f \major c'4 d' e' f' | g' f' e' d' \bar "|" } }   % 1 flat
\score { \new Staff { \clef tenor \key bes \major a4 b c' d' | e' d' c' b \bar "|" } }   % 2 flats
\score { \new Staff { \clef tenor \key a \major a4 b c' d' | e' d' c' b \bar "|" } }     % 3 sharps
\score { \new Staff { \clef tenor \key g \major a4 b c' d' | e' d' c' b \bar "|" } }     % 1 sharp
\score { \new Staff { \clef tenor \key aes \major a4 b c' d' | e' d' c' b \bar "|" } }   % 4 flats
