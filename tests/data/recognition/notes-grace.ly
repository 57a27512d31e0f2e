\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 18) (padding . 3)) }
\layout { indent = 0 ragged-right = ##f }
% A piano system with single-flag grace notes before chords on both staves.
\new PianoStaff <<
  \new Staff { \autoBeamOff \clef treble \time 4/4
    c''4 \grace f''8 e''4  \grace a'8 <g' b'>4 d''4 | \grace f''8 e''2 \grace b'8 <a' c''>2 |
    g'4 \grace e''8 d''4 c''4 \grace g'8 f'4 | e'2 \grace d''8 <c'' e''>2 \break
    \grace c''8 b'4 a'4 \grace e'8 <f' a'>4 g'4 | c''2 \grace f'8 e'2 \bar "|." }
  \new Staff { \autoBeamOff \clef bass \time 4/4
    c4 \grace f8 <e g>4 c4 b,4 | \grace b,8 c2 g,2 |
    \grace d8 <c e>4 b,4 \grace a,8 g,2 | c2 g,2 |
    d4 \grace g8 f4 c2 | \grace d8 <c e>2 c2 }
>>
