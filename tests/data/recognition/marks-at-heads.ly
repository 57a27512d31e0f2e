\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 18) (padding . 4)) }
\layout { indent = 0 ragged-right = ##f }
% Marks at note heads on one stave, two systems in treble and two in bass: staccato, accent, strong accent
% (marcato), tenuto and fermata, each above and below a chord with its stem up and with its stem down; in the
% treble an up-bow and a down-bow, and mordents with a crossing stroke (mordent) and without (prall), above
% the stave; and chords without marks. Every mark's side and every stem direction is set.
\new Staff { \autoBeamOff \clef treble \time 4/4
  \set Staff.explicitClefVisibility = #end-of-line-invisible
  \stemUp g'4^. \stemUp g'4_. \stemDown d''4^. \stemDown d''4_. |
  \stemUp g'4^> \stemUp g'4_> \stemDown d''4^> \stemDown d''4_> |
  \stemUp g'4^^ \stemUp g'4_^ \stemDown d''4^^ \stemDown d''4_^ |
  \stemUp g'4^- \stemUp g'4_- \stemDown d''4^- \stemDown d''4_- \break
  \stemUp g'4^\fermata \stemUp g'4_\fermata \stemDown d''4^\fermata \stemDown d''4_\fermata |
  \stemUp g'4^\upbow \stemUp g'4^\downbow \stemDown d''4^\upbow \stemDown d''4^\downbow |
  \stemUp g'4^\mordent \stemUp g'4^\prall \stemDown d''4^\mordent \stemDown d''4^\prall |
  \stemUp e'2 \stemDown c''2 \break
  \clef bass
  \stemUp b,4^. \stemUp b,4_. \stemDown f4^. \stemDown f4_. |
  \stemUp b,4^> \stemUp b,4_> \stemDown f4^> \stemDown f4_> |
  \stemUp b,4^^ \stemUp b,4_^ \stemDown f4^^ \stemDown f4_^ |
  \stemUp b,4^- \stemUp b,4_- \stemDown f4^- \stemDown f4_- \break
  \stemUp b,4^\fermata \stemUp b,4_\fermata \stemDown f4^\fermata \stemDown f4_\fermata |
  \stemUp a,4^. \stemDown e4_> \stemUp c4_- \stemDown g4^^ |
  \stemUp g,2 \stemDown e2 \bar "|." }
