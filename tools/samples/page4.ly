\version "2.24.0"
\header { title = "Two Voices" composer = "Quillora sample" tagline = ##f }
\paper { #(set-paper-size "letter") }
\new Staff \relative c'' {
  \clef treble \key c \major \time 2/4
  << { e8 d c d | e e e4 | d8 d d4 | e8 g g4 |
       e8 d c d | e e e e | d d e d | c2 \bar "|." } \\
     { c4 a | c c | b b | c e |
       c a | c c | b b | g2 } >>
}
