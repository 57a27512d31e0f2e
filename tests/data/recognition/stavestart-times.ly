\version "2.24.0"
#(set-global-staff-size 16)
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 score-system-spacing = #'((basic-distance . 12) (minimum-distance . 10) (padding . 1)) }
\layout { indent = 0 ragged-right = ##f }
% Time signatures after a clef alone and after keys of both kinds, one score per line; 4/4 and 2/2 as digits,
% then common and cut time as signs; 7/8 and 3/16 last.
low = #(define-music-function (music) (ly:music?) #{ \transpose c' c, #music #})
\score { \new Staff { \clef treble \time 2/4 g'4 a' | b' c'' | d'' c'' \bar "|" } }
\score { \new Staff { \clef treble \time 3/4 g'4 a' b' | c''2. | b'4 a' g' \bar "|" } }
\score { \new Staff { \clef treble \numericTimeSignature \time 4/4 g'4 a' b' c'' | d''1 \bar "|" } }
\score { \new Staff { \clef treble \time 5/4 g'2. a'2 | b'1 c''4 \bar "|" } }
\score { \new Staff { \clef treble \time 3/8 g'8 a' b' | c''4. | b'8 a' g' \bar "|" } }
\score { \new Staff { \clef treble \key d \major \time 6/8 g'4. a' | b'8 c'' d'' e''4. \bar "|" } }
\score { \new Staff { \clef treble \key ees \major \time 9/8 g'4. a' b' | c'' d'' ees'' \bar "|" } }
\score { \new Staff { \clef bass \key g \major \time 12/8 \low { g'4. a' b' c'' | d''1. } \bar "|" } }
\score { \new Staff { \clef treble \numericTimeSignature \time 2/2 g'2 a' | b'1 \bar "|" } }
\score { \new Staff { \clef bass \key bes \major \time 3/2 \low { g'2 a' bes' | c''1. } \bar "|" } }
\score { \new Staff { \clef treble \defaultTimeSignature \time 4/4 g'4 a' b' c'' | d''1 \bar "|" } }
\score { \new Staff { \clef treble \defaultTimeSignature \time 2/2 g'2 a' | b'1 \bar "|" } }
\score { \new Staff { \clef treble \key e \major \defaultTimeSignature \time 4/4 gis'4 a' b' cis'' | dis''1 \bar "|" } }
\score { \new Staff { \clef bass \key ees \major \defaultTimeSignature \time 2/2 \low { g'2 aes' | bes'1 } \bar "|" } }
\score { \new Staff { \clef treble \time 7/8 g'4 a' b'4. | c''4 d'' e''4. \bar "|" } }
\score { \new Staff { \clef treble \key f \major \time 3/16 g'16 a' bes' | c''8. | bes'16 a' g' \bar "|" } }
