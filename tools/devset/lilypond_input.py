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
    "MetronomeMark", "BarNumber", "StaffSymbol", "BarLine", "TupletNumber", "MultiMeasureRestNumber",
    "VoltaBracket",
)

# Grobs drawn as text; their data-extent gives the box the SVG's <text> does not.
TEXT_GROBS = ("LyricText", "TextScript", "InstrumentName", "MetronomeMark", "BarNumber", "RehearsalMark",
              "TextMark", "TupletNumber")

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

#(define (devset-safe value)
   ;; LilyPond writes attribute values as they are: keep letters, digits and a few signs only.
   (string-map (lambda (c) (if (or (char-alphabetic? c) (char-numeric? c) (memv c '(#\- #\/ #\. #\space))) c #\space))
               (format #f "~a" value)))

#(define (devset-text grob)
   (let ((text (ly:grob-property grob 'text #f)))
     (if text (format #f "~a" text) "")))

#(define (devset-extent grob)
   ;; The extent of a text grob's drawing around its text's origin, "x0 x1 y0 y1" in staff
   ;; spaces (y up): the SVG writes its text without outlines, at that origin. A grob that aligns
   ;; its text inside its own drawing (a tuplet number is centred on its reference point) has its
   ;; drawing's extent around the reference point, not the origin, so the text's own markup is
   ;; measured where there is one.
   (let* ((stencil (ly:grob-property grob 'stencil #f))
          (text (ly:grob-property grob 'text #f))
          (drawn (if (and (ly:stencil? stencil) (markup? text))
                     (grob-interpret-markup grob text)
                     stencil)))
     (if (and (ly:stencil? drawn) (member (symbol->string (grob::name grob)) '(@TEXT_GROBS@)))
         (let ((x (ly:stencil-extent drawn X)) (y (ly:stencil-extent drawn Y)))
           (string-join (map (lambda (v) (number->string (exact->inexact v)))
                             (list (car x) (cdr x) (car y) (cdr y))) " "))
         "")))

#(define (devset-attributes name staff bar)
   (lambda (grob)
     (let ((cause (event-cause grob)))
       `((class . ,name)
         (data-staff . ,staff)
         (data-bar . ,bar)
         (data-log . ,(devset-safe (ly:grob-property grob 'duration-log "")))
         (data-alteration . ,(devset-safe (ly:grob-property grob 'alteration "")))
         (data-alterations . ,(devset-safe (map cdr (ly:grob-property grob 'alteration-alist '()))))
         (data-glyph . ,(devset-safe (ly:grob-property grob 'glyph-name "")))
         (data-style . ,(devset-safe (ly:grob-property grob 'style "")))
         (data-fraction . ,(devset-safe (ly:grob-property grob 'fraction "")))
         (data-script . ,(devset-safe (ly:grob-property grob 'script-stencil "")))
         (data-measures . ,(devset-safe (ly:grob-property grob 'measure-count "")))
         (data-direction . ,(devset-safe (if (ly:stream-event? cause)
                                             (ly:event-property cause 'span-direction "")
                                             "")))
         (data-text . ,(devset-safe (devset-text grob)))
         (data-extent . ,(devset-safe (devset-extent grob)))))))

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
    text_grobs = " ".join(f'"{name}"' for name in TEXT_GROBS)
    scheme = (SCHEME.replace("@GROBS@", grobs).replace("@TEXT_GROBS@", text_grobs)
              .replace("@LOG@", _scheme_string(log_path)))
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
  % The SVG backend would otherwise set text in generic fonts whose sizes differ from the PNG's,
  % and the two runs would lay the page out differently.
  #(define fonts (set-global-fonts #:roman "LilyPond Serif" #:sans "LilyPond Sans Serif"
                                   #:typewriter "LilyPond Monospace" #:factor (/ staff-height pt 20)))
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
# What musicxml2ly takes from the MusicXML's <defaults>: the staff size and the page. Ours come from
# the page style; a second staff size would also bring back LilyPond's generic text fonts.
_CONVERTED_PAGE = re.compile(r"^\s*(#\(set-global-staff-size\s[^)]*\)|(paper-width|paper-height|top-margin|"
                             r"bottom-margin|left-margin|right-margin)\s*=.*)$\n?", re.MULTILINE)


# Between a break and the next note: bar checks, comments and zero-length commands.
_BEFORE_NOTE = re.compile(r'(\s+|\||%[^\n]*|\\barNumberCheck\s*#\d+|\\clef\s*"[^"]*"|\\key\s+\w+\s*\\\w+'
                          r'|\\time\s*\d+/\d+|\\(numeric|default)TimeSignature|\\bar\s*"[^"]*"|\\stem\w+)*')
_GRACE = re.compile(r"\\(acciaccatura|appoggiatura|grace|slashedGrace)\b")
_BREAK = re.compile(r"\\(break|pageBreak)\b")


def drop_breaks_before_grace(text):
    """Remove a voice's break that a grace note follows.

    The break would fall on the grace note's own moment, just before the bar's first beat where
    the other voices break, and LilyPond would draw a system holding only the grace note. Every
    voice carries the planned breaks, so the others still make this one.
    """
    def keep(match):
        after = _BEFORE_NOTE.match(text, match.end())
        return "" if _GRACE.match(text, after.end()) else match.group(0)

    return _BREAK.sub(keep, text)


def complete_input(converted, style, log_path):
    """musicxml2ly's output with our preamble after its version line, and its page breaks kept.

    musicxml2ly writes `\\break` for a planned system break and `\\pageBreak` for a planned page
    break; with every other break forbidden they are the only ones. The staff size and page that
    musicxml2ly takes from the MusicXML's <defaults> give way to the page style's. musicxml2ly writes a
    multiple-rest as one rest of n bars (`R2*3`), which skipBars draws as a multi-measure rest;
    merging every run of whole-bar rests (compressMMRests) would also merge the separate
    whole-measure rests that the score shows bar by bar, so we leave runs as written.
    """
    converted = drop_breaks_before_grace(_CONVERTED_PAGE.sub("", converted))
    match = _VERSION.search(converted)
    head, tail = (converted[:match.end()], converted[match.end():]) if match else ("", converted)
    return head + "\n" + preamble(style, log_path) + tail
