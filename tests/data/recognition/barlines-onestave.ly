\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 14) (padding . 2)) }
\layout { indent = 0 ragged-right = ##f }
% One stave over four lines: repeats and measures of very different widths (a whole note beside sixteenths).
\new Staff { \clef treble \time 4/4
  g'1 | g'16 a' b' c'' d'' e'' f'' g'' a'' g'' f'' e'' d'' c'' b' a' | \bar ".|:" g'1 | a'2 b' \bar ":|." \break
  c''1 | c''16 d'' e'' f'' g'' f'' e'' d'' c'' d'' e'' f'' g'' f'' e'' d'' | c''1 \bar "||" \break
  b'4 a' g' f' \bar ".|:" | e'1 | f'16 g' a' b' c'' b' a' g' f' g' a' b' c'' b' a' g' \bar ":|." \break
  g'1 | a'8 b' c'' d'' e'' d'' c'' b' | a'1 \bar "|." }
