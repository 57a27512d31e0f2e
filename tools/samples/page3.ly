\version "2.24.0"
\header { title = "Evening Song" composer = "Quillora sample" tagline = ##f }
\paper { #(set-paper-size "letter") }
\relative c' {
  \clef treble \key d \minor \time 6/8
  d8 e f a4 g8 | f4. e | d8 f a d4 c8 | a2. |
  bes8 a g f4 e8 | d4. a' | g8 f e d4 cis8 | d2. |
  a'8 bes c d4 c8 | bes4. a | g8 a bes a4 g8 | f2. |
  e8 f g a4 g8 | f4 e8 d4 e8 | f4 e8 d4 cis8 | d2. \bar "|."
}
