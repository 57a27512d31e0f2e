\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 20) (padding . 6)) }
\layout { indent = 0 ragged-right = ##f }
% Slurs and ties on one treble stave, three systems: slurs above and below, inside and outside the stave,
% over two, three, four, six and eight notes and across barlines; ties between single notes and between
% chords, inside a measure, across a barline and across the line break; ties between the heads of a chord
% a second apart; a slur and a tie on the same two notes. Every stem and slur direction is set.
\new Staff { \autoBeamOff \clef treble \time 4/4
  \stemUp e'4_( f' g' a') | \stemDown c''4^( d'') \stemDown d''4^( c'') |
  \stemUp e'8^( f' g' a' b' c'' d'' e'') \break
  \stemUp f'2 \stemDown c''2^( | \stemDown b'4 a'4) \stemUp g'2~ | \stemUp g'2 \stemUp <e' g'>2~ | \stemUp <e' g'>2 \stemUp <f' g'>2~ |
  \stemUp <f' g'>2 \stemDown c''2~ \break
  \stemDown c''2 \stemUp g'4~ \stemUp g'4 | \stemUp e'2_~^( \stemUp e'2) |
  \stemDown c''4^( b' a' g' | \stemUp a'2 \stemDown b'2) \bar "|." }
