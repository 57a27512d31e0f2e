\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 16) (padding . 2)) score-system-spacing = #'((basic-distance . 18) (padding . 2)) }
\layout { indent = 0 ragged-right = ##f }
% Two bracketed systems of four staves: two vocal staves whose barlines stop at the gaps below them and two
% instrument staves joined by their barlines; a double repeat in each system. Then a bracketed system of
% three staves whose barlines run through every gap.
novbar = \with { \override BarLine.allow-span-bar = ##f }
\score { \new StaffGroup <<
  \new Staff \with \novbar { \clef treble \time 3/4 g'4 a' b' | c''2. \bar ":..:" b'4 a' g' | a'2. \break
                       b'4 c'' d'' | e''2. | d''4 c'' b' | c''2. \bar "|." }
  \new Staff \with \novbar { \clef treble \time 3/4 e'4 f' g' | a'2. | g'4 f' e' | f'2. |
                       g'4 a' b' | c''2. | b'4 a' g' | a'2. }
  \new Staff { \clef alto \time 3/4 c'4 d' e' | f'2. | e'4 d' c' | d'2. |
               e'4 f' g' | a'2. | g'4 f' e' | f'2. }
  \new Staff { \clef bass \time 3/4 c4 d e | f2. | e4 d c | d2. |
               e4 f g | a2. | g4 f e | f2. } >> }
\score { \new StaffGroup <<
  \new Staff { \clef treble \time 2/4 g'4 a' | b'2 \bar "||" c''4 b' | a'2 | g'4 a' | b'2 \bar "|." }
  \new Staff { \clef alto \time 2/4 c'4 d' | e'2 | f'4 e' | d'2 | c'4 d' | e'2 }
  \new Staff { \clef bass \time 2/4 c4 d | e2 | f4 e | d2 | c4 d | e2 } >> }
