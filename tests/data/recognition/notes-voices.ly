\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 18) (padding . 3)) }
\layout { indent = 0 ragged-right = ##f
  \context { \PianoStaff \consists Span_stem_engraver } }
% A piano system: two voices on the upper stave (stems up and down, a head the voices share, two voices
% whose stems meet in one stroke with a head at each end) and a chord whose stem joins heads on both staves.
\new PianoStaff <<
  \new Staff = "up" { \autoBeamOff \clef treble \time 4/4
    << { e''4 d''4 c''4 b'4 | e''4 d''4 c''2 | g'4 f'4 c''2 | g''4 f''4 e''2 } \\
       { g'4 g'4 a'4 g'4 | g'4 d''4 e'2 | e''4 \once \override NoteColumn.force-hshift = #1.1 d''4 e'2 | c''4 b'4 g'2 } >> \break
    << { c''4 d''4 e''2 | f''4 e''4 d''2 } \\ { a'4 b'4 g'2 | a'4 g'4 f'2 } >> |
    \stemUp c''2 \stemNeutral <g' c''>2 | g'4 a'4 b'2 \bar "|." }
  \new Staff = "down" { \autoBeamOff \clef bass \time 4/4
    c4 g,4 a,4 e4 | c2 g,2 | c4 d4 e2 | c2 c2 |
    f2 c2 | d2 g,2 |
    \voiceOne \crossStaff { e2 } \oneVoice c2 | g,2 c2 }
>>
