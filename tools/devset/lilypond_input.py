"""Completing musicxml2ly's LilyPond input for the development set.

musicxml2ly gives the music; we add the paper and staff size of the page style, allow breaks only
where the MusicXML plans them, draw multi-measure rests as such, mark the grobs whose boxes we need
with output-attributes (they land as class and data-* attributes on the grob's SVG group), and log
every note, rest, clef, key and time that LilyPond engraves to a file for the engraving check.
"""

import re

MM_PER_INCH = 25.4
TEX_POINTS_PER_INCH = 72.27

# Grobs whose SVG groups we mark. Their kinds are decided on the Python side from these data.
BOXED_GROBS = (
    "NoteHead", "Rest", "MultiMeasureRest", "Accidental", "AccidentalCautionary", "Flag", "Dots",
    "Clef", "KeySignature", "KeyCancellation", "TimeSignature", "DynamicText", "SustainPedal",
    "Script", "TrillSpanner", "Tie", "Slur", "Hairpin", "RehearsalMark", "TextMark", "SegnoMark",
    "CodaMark", "PercentRepeat", "OttavaBracket", "LyricText", "TextScript", "InstrumentName",
    "MetronomeMark", "BarNumber", "StaffSymbol", "BarLine",
)

SCHEME = r"""
#(define devset-staves '())

#(define (devset-staff-index ctx)
   (let ((staff (and ctx (ly:context-find ctx 'Staff))))
     (if staff
         (let loop ((rest devset-staves) (i (1- (length devset-staves))))
           (cond ((null? rest) -1)
                 ((eq? (car rest) staff) i)
                 (else (loop (cdr rest) (1- i)))))
         -1)))

#(define (devset-text grob)
   (let ((text (ly:grob-property grob 'text #f)))
     (if text (format #f "~a" text) "")))

#(define (devset-attributes name staff bar)
   (lambda (grob)
     (let ((cause (event-cause grob)))
       `((class . ,name)
         (data-staff . ,staff)
         (data-bar . ,bar)
         (data-log . ,(ly:grob-property grob 'duration-log ""))
         (data-alteration . ,(format #f "~a" (ly:grob-property grob 'alteration "")))
         (data-alterations . ,(format #f "~a" (map cdr (ly:grob-property grob 'alteration-alist '()))))
         (data-glyph . ,(format #f "~a" (ly:grob-property grob 'glyph-name "")))
         (data-style . ,(format #f "~a" (ly:grob-property grob 'style "")))
         (data-fraction . ,(format #f "~a" (ly:grob-property grob 'fraction "")))
         (data-script . ,(format #f "~a" (ly:grob-property grob 'script-stencil "")))
         (data-measures . ,(format #f "~a" (ly:grob-property grob 'measure-count "")))
         (data-direction . ,(if (ly:stream-event? cause)
                                (format #f "~a" (ly:event-property cause 'span-direction ""))
                                ""))
         (data-text . ,(devset-text grob))))))

#(define (devset-box-engraver context)
   (make-engraver
    (acknowledgers
     ((grob-interface engraver grob source-engraver)
      (let ((name (symbol->string (grob::name grob))))
        (if (member name '(@GROBS@))
            (ly:grob-set-property!
             grob 'output-attributes
             (devset-attributes
              name
              (devset-staff-index (ly:translator-context source-engraver))
              (ly:context-property context 'internalBarNumber 0)))))))))

#(define devset-log-port #f)

#(define (devset-log . values)
   (if (not devset-log-port)
       (set! devset-log-port (open-file "@LOG@" "w")))
   (display (string-join (map (lambda (v) (format #f "~a" v)) values) "\t") devset-log-port)
   (newline devset-log-port)
   (force-output devset-log-port))

#(define (devset-when context)
   (let* ((now (ly:context-current-moment context))
          (pos (ly:context-property context 'measurePosition (ly:make-moment 0)))
          (main (ly:moment-main now)))
     (list (ly:context-property context 'internalBarNumber 0)
           main
           (ly:moment-main pos)
           (if (zero? (ly:moment-grace now)) 0 1))))

#(define (devset-pitch p)
   (list (ly:pitch-notename p) (ly:pitch-alteration p) (ly:pitch-octave p)))

#(define (devset-staff-engraver context)
   (let ((last-clef #f) (last-key #f) (last-time #f))
     (make-engraver
      ((initialize engraver)
       (set! devset-staves (cons context devset-staves)))
      ((process-music engraver)
       (let ((staff (devset-staff-index context))
             (clef (list (ly:context-property context 'clefGlyph "")
                         (ly:context-property context 'clefPosition 0)
                         (ly:context-property context 'clefTransposition 0)))
             (key (map cdr (ly:context-property context 'keyAlterations '())))
             (time (ly:context-property context 'timeSignatureFraction '(4 . 4))))
         (if (not (equal? clef last-clef))
             (begin (set! last-clef clef)
                    (apply devset-log (append (list "clef" staff) (devset-when context) clef))))
         (if (not (equal? key last-key))
             (begin (set! last-key key)
                    (apply devset-log (append (list "key" staff) (devset-when context) key))))
         (if (not (equal? time last-time))
             (begin (set! last-time time)
                    (apply devset-log (append (list "time" staff) (devset-when context)
                                              (list (car time) (cdr time)))))))))))

#(define (devset-voice-engraver context)
   (make-engraver
    (listeners
     ((note-event engraver event)
      (let ((p (ly:event-property event 'pitch #f)))
        (if (ly:pitch? p)
            (apply devset-log
                   (append (list "note" (devset-staff-index context)) (devset-when context)
                           (list (ly:moment-main (ly:duration-length (ly:event-property event 'duration))))
                           (devset-pitch p))))))
     ((rest-event engraver event)
      (apply devset-log
             (append (list "rest" (devset-staff-index context)) (devset-when context)
                     (list (ly:moment-main (ly:duration-length (ly:event-property event 'duration)))))))
     ((multi-measure-rest-event engraver event)
      (apply devset-log
             (append (list "mmrest" (devset-staff-index context)) (devset-when context)
                     (list (ly:moment-main (ly:duration-length (ly:event-property event 'duration))))))))))
"""


def staff_size_points(staff_space_px, dpi=300):
    """LilyPond's staff size (the height of the five lines in TeX points) for a line spacing."""
    return 4 * staff_space_px / dpi * TEX_POINTS_PER_INCH


def preamble(style, log_path):
    """LilyPond source that goes before musicxml2ly's music: style, breaks, marks and the log."""
    top, bottom, left, right = style.margins_mm
    grobs = " ".join(f'"{name}"' for name in BOXED_GROBS)
    scheme = SCHEME.replace("@GROBS@", grobs).replace("@LOG@", _scheme_string(log_path))
    return f"""
#(set-global-staff-size {staff_size_points(style.staff_space_px):.4f})
\\paper {{
  #(set-paper-size "{style.paper}")
  top-margin = {top:.2f}\\mm
  bottom-margin = {bottom:.2f}\\mm
  left-margin = {left:.2f}\\mm
  right-margin = {right:.2f}\\mm
  ragged-bottom = ##t
  ragged-last-bottom = ##t
  print-page-number = ##f
  tagline = ##f
}}
{scheme}
\\layout {{
  \\context {{ \\Score
    \\consists #devset-box-engraver
    \\override NonMusicalPaperColumn.line-break-permission = ##f
    \\override NonMusicalPaperColumn.page-break-permission = ##f
    skipBars = ##t
  }}
  \\context {{ \\Staff \\consists #devset-staff-engraver }}
  \\context {{ \\Voice \\consists #devset-voice-engraver }}
}}
"""


def _scheme_string(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


_VERSION = re.compile(r'^\\version\s+"[^"]*"\s*$', re.MULTILINE)


def complete_input(converted, style, log_path):
    """musicxml2ly's output with our preamble after its version line, and its page breaks kept.

    musicxml2ly writes `\\break` for a planned system break and `\\pageBreak` for a planned page
    break; with every other break forbidden they are the only ones. musicxml2ly already writes a
    multiple-rest as one rest of n bars (`R2*3`), which skipBars draws as a multi-measure rest;
    merging every run of whole-bar rests (compressMMRests) would also merge the separate
    whole-measure rests that the score shows bar by bar, so we leave runs as written.
    """
    match = _VERSION.search(converted)
    head, tail = (converted[:match.end()], converted[match.end():]) if match else ("", converted)
    return head + "\n" + preamble(style, log_path) + tail
