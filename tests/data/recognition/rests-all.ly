\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 system-system-spacing = #'((basic-distance . 20) (padding . 4)) }
\layout { indent = 0 ragged-right = ##f }
% Rests on one stave, three systems in treble and three in bass: whole, half, quarter, eighth, sixteenth and
% thirty-second rests in their usual places, dotted rests, a quarter note with a dot followed by an eighth
% rest, a half rest under a fermata, rests in two voices, and whole and half rests that a second voice moves
% above or below the stave. Every stem direction is set.
\new Staff { \autoBeamOff \clef treble \time 4/4
  \set Staff.explicitClefVisibility = #end-of-line-invisible
  r1 | r2 r2 | r4 r8 r16 r32 r32 r2 | r2. r8. r16 \break
  \stemUp g'4. r8 r2\fermata |
  << { \stemUp c''4 r4 \stemUp d''2 } \\ { r2 \stemDown e'4 r4 } >> |
  << { r1 } \\ { <e' g' b' d''>1 } >> |
  << { <e' g' b' d''>1 } \\ { \once \override Rest.staff-position = #-8 r1 } >> \break
  << { r2 <d'' f''>2 } \\ { <e' g'>2 r2 } >> |
  r4. \stemUp a'8 r4. r8 |
  \stemDown c''8 r8 r4 \stemUp f'16 r16 r8 r4 |
  \stemUp e'4 r4 \stemDown b'2 \break
  \clef bass
  r1 | r2 r2 | r4 r8 r16 r32 r32 r2 | r2. r8. r16 \break
  \stemUp b,4. r8 r2\fermata |
  << { \stemUp e4 r4 \stemUp f2 } \\ { \once \override Rest.staff-position = #-4 r2 \stemDown g,4 r4 } >> |
  << { r1 } \\ { <g, b, d f>1 } >> |
  << { <g, b, d f>1 } \\ { \once \override Rest.staff-position = #-8 r1 } >> \break
  << { r2 <f a>2 } \\ { <g, b,>2 r2 } >> |
  r4. \stemUp c8 r4. r8 |
  \stemDown e8 r8 r4 \stemUp a,16 r16 r8 r4 |
  \stemUp g,4 r4 \stemDown d2 \bar "|." }
