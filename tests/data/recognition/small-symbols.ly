\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 24) (padding . 6)) }
\layout { indent = 0 ragged-right = ##f
  \context { \Score \override MultiMeasureRest.expand-limit = #1 } }
% Small symbols on piano systems of two staves: multi-measure rests of 4 and 12 bars in both staves, a trill
% sign over a note, an arpeggio on a chord of the upper stave and one across both staves, and a segno and a
% coda over barlines. Every stem direction is set.
\new PianoStaff <<
  \new Staff = "up" { \autoBeamOff \clef treble \time 4/4 \compressMMRests {
    \set Staff.explicitClefVisibility = #end-of-line-invisible
    \stemUp g'2 \stemDown c''2 | R1*4 | \stemDown d''2\trill \stemDown b'2 | R1*12 \break
    \stemUp <e' g' c''>1\arpeggio |
    \mark \markup { \musicglyph "scripts.segno" }
    \stemDown c''2 \stemDown b'2 |
    \set PianoStaff.connectArpeggios = ##t
    \stemUp <e' g'>1\arpeggio |
    \mark \markup { \musicglyph "scripts.coda" }
    \stemUp a'2 \stemUp g'2 \bar "|." } }
  \new Staff = "down" { \autoBeamOff \clef bass \time 4/4 \compressMMRests {
    \set Staff.explicitClefVisibility = #end-of-line-invisible
    \stemDown c2 \stemUp e2 | R1*4 | \stemUp g,1 | R1*12 \break
    \stemUp c1 | \stemUp f2 \stemUp g2 |
    \stemDown <c' e'>1\arpeggio | \stemUp c1 \bar "|." } }
>>
