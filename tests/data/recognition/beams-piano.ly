\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 18) (padding . 3)) }
\layout { indent = 0 ragged-right = ##f }
% Two piano systems with beamed groups in both hands and, in the third measure, one group beamed across
% the two staves: its first note stands on the lower stave (stem up), the other three on the upper stave
% (stems down). Every stem direction is set.
\new PianoStaff <<
  \new Staff = "up" { \autoBeamOff \clef treble \time 4/4
    \stemDown c''8[ e'' g'' e''] \stemDown d''8[ f'' a'' f''] |
    \stemUp e'16[ f' g' a'] \stemDown b'4 \stemUp g'8.[ a'16] \stemDown c''4 \break
    \change Staff = "down" \stemUp g8[ \change Staff = "up" \stemDown c'' e'' g''] \stemDown c''8[ b' a' g'] |
    \stemUp g'8[ a' b' c''] \stemDown d''2 \bar "|." }
  \new Staff = "down" { \autoBeamOff \clef bass \time 4/4
    \stemUp c8[ g e g] \stemUp b,8[ g d g] |
    \stemDown c'4 \stemUp g,16[ a, b, c] \stemDown e8[ d] \stemUp c4 \break
    s8 \stemDown e4. c2 |
    \stemDown c'16[ b a g] \stemDown f8[ e] \stemUp c2 }
>>
