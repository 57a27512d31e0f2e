\version "2.24.0"
#(set-global-staff-size 16)
\header { tagline = ##f }
\paper { #(set-paper-size "letter") page-count = 1 score-system-spacing = #'((basic-distance . 13) (minimum-distance . 10) (padding . 1)) }
\layout { indent = 0 ragged-right = ##f \context { \Staff \omit TimeSignature } }
% Every key from seven flats to seven sharps in the treble clef, one score per line, no time signature.
\score { \new Staff { \clef treble \key ces \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 7f
\score { \new Staff { \clef treble \key ges \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 6f
\score { \new Staff { \clef treble \key des \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 5f
\score { \new Staff { \clef treble \key aes \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 4f
\score { \new Staff { \clef treble \key ees \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 3f
\score { \new Staff { \clef treble \key bes \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 2f
\score { \new Staff { \clef treble \key f \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 1f
\score { \new Staff { \clef treble \key c \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 00
\score { \new Staff { \clef treble \key g \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 1s
\score { \new Staff { \clef treble \key d \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 2s
\score { \new Staff { \clef treble \key a \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 3s
\score { \new Staff { \clef treble \key e \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 4s
\score { \new Staff { \clef treble \key b \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 5s
\score { \new Staff { \clef treble \key fis \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 6s
\score { \new Staff { \clef treble \key cis \major g'4 a' b' c'' | d'' c'' b' a' \bar "|" } }  % 7s
