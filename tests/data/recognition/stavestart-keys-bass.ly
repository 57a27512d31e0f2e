\version "2.24.0"
#(set-global-staff-size 16)
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 score-system-spacing = #'((basic-distance . 13) (minimum-distance . 10) (padding . 1)) }
\layout { indent = 0 ragged-right = ##f \context { \Staff \omit TimeSignature } }
% Every key from seven flats to seven sharps in the bass clef, one score per line, no time signature.
\score { \new Staff { \clef bass \key ces \major b,4 c d e | f e d c \bar "|" } }  % 7f
\score { \new Staff { \clef bass \key ges \major b,4 c d e | f e d c \bar "|" } }  % 6f
\score { \new Staff { \clef bass \key des \major b,4 c d e | f e d c \bar "|" } }  % 5f
\score { \new Staff { \clef bass \key aes \major b,4 c d e | f e d c \bar "|" } }  % 4f
\score { \new Staff { \clef bass \key ees \major b,4 c d e | f e d c \bar "|" } }  % 3f
\score { \new Staff { \clef bass \key bes \major b,4 c d e | f e d c \bar "|" } }  % 2f
\score { \new Staff { \clef bass \key f \major b,4 c d e | f e d c \bar "|" } }  % 1f
\score { \new Staff { \clef bass \key c \major b,4 c d e | f e d c \bar "|" } }  % 00
\score { \new Staff { \clef bass \key g \major b,4 c d e | f e d c \bar "|" } }  % 1s
\score { \new Staff { \clef bass \key d \major b,4 c d e | f e d c \bar "|" } }  % 2s
\score { \new Staff { \clef bass \key a \major b,4 c d e | f e d c \bar "|" } }  % 3s
\score { \new Staff { \clef bass \key e \major b,4 c d e | f e d c \bar "|" } }  % 4s
\score { \new Staff { \clef bass \key b \major b,4 c d e | f e d c \bar "|" } }  % 5s
\score { \new Staff { \clef bass \key fis \major b,4 c d e | f e d c \bar "|" } }  % 6s
\score { \new Staff { \clef bass \key cis \major b,4 c d e | f e d c \bar "|" } }  % 7s
