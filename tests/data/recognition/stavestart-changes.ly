\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 score-system-spacing = #'((basic-distance . 14) (minimum-distance . 11) (padding . 1)) }
\layout { indent = 0 ragged-right = ##f }
% Changes at barlines, one score per line, then a piano system and a system of three staves.
\score { \new Staff { \clef treble \key a \major \numericTimeSignature \time 4/4
  a'4 b' cis'' d'' | e''1 | \key c \major c''4 b' a' g' | f'1 \bar "|" } }        % naturals cancel 3 sharps
\score { \new Staff { \clef treble \key a \major \numericTimeSignature \time 4/4
  a'4 b' cis'' d'' | e''1 | \key bes \major bes'4 c'' d'' ees'' | f''1 \bar "|" } } % 3 sharps to 2 flats
\score { \new Staff { \clef treble \key d \major \numericTimeSignature \time 4/4
  d'4 e' fis' g' | a'1 | \key e \major gis'4 a' b' cis'' | dis''1 \bar "|" } }    % 2 sharps to 4 sharps
\score { \new Staff { \clef treble \numericTimeSignature \time 4/4
  g'4 a' b' c'' | d''1 | \time 3/4 c''4 b' a' | g'2. \bar "|" } }                  % 4/4 to 3/4
\score { \new Staff { \clef treble \numericTimeSignature \time 4/4
  g'4 a' b' c'' | d''1 \clef bass | c4 d e f | g1 \bar "|" } }                      % clef change before a barline
\score { \new Staff { \clef treble \time 3/4
  g'4 a' b' | c''2. | b'4 a' g' | a'2. \bar "|." } }                                % final barline at the right end
\score { \new PianoStaff <<
  \new Staff { \clef treble \key bes \major \time 3/4 f'4 g' a' | bes'2. | c''4 d'' ees'' | f''2. \bar "|" }
  \new Staff { \clef bass \key bes \major \time 3/4 bes,2. | d2. | f2. | bes,2. \bar "|" } >> }
\score { \new StaffGroup <<
  \new Staff { \clef treble \key g \major \time 6/8 g'4. a' | b'4. c'' | d''4. b' | g'2. \bar "|" }
  \new Staff { \clef alto \key g \major \time 6/8 d'4. e' | fis'4. g' | a'4. fis' | d'2. \bar "|" }
  \new Staff { \clef bass \key g \major \time 6/8 g,4. d | g4. e | fis4. d | g,2. \bar "|" } >> }
