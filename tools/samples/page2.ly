\version "2.24.0"
\header { title = "Little Waltz" composer = "Quillora sample" tagline = ##f }
\paper { #(set-paper-size "letter") }
\new PianoStaff <<
  \new Staff \relative c'' { \clef treble \key f \major \time 3/4
    a4 c f | e2 d4 | c4 bes a | g2. |
    bes4 d g | f2 e4 | d c bes | a2. |
    a4 c f | e2 d4 | c4 bes a | g4 a bes | a2 g4 | f2. \bar "|." }
  \new Staff \relative c { \clef bass \key f \major \time 3/4
    f4 <a c> <a c> | c, <g' bes> <g bes> | f <a c> <a c> | c, <e bes'> <e bes'> |
    g <bes d> <bes d> | c, <bes' c> <bes c> | f <a c> <a c> | f2. |
    f4 <a c> <a c> | c, <g' bes> <g bes> | f <a c> <a c> | e <g bes> <g bes> | c,2. | f2. }
>>
