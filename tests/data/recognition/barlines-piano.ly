\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 16) (padding . 2)) }
\layout { indent = 0 ragged-right = ##f }
% Three braced piano systems: a left repeat, a right repeat, a double barline and a final barline, with
% stems standing close to the barlines.
\new PianoStaff <<
  \new Staff { \clef treble \key g \major \time 4/4
    g'4 a' b' c''8 d'' | \bar ".|:" e''2 d''4 c''8 b'8 | a'1 | g'4 a' b'8 c'' d'' e'' \bar ":|." \break
    d''4 c'' b' a'8 g'8 | fis'2 a'4 d''8 c''8 \bar "||" b'1 | c''4 b' a' g' | fis'1 \break
    g'4 a' b' c'' | d''2 c''4 b'8 a'8 | g'1 | b'4 a' g'8 fis' g'4 \bar "|." }
  \new Staff { \clef bass \key g \major \time 4/4
    g,2 d4 b,8 c8 | c2 d | e1 | d2 g,4 g8 a8 |
    b,2 c | d1 | g1 | d2 c | d1 |
    g,2 b, | c4 d e fis8 e8 | d1 | c4 d g,2 }
>>
