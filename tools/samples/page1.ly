\version "2.24.0"
\header { title = "Morning Walk" composer = "Quillora sample" tagline = ##f }
\paper { #(set-paper-size "letter") }
\relative c' {
  \clef treble \key g \major \time 4/4
  g4 a b c | d2 b | c4 e d c | b1 |
  a4 b c d | e2 c | b4 a g fis | g1 |
  d'4 c b a | g2 a | b4 c d e | d1 |
  e4 d c b | a2 fis | g4 a b a | g1 \bar "|."
}
