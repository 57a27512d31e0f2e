\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 14) (padding . 2)) }
\layout { indent = 0 ragged-right = ##f }
% Beamed groups on one stave, two bars a system, four systems in treble and four in bass: groups of two to
% eight notes with one to four beam levels, partial beams (dotted eighth and sixteenth, sixteenth and dotted
% eighth, eighth and two sixteenths), flat beams and beams sloped up to about 30 degrees (the pairs closing
% the first bar of each clef, set with Beam.positions), stems up and down, a beamed chord of three heads, and
% groups whose stems cross ledger lines. Every beam is written out and every stem direction set, so the
% expected file can say them.
\new Staff { \autoBeamOff \clef treble \time 4/4
  \set Staff.explicitClefVisibility = #end-of-line-invisible
  \stemUp g'8[ g'8] \stemDown d''8[ e'' f'' g''] \stemUp \once \override Beam.positions = #'(2 . 4) e'8[ c''] |
  \stemUp e'16[ f' g' a'] \stemDown c'''16[ b'' a'' g''] \stemUp f'8.[ g'16] \stemUp a'16[ b'8.] \break
  \stemUp \once \override Beam.positions = #'(3 . 7) e'8[ g' b' d''] \stemDown c''32[ d'' e'' f'' g'' a'' b'' c'''] \stemUp g'4 |
  \stemUp <e' g' b'>8[ c''8] \stemUp b8[ a b c'] \stemDown d''16[ e'' f'' g''] \break
  \stemDown \once \override Beam.positions = #'(-1 . -5) c'''8[ a'' f'' d''] \stemUp e'16[ g' b' d''] \stemDown b'4 |
  \stemUp c'16[ e' g' c'' e'' g''] \stemDown a''32[ g'' f'' e''] \stemUp f'8[ a' c'' a'] \break
  \stemDown e''8[ d''16 c''] \stemUp g'16[ a' b'8] \stemDown d''8.[ c''16] \stemUp f'16[ e'8.] |
  \stemUp d'64[ e' f' g'] \stemUp a'64[ b' c'' d''] \stemDown e''32[ d'' c'' b'] \stemUp g'8[ a'] \stemDown c''4 b'4 \break
  \clef bass
  \stemUp c8[ d] \stemDown f8[ e d c] \stemDown \once \override Beam.positions = #'(1 . -1) e'8[ g] |
  \stemUp g,16[ a, b, c] \stemDown e'16[ d' c' b] \stemUp a,8.[ b,16] \stemDown f16[ e8.] \break
  \stemUp \once \override Beam.positions = #'(2 . 6) g,8[ b, d f] \stemDown d'32[ c' b a g f e d] \stemUp c4 |
  \stemDown <c e g>8[ f8] \stemDown e'8[ f' g' f'] \stemUp c4 \break
  \stemDown \once \override Beam.positions = #'(-1 . -5) c'8[ a f d] \stemUp c16[ e g b] \stemDown d'8.[ b16] |
  \stemUp c,16[ e, g, c e g] \stemDown a32[ g f e] \stemUp f,8[ a, c a,] \break
  \stemUp c8[ b,16 a,] \stemDown f16[ e d8] \stemUp e8.[ d16] \stemDown a16[ g8.] |
  \stemDown f64[ g a b] \stemDown c'64[ d' e' f'] \stemUp e32[ d c b,] \stemDown f8[ e] \stemUp c2 \bar "|." }
