\version "2.24.0"
\header { title = "March in D" composer = "Quillora sample" tagline = ##f }
\paper { #(set-paper-size "letter") }
\relative c'' {
  \clef treble \key d \major \time 2/4 \tempo "Allegro"
  \repeat volta 2 { d8. e16 fis8 d | a'4 a | g8 fis e d | cis4 a |
                    b8 cis d e | fis4 d | e8 d cis b | a2 | }
  a'8\f g fis e | d4 fis | g8 fis e d | e4 a, |
  d8 e fis g | a4 fis | e8 a, cis e | d2 \bar "|."
}
