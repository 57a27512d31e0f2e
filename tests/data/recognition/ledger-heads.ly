\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 20) (padding . 4)) }
\layout { indent = 0 ragged-right = ##f }
% Note heads on ledger lines, one system in treble and one in bass: single notes on one to four ledger lines
% above and below (the first ledger position in both clefs among them), chords on ledger lines, a second on a
% ledger line above and below the stave, and notes beyond a ledger line whose stems run through it. Every
% stem direction is set.
\new Staff { \autoBeamOff \clef treble \time 4/4
  \set Staff.explicitClefVisibility = #end-of-line-invisible
  \stemDown a''4 c'''4 e'''4 g'''4 |
  \stemUp c'4 a4 f4 d4 |
  \stemDown <a'' c''' e'''>4 \stemUp <f a c'>4 \stemDown <c''' d'''>4 \stemUp <a b>4 |
  \stemDown b''4 d'''4 \stemUp b4 g4 \break
  \clef bass
  \stemDown c'4 e'4 g'4 b'4 |
  \stemUp e,4 c,4 a,,4 f,,4 |
  \stemDown <c' e' g'>4 \stemUp <a,, c, e,>4 \stemDown <e' f'>4 \stemUp <c, d,>4 |
  \stemDown d'2 \stemUp d,2 \bar "|." }
