\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 20) (padding . 4)) }
\layout { indent = 0 ragged-right = ##f }
% Whole notes on one stave, three systems in treble and three in bass: on lines and in spaces, on one to
% three ledger lines above and below the stave and beside them, chords with a second, a whole note with a
% sharp and one with a flat, a dotted whole note right after a 6/4 signature, a whole note followed by
% stemmed notes on its ledger line, and a 9/8 signature right before whole-note measures.
\new Staff { \autoBeamOff \clef treble \time 4/4
  \set Staff.explicitClefVisibility = #end-of-line-invisible
  \override Staff.TimeSignature.break-visibility = #end-of-line-invisible
  e'1 | f'1 | b'1 | c''1 \break
  a''1 | c'''1 | e'''1 | b''1 \break
  c'1 | a1 | f1 | <f' g'>1 \break
  fis'1 | <b' c'' e''>1 | bes'1 | <a' c''>1 \break
  \time 6/4 g'1. | c'1 \stemUp c'4 c'4 | a''1 \stemDown a''4 a''4 \break
  \clef bass \time 9/8
  c1 r8 | e,1 r8 | c,1 r8 \break
  \time 4/4
  g1 | b1 | d'1 | <d e>1 \break
  f'1 | a,1 | <g b d'>1 | ees1 \bar "|." }
