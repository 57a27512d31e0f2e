\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 16) (padding . 3)) }
\layout { indent = 0 ragged-right = ##f }
% Unbeamed notes on one stave, two systems in treble and two in bass: quarters, halves, dotted and
% double-dotted notes, flagged eighths, sixteenths and thirty-seconds with stems up and down, chords of two
% to four heads with seconds, one to three ledger lines above and below, and every accidental. Every stem
% direction is set, so the expected file can say it.
\new Staff { \autoBeamOff \clef treble \time 4/4
  \set Staff.explicitClefVisibility = #end-of-line-invisible
  \stemUp g'4 \stemDown d''2. |
  \stemUp f'4.. a'16 \stemDown c''8 e''8 \stemUp f'16 \stemDown b'32 \stemUp g'32 \stemDown c''8 |
  \stemUp <e' g'>4 \stemDown <c'' e'' g''>4 \stemUp <f' g'>4 \stemDown <d'' e'' g'' b''>4 |
  \stemDown a''4 c'''4 e'''2 \break
  \stemUp c'4 a4 f2 |
  \stemUp fis'4 \stemDown bes'4 b'4 cisis''4 |
  \stemDown deses''4 \stemUp <fis' gis'>4 \stemDown ees''2 |
  \stemDown <b' d''>2 \stemUp <g' c''>2 \break
  \clef bass
  \stemUp c4 \stemDown a2. |
  \stemDown e8 \stemUp b,8 \stemDown f16 d16 \stemUp a,32 c32 g,4.. \stemDown e8 |
  \stemUp <g, b,>4 \stemDown <c e g>4 \stemUp <a, b,>4 \stemDown <d f a c'>4 |
  \stemDown c'4 e'4 g'2 \break
  \stemUp e,4 c,4 a,,2 |
  \stemDown fis4 \stemUp bes,4 b,4 \stemDown gisis4 |
  \stemDown aeses4 \stemUp <cis dis>4 \stemDown e2 |
  \stemUp <g, d>2 <c e>2 \bar "|." }
