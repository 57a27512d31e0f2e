#!/usr/bin/python3
"""Renders the palettes' button pictures and tool cursors into resources/palette/.

Usage: make_palette_gfx.py VELMOR11_TTF OUTPUT_DIR

VELMOR11_TTF is the music font the build makes (build/share/quillora/fonts/Velmor11.ttf); every glyph of it
sits at U+F000 + its character code. Texts use DejaVu from /usr/share/fonts/truetype/dejavu.

Writes two atlases with their index files:
  buttons.png / buttons.idx   the normal picture of every button id (the program derives hot, disabled and
                              pressed), the fly-out marker 334 and the mini console's pictures 652..672
  cursors.png / cursors.idx   one 32 x 32 cursor per cursor id: tool ids with their variants and the
                              program's own cursors
Index lines: "<id> <x> <y> <w> <h> <a> <b>"; for buttons a is the state (0 normal, 1 pressed, 2 disabled,
3 hot) of a picture whose normal form is at the rectangle, b is 0; for cursors a and b are the hot spot.
Pictures are black (and a few colours) on real alpha. Two runs give identical bytes.
"""

import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFont

S = 40  # staff space of the natural drawing scale, in pixels
INK = (0, 0, 0, 255)
DEJAVU = "/usr/share/fonts/truetype/dejavu/"

MUSIC = None


def font(name, size):
    return ImageFont.truetype(DEJAVU + name, size)


# ---- Masks: "L" images, 255 = ink, drawn at the natural scale and cropped to their ink

def crop(mask):
    box = mask.getbbox()
    return mask.crop(box) if box else Image.new("L", (1, 1), 0)


def glyph(code, scale=1.0):
    size = int(4 * S * scale)
    f = ImageFont.truetype(MUSIC, size)
    ch = chr(0xF000 + code)
    canvas = Image.new("L", (size * 3, size * 3), 0)
    ImageDraw.Draw(canvas).text((size, size), ch, font=f, fill=255)
    return crop(canvas)


def text(s, size=S, face="DejaVuSerif-BoldItalic.ttf"):
    f = font(face, int(size))
    canvas = Image.new("L", (int(size) * (len(s) + 2), int(size) * 3), 0)
    ImageDraw.Draw(canvas).text((size // 2, size // 2), s, font=f, fill=255)
    return crop(canvas)


def blank(w, h):
    return Image.new("L", (int(w), int(h)), 0)


def paste(dst, src, x, y):
    dst.paste(255, (int(x), int(y)), src)


def hcat(*masks, gap=S // 4):
    w = sum(m.width for m in masks) + gap * (len(masks) - 1)
    h = max(m.height for m in masks)
    out = blank(w, h)
    x = 0
    for m in masks:
        paste(out, m, x, (h - m.height) // 2)
        x += m.width + gap
    return out


def vcat(*masks, gap=S // 4):
    w = max(m.width for m in masks)
    h = sum(m.height for m in masks) + gap * (len(masks) - 1)
    out = blank(w, h)
    y = 0
    for m in masks:
        paste(out, m, (w - m.width) // 2, y)
        y += m.height + gap
    return out


# ---- Notes

HEADS = {"breve": 0x45, "whole": 0x44, "half": 0x4F, "black": 0x4D}


def note(value, down=False, beam=None, small=1.0):
    """value: 0 breve .. 8 1/128 (as the note tools 16400..16408); beam: None, 'left', 'middle', 'right'."""
    if value == 0:
        return glyph(HEADS["breve"], small)
    if value == 1:
        return glyph(HEADS["whole"], small)
    head = glyph(HEADS["half"] if value == 2 else HEADS["black"], small)
    flags = max(0, value - 3)
    stem_len = int(3.5 * S * small) + max(0, flags - 1) * int(0.5 * S * small)
    stem_w = max(3, int(0.14 * S * small))
    beam_w = int(1.6 * S * small) if beam else 0
    w = head.width + beam_w * 2 + int(1.2 * S * small)
    h = head.height + stem_len + 4
    out = blank(w, h)
    draw = ImageDraw.Draw(out)
    hx = beam_w
    if not down:
        hy = h - head.height
        paste(out, head, hx, hy)
        sx = hx + head.width - stem_w
        draw.rectangle([sx, 0, sx + stem_w - 1, hy + head.height // 2], fill=255)
        tip = 0
    else:
        hy = 0
        paste(out, head, hx, hy)
        sx = hx
        draw.rectangle([sx, hy + head.height // 2, sx + stem_w - 1, h - 1], fill=255)
        tip = h - 1
    if flags and beam is None:
        code = (0x46 if not down else 0x54) + flags - 1
        flag = glyph(code, small)
        if not down:
            paste(out, flag, sx, tip)
        else:
            paste(out, flag, sx, tip - flag.height)
    elif flags:
        thick = max(3, int(0.45 * S * small))
        for i in range(flags):
            off = i * int(0.75 * S * small)
            y0 = tip + off if not down else tip - off - thick
            x0 = sx - beam_w if beam in ("right", "middle") else sx
            x1 = sx + stem_w + beam_w if beam in ("left", "middle") else sx + stem_w
            draw.rectangle([x0, y0, x1, y0 + thick], fill=255)
    return crop(out)


def beamed_pair(kind):
    """Two beamed eighths; kind marks which end of the beam the tool makes."""
    a = note(4, beam="left")
    b = note(4, beam="right")
    pair = hcat(a, b, gap=-S // 2)
    return pair


def slur_arc(w, h, up=True, thick=4):
    out = blank(w, h * 2)
    ImageDraw.Draw(out).arc([0, 0, w - 1, h * 2 - 1], 180 if up else 0, 360 if up else 180, fill=255,
                            width=thick)
    return crop(out)


def staff(width, lines=5):
    out = blank(width, 4 * S + 4)
    draw = ImageDraw.Draw(out)
    for i in range(lines):
        draw.rectangle([0, i * S, width - 1, i * S + 2], fill=255)
    return out


def on_staff(mask, step, x=None, width=None):
    """The mask with its ink centre on a staff step (0 the bottom line, 8 the top line)."""
    width = width or mask.width + S
    st = staff(width)
    top = int(4 * S - step * S / 2 - mask.height / 2)
    pad = max(0, -top)
    out = blank(width, max(st.height, top + mask.height) + pad)
    paste(out, st, 0, pad)
    paste(out, mask, (width - mask.width) // 2 if x is None else x, top + pad)
    return out


SHARP_STEPS = [8, 5, 9, 6, 3, 7, 4]
FLAT_STEPS = [4, 7, 3, 6, 2, 5, 1]


def key_signature(count, sharp):
    acc = glyph(0x72 if sharp else 0x74)
    steps = (SHARP_STEPS if sharp else FLAT_STEPS)[:count]
    width = max(1, count) * int(acc.width * 0.9) + S
    st = staff(width)
    out = blank(width, st.height + 2 * S)
    paste(out, st, 0, S)
    for i, step in enumerate(steps):
        y = S + int(4 * S - step * S / 2 - acc.height / 2) + (S // 3 if not sharp else 0)
        paste(out, acc, S // 2 + i * int(acc.width * 0.9), y)
    return out


def barline(kind):
    h = 4 * S
    parts = []
    thin = S // 6
    thick = S // 2
    dots = glyph(0x42)

    def bar(w):
        m = blank(w, h)
        ImageDraw.Draw(m).rectangle([0, 0, w - 1, h - 1], fill=255)
        return m

    def colon():
        m = blank(dots.width, h)
        paste(m, dots, 0, int(1.5 * S - dots.height / 2))
        paste(m, dots, 0, int(2.5 * S - dots.height / 2))
        return m

    for p in kind:
        parts.append({"|": lambda: bar(thin), "#": lambda: bar(thick), ":": colon}[p]())
    return hcat(*parts, gap=S // 4)


def ending(start):
    out = blank(3 * S, 2 * S)
    draw = ImageDraw.Draw(out)
    draw.rectangle([0, 0, 3 * S, 4], fill=255)
    x = 0 if start else 3 * S - 5
    draw.rectangle([x, 0, x + 4, 2 * S], fill=255)
    if start:
        paste(out, text("1.", S, "DejaVuSerif-Bold.ttf"), S // 2, S // 2)
    return out


def hairpin(opening):
    out = blank(4 * S, S + 6)
    draw = ImageDraw.Draw(out)
    a, b = (0, 4 * S - 1) if opening else (4 * S - 1, 0)
    draw.line([a, S // 2 + 3, b, 2], fill=255, width=5)
    draw.line([a, S // 2 + 3, b, S + 3], fill=255, width=5)
    return out


def tuplet(label):
    digits = text(label, S, "DejaVuSerif-BoldItalic.ttf")
    out = blank(3 * S, digits.height + S)
    draw = ImageDraw.Draw(out)
    draw.line([2, S, 2, S // 3, 3 * S - 3, S // 3, 3 * S - 3, S], fill=255, width=4)
    inner = blank(digits.width + S // 2, digits.height + 4)
    out.paste(0, ((out.width - inner.width) // 2, 0), inner)
    paste(out, digits, (out.width - digits.width) // 2, 0)
    return vcat(out, hcat(note(4), note(4), note(4), gap=S // 3), gap=2)


def tremolo_strokes(n):
    out = blank(S * 2, n * S // 2 + S)
    draw = ImageDraw.Draw(out)
    for i in range(n):
        y = S // 2 + i * S // 2
        draw.polygon([(0, y + S // 4), (S * 2, y - S // 4 + 2), (S * 2, y + 2), (0, y + S // 2)], fill=255)
    return crop(out)


def two_note_tremolo(n):
    pair = hcat(note(2), note(2), gap=S)
    strokes = tremolo_strokes(n)
    paste(pair, strokes, (pair.width - strokes.width) // 2, int(pair.height * 0.35))
    return pair


def clef_8(clef_code, above):
    eight = text("8", S * 1.2, "DejaVuSerif-BoldItalic.ttf")
    c = glyph(clef_code)
    return vcat(eight, c, gap=2) if above else vcat(c, eight, gap=2)


def octave_line(label):
    t = text(label, S * 1.3)
    line = blank(3 * S, 6)
    draw = ImageDraw.Draw(line)
    for x in range(0, 3 * S, S // 2):
        draw.rectangle([x, 0, x + S // 4, 4], fill=255)
    hook = blank(6, S)
    ImageDraw.Draw(hook).rectangle([0, 0, 5, S - 1], fill=255)
    return hcat(t, line, hook, gap=4)


def pedal_line(peak):
    out = blank(5 * S, S + 6)
    draw = ImageDraw.Draw(out)
    if peak:
        draw.line([3, 0, 3, S, 2 * S, S, 2.5 * S, S // 3, 3 * S, S, 5 * S - 3, S, 5 * S - 3, 0], fill=255, width=5)
    else:
        draw.line([3, 0, 3, S, 5 * S - 3, S, 5 * S - 3, 0], fill=255, width=5)
    return out


def glissando():
    a = glyph(0x4D)
    out = blank(4 * S, 3 * S)
    paste(out, a, 0, 2 * S)
    paste(out, a, 4 * S - a.width, 0)
    ImageDraw.Draw(out).line([a.width, 2 * S + a.height // 2, 4 * S - a.width, a.height // 2], fill=255, width=5)
    return out


def metronome():
    return hcat(glyph(0x3E), text("=120", S * 1.6, "DejaVuSans-Bold.ttf"), gap=S // 3)


def cluster():
    head = glyph(0x4D)
    out = blank(head.width + S // 2, 4 * S)
    for i in range(3):
        paste(out, head, 0, 4 * S - head.height - i * (head.height - 4))
    ImageDraw.Draw(out).rectangle([head.width - 5, 0, head.width - 1, 4 * S - head.height // 2], fill=255)
    return crop(out)


def tie(n):
    heads = hcat(glyph(0x4D), glyph(0x4D), gap=S)
    out = blank(heads.width, heads.height + n * S // 2 + S // 2)
    paste(out, heads, 0, out.height - heads.height)
    for i in range(n):
        arc = slur_arc(heads.width - S // 2, S // 2, up=True, thick=4)
        paste(out, arc, S // 4, i * S // 2)
    return out


def with_dots(n):
    dot = glyph(0x42)
    return hcat(glyph(0x4D), *([dot] * n), gap=S // 5)


def parenthesis():
    return hcat(text("(", 2 * S, "DejaVuSerif.ttf"), glyph(0x4D), text(")", 2 * S, "DejaVuSerif.ttf"), gap=4)


def above(mark, gap=S // 3):
    return vcat(mark, glyph(0x4D), gap=gap)


def grace():
    n = note(4, small=0.7)
    out = n.copy()
    ImageDraw.Draw(out).line([0, out.height * 0.75, out.width - 1, out.height * 0.15], fill=255, width=4)
    return out


def multirest():
    return vcat(text("2", S * 1.5, "DejaVuSerif-Bold.ttf"), glyph(0x7B), gap=S // 3)


def soft_accent():
    out = blank(2 * S, S)
    draw = ImageDraw.Draw(out)
    draw.line([0, S // 2, S, 2, 2 * S - 1, S // 2, S, S - 2, 0, S // 2], fill=255, width=4)
    return above(out)


def legato():
    heads = hcat(glyph(0x4D), glyph(0x4D), gap=S)
    return vcat(slur_arc(heads.width, S // 2, True, 4), heads, gap=4)


def time_signature(num, den):
    return vcat(glyph(0x30 + num), glyph(0x30 + den), gap=2)


def two_lines(a, b, size=S):
    return vcat(text(a, size), text(b, size), gap=2)


def guitar_chord():
    out = blank(3 * S, 3 * S + S // 2)
    draw = ImageDraw.Draw(out)
    for i in range(4):
        draw.line([0, S // 2 + i * S * 0.9, 3 * S - 1, S // 2 + i * S * 0.9], fill=255, width=3)
    for i in range(4):
        draw.line([i * (3 * S - 3) / 3 + 1, S // 2, i * (3 * S - 3) / 3 + 1, 3 * S], fill=255, width=3)
    draw.ellipse([S - 8, S + 4, S + 8, S + 20], fill=255)
    return vcat(text("C7", S, "DejaVuSans-Bold.ttf"), out, gap=2)


def nudge_arrows():
    out = blank(3 * S, 3 * S)
    draw = ImageDraw.Draw(out)
    c = 3 * S // 2
    draw.rectangle([c - 3, 8, c + 3, 3 * S - 9], fill=255)
    draw.rectangle([8, c - 3, 3 * S - 9, c + 3], fill=255)
    a = S // 3
    draw.polygon([(c, 0), (c - a, a), (c + a, a)], fill=255)
    draw.polygon([(c, 3 * S - 1), (c - a, 3 * S - 1 - a), (c + a, 3 * S - 1 - a)], fill=255)
    draw.polygon([(0, c), (a, c - a), (a, c + a)], fill=255)
    draw.polygon([(3 * S - 1, c), (3 * S - 1 - a, c - a), (3 * S - 1 - a, c + a)], fill=255)
    return out


def tool_mask(tool):
    """The symbol of a palette tool at the natural scale, or None for a tool without a picture."""
    t = tool
    if 16400 <= t <= 16408:
        return note(t - 16400)
    simple = {
        16416: 0x72, 16417: 0x73, 16418: 0x74, 16419: 0x75, 16420: 0x76,
        16422: 0x62, 16423: 0x61, 16424: 0x63, 16425: 0x64, 16426: 0x65, 16427: 0x66, 16428: 0x67,
        16429: 0x68, 16430: 0x69, 16439: 0x7C, 16440: 0x9B, 16441: 0x78, 16442: 0x77,
        16447: 0x6F, 16448: 0x70, 16467: 0x7E, 16471: 0x7D, 16473: 0x8B, 16474: 0x6A, 16475: 0x6B,
        16532: 0x4B, 16533: 0x59, 16548: 0x79, 16549: 0xB1, 16550: 0xB2, 16551: 0x21, 16553: 0xB3,
        16556: 0x60, 16568: 0x4D, 16569: 0xC4, 16570: 0xC5, 16571: 0xC6, 16572: 0xC7, 16573: 0xC8,
    }
    if t in simple:
        return glyph(simple[t])
    words = {
        16506: "cresc.", 16507: "decresc.", 16508: "ppp", 16509: "pp", 16510: "p", 16511: "mp",
        16512: "mf", 16513: "f", 16514: "ff", 16515: "fff", 16516: "sfz", 16517: "sf", 16554: "pppp",
        16555: "ffff", 16558: "fp", 16518: "Lento", 16519: "Largo", 16520: "Adagio", 16521: "Andante",
        16522: "Allegro", 16523: "Allegretto", 16524: "Presto", 16525: "Prestissimo", 16526: "rit.",
        16527: "accel.", 16552: "decel.", 16562: "a tempo", 16563: "espr.", 16466: "Fine",
        16559: "D.C.", 16560: "D.S.",
    }
    if t in words:
        return text(words[t], S * 1.6)
    jumps = {16462: ("D.C.", "al Coda"), 16463: ("D.C.", "al Fine"), 16464: ("D.S.", "al Coda"),
             16465: ("D.C.", "al Segno"), 16470: ("D.S.", "al Fine")}
    if t in jumps:
        return two_lines(*jumps[t], size=S * 1.2)
    if t == 16472:
        return vcat(text("To", S * 1.2), glyph(0x7D), gap=4)
    if t == 16409:
        return cluster()
    if 16410 <= t <= 16412:
        return note(4, beam={16410: "right", 16411: "middle", 16412: "left"}[t])
    if t == 16413:
        return grace()
    if t in (16414, 16415):
        return tie(1 if t == 16414 else 2)
    if t == 16421:
        return parenthesis()
    if t == 16431:
        return multirest()
    if t in (16432, 16433):
        return with_dots(t - 16431)
    if t == 16434:
        return above(glyph(0x42))
    if t == 16435:
        return above(glyph(0x50))
    if t == 16436:
        return legato()
    if t == 16437:
        return above(glyph(0x53))
    if t == 16438:
        return soft_accent()
    if 16443 <= t <= 16446:
        n = t - 16442
        strokes = tremolo_strokes(n)
        stem = note(3)
        out = stem.copy()
        paste(out, strokes, (out.width - strokes.width) // 2 + S // 3, int(out.height * 0.15))
        return out
    if 16564 <= t <= 16567:
        return two_note_tremolo(t - 16563)
    if t in (16449, 16450, 16451):
        return on_staff(glyph(0x71), {16449: 2, 16450: 4, 16451: 6}[t])
    if t in (16452, 16453):
        return clef_8(0x6F, t == 16452)
    if t in (16454, 16455):
        return clef_8(0x70, t == 16454)
    bars = {16456: "|", 16457: "||", 16458: "|#", 16459: "#|:", 16460: ":|#", 16461: ":|#|:"}
    if t in bars:
        return barline(bars[t])
    if t in (16468, 16469):
        return ending(t == 16468)
    if 16476 <= t <= 16481:
        return time_signature(*[(2, 2), (2, 4), (3, 4), (4, 4), (3, 8), (6, 8)][t - 16476])
    if 16482 <= t <= 16489:
        return key_signature(t - 16482, True)
    if 16490 <= t <= 16496:
        return key_signature(t - 16489, False)
    if t == 16497:
        return vcat(text("n", S * 1.8, "DejaVuSerif-Bold.ttf"), text("m", S * 1.8, "DejaVuSerif-Bold.ttf"), gap=2)
    if 16498 <= t <= 16502:
        return tuplet(str(t - 16496))
    if t == 16561:
        return tuplet("7")
    if t == 16503:
        return tuplet("n")
    if t in (16504, 16505):
        return hairpin(t == 16504)
    if t == 16528:
        return metronome()
    if t == 16529:
        return text("T", S * 2.5, "DejaVuSerif-Bold.ttf")
    if t == 16530:
        return text("la", S * 2, "DejaVuSerif-Italic.ttf")
    if t == 16531:
        return guitar_chord()
    if t in (16534, 16535):
        return pedal_line(t == 16535)
    if 16536 <= t <= 16545:
        return glyph(0x81 + t - 16536)
    if t in (16546, 16547):
        return octave_line("8va" if t == 16546 else "8vb")
    if t == 16557:
        return glissando()
    return None


# ---- Fitting and colour

def fit(mask, w, h, margin=2, supersample=4):
    """The mask scaled (aspect kept, never up by more than the natural scale allows) into a w x h RGBA
    picture, centred."""
    bw, bh = (w - 2 * margin) * supersample, (h - 2 * margin) * supersample
    scale = min(bw / mask.width, bh / mask.height)
    sw, sh = max(1, round(mask.width * scale)), max(1, round(mask.height * scale))
    big = blank(w * supersample, h * supersample)
    big.paste(mask.resize((sw, sh), Image.LANCZOS), ((w * supersample - sw) // 2, (h * supersample - sh) // 2))
    alpha = big.resize((w, h), Image.LANCZOS)
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    out.putalpha(alpha)
    return out


def solid(w, h):
    return Image.new("RGBA", (w, h), (0, 0, 0, 0))


# ---- Buttons

def bar_sizes():
    return {0: (23, 23), 1: (23, 36), 2: (23, 36), 3: (23, 23), 4: (47, 21), 5: (69, 21), 6: (23, 23)}


def button_table():
    """(base picture id, tool id or None for a blank inert button, bar index)."""
    rows = []

    def add(base, tool, bar):
        rows.append((base, tool, bar))

    for k in range(9):
        add(41000 + 4 * k, 16400 + k, 0)
    add(41036, 16409, 0)
    add(41189, 16431, 0)
    for k in range(9):
        add(41193 + 4 * k, 16422 + k, 0)
    for k in range(5):
        add(41161 + 4 * k, 16498 + k, 0)
    add(41181, 16561, 0)
    add(41185, 16503, 0)
    add(41044, 16410, 0)
    add(41040, 16412, 0)
    add(41048, 16411, 0)
    add(41052, 16413, 0)
    add(41056, 16432, 0)
    add(41060, 16433, 0)
    add(41064, 16414, 0)
    add(41068, 16415, 0)
    for k in range(5):
        add(41072 + 4 * k, 16416 + k, 0)
    add(41092, 16421, 0)
    for base, tool in [(41441, 16456), (41449, 16457), (41373, 16459), (41377, 16460), (41381, 16461),
                       (41385, 16458), (41389, 16468), (41393, 16469), (41397, 16473), (41425, 16467),
                       (41401, 16465), (41409, 16463), (41413, 16470), (41405, 16462), (41417, 16464),
                       (41421, 16559), (41445, 16560), (41429, 16466), (41433, 16471), (41437, 16472)]:
        add(base, tool, 1)
    for base, tool in [(41229, 16447), (41245, 16452), (41249, 16453), (41233, 16448), (41253, 16454),
                       (41257, 16455), (41237, 16450), (41269, 16451), (41273, 16449), (41261, 16546),
                       (41265, 16547), (41309, 16497)]:
        add(base, tool, 2)
    for k in range(8):
        add(41277 + 4 * k, 16474 + k, 2)
        add(41313 + 8 * k, 16482 + k, 2)
    for k in range(7):
        add(41317 + 8 * k, 16490 + k, 2)
    add(41744, None, 2)
    for base, tool in [(41097, 16436), (41724, 16563), (41101, 16548), (41105, 16439), (41109, 16434),
                       (41113, 16435), (41117, 16437), (41121, 16438), (41125, 16440), (41129, 16441),
                       (41133, 16442), (41153, 16556), (41157, 16557)]:
        add(base, tool, 3)
    for k in range(4):
        add(41137 + 4 * k, 16443 + k, 3)
        add(41728 + 4 * k, 16564 + k, 3)
    for base, tool in [(41561, 16504), (41565, 16505), (41501, 16506), (41505, 16507), (41549, 16555),
                       (41545, 16515), (41541, 16514), (41537, 16513), (41533, 16512), (41529, 16558),
                       (41525, 16511), (41521, 16510), (41517, 16509), (41513, 16508), (41509, 16554),
                       (41553, 16516), (41557, 16517)]:
        add(base, tool, 4)
    for base, tool in [(41497, 16528), (41693, 16562), (41489, 16527), (41493, 16552), (41485, 16526)]:
        add(base, tool, 5)
    for k in range(8):
        add(41453 + 4 * k, 16518 + k, 5)
    add(41096, None, 6)
    add(41673, "nudge", 6)
    for k in range(10):
        add(41577 + 8 * k, 16536 + k, 6)
        add(41581 + 8 * k, ("letter", k), 6)
    for base, tool in [(41681, 16551), (41657, 16534), (41689, 16535), (41685, 16532), (41677, 16533),
                       (41661, 16549), (41665, 16550)]:
        add(base, tool, 6)
    return rows


def button_picture(tool, w, h):
    if tool is None:
        return solid(w, h)
    if tool == "nudge":
        mask = nudge_arrows()
    elif isinstance(tool, tuple):
        mask = glyph(0xBA + tool[1])
    else:
        mask = tool_mask(tool)
    return fit(mask, w, h, margin=2)


def flyout_marker():
    out = blank(40, 40)
    ImageDraw.Draw(out).polygon([(38, 8), (38, 38), (8, 38)], fill=255)
    return fit(out, 10, 10, margin=0)


def transport(kind, w, h):
    out = blank(w * 8, h * 8)
    draw = ImageDraw.Draw(out)
    cx, cy, r = w * 4, h * 4, h * 2.4
    if kind == "play":
        draw.polygon([(cx - r * 0.8, cy - r), (cx - r * 0.8, cy + r), (cx + r, cy)], fill=255)
    elif kind == "stop":
        draw.rectangle([cx - r * 0.85, cy - r * 0.85, cx + r * 0.85, cy + r * 0.85], fill=255)
    elif kind == "begin":
        draw.rectangle([cx - r * 1.1, cy - r, cx - r * 0.75, cy + r], fill=255)
        draw.polygon([(cx - r * 0.75, cy), (cx + r * 0.2, cy - r), (cx + r * 0.2, cy + r)], fill=255)
        draw.polygon([(cx + r * 0.2, cy), (cx + r * 1.15, cy - r), (cx + r * 1.15, cy + r)], fill=255)
    elif kind == "record":
        draw.ellipse([cx - r * 0.9, cy - r * 0.9, cx + r * 0.9, cy + r * 0.9], fill=255)
    pic = fit(crop(out), w, h, margin=5)
    if kind == "record":
        # The record button is red.
        red = Image.new("RGBA", (w, h), (200, 20, 20, 0))
        red.putalpha(pic.getchannel("A"))
        pic = red
    return pic


def slider_track(enabled):
    w, h = 120, 16
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(out)
    grey = (90, 90, 90, 255) if enabled else (170, 170, 170, 255)
    draw.rectangle([7, 6, w - 8, 9], fill=(255, 255, 255, 255), outline=grey)
    draw.line([w // 2, 1, w // 2, 14], fill=grey)
    return out


def slider_thumb(state):
    w, h = 15, 16
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(out)
    face = {"normal": (210, 210, 210, 255), "hot": (150, 190, 240, 255), "disabled": (230, 230, 230, 255)}[state]
    edge = (120, 120, 120, 255) if state == "disabled" else (40, 40, 40, 255)
    draw.polygon([(1, 1), (13, 1), (13, 10), (7, 15), (1, 10)], fill=face, outline=edge)
    return out


# ---- Cursors

ARROW = [(0, 0), (0, 16), (4, 12), (7, 19), (9, 18), (6, 11), (11, 11)]


def cursor_base(with_arrow=True):
    out = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    if with_arrow:
        ImageDraw.Draw(out).polygon(ARROW, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    return out


def halo(pic):
    """A white outline round the ink, so the cursor shows on the black notes of the score."""
    alpha = pic.getchannel("A")
    grown = alpha
    for dx, dy in [(-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (1, 1), (-1, 1), (1, -1)]:
        grown = ImageChops.lighter(grown, ImageChops.offset(alpha, dx, dy))
    white = Image.new("RGBA", pic.size, (255, 255, 255, 0))
    white.putalpha(grown)
    return Image.alpha_composite(white, pic)


def tool_cursor(mask, cross=False):
    out = cursor_base()
    pic = halo(fit(mask, 20, 20, margin=1))
    out.alpha_composite(pic, (11, 11))
    if cross:
        draw = ImageDraw.Draw(out)
        draw.line([22, 1, 30, 9], fill=(200, 0, 0, 255), width=3)
        draw.line([22, 9, 30, 1], fill=(200, 0, 0, 255), width=3)
    return out, (0, 0)


def centred_cursor(mask, size=28):
    out = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    pic = halo(fit(mask, size, size, margin=1))
    out.alpha_composite(pic, ((32 - size) // 2, (32 - size) // 2))
    return out, (16, 16)


def hand(closed):
    out = blank(12 * S // 4, 12 * S // 4)
    draw = ImageDraw.Draw(out)
    u = S // 4
    draw.rounded_rectangle([2 * u, 5 * u, 10 * u, 11 * u], radius=2 * u, fill=255)
    if closed:
        for i in range(4):
            draw.rounded_rectangle([2 * u + i * 2 * u, 3 * u, 4 * u + i * 2 * u - 2, 6 * u], radius=u, fill=255)
    else:
        for i in range(4):
            draw.rounded_rectangle([2 * u + i * 2 * u, u - (i % 3) * u // 2, 4 * u + i * 2 * u - 3, 6 * u],
                                   radius=u, fill=255)
        draw.rounded_rectangle([0, 5 * u, 3 * u, 7 * u], radius=u, fill=255)
    return out


def magnifier():
    out = blank(3 * S, 3 * S)
    draw = ImageDraw.Draw(out)
    draw.ellipse([4, 4, 2 * S, 2 * S], outline=255, width=7)
    draw.line([2 * S - 8, 2 * S - 8, 3 * S - 4, 3 * S - 4], fill=255, width=11)
    return out


def clipboard():
    out = blank(2 * S, 5 * S // 2)
    draw = ImageDraw.Draw(out)
    draw.rectangle([2, S // 4, 2 * S - 3, 5 * S // 2 - 3], outline=255, width=5)
    draw.rectangle([S // 2, 0, 3 * S // 2, S // 2], fill=255)
    for i in range(3):
        draw.line([S // 2, S + i * S // 3, 3 * S // 2, S + i * S // 3], fill=255, width=3)
    return out


def dashed_box():
    out = blank(2 * S, 2 * S)
    draw = ImageDraw.Draw(out)
    for x in range(0, 2 * S, S // 3):
        draw.line([x, 1, x + S // 6, 1], fill=255, width=3)
        draw.line([x, 2 * S - 2, x + S // 6, 2 * S - 2], fill=255, width=3)
        draw.line([1, x, 1, x + S // 6], fill=255, width=3)
        draw.line([2 * S - 2, x, 2 * S - 2, x + S // 6], fill=255, width=3)
    return out


def updown():
    out = blank(S, 3 * S)
    draw = ImageDraw.Draw(out)
    c = S // 2
    draw.rectangle([c - 3, S // 3, c + 3, 3 * S - S // 3], fill=255)
    draw.polygon([(c, 0), (0, S // 2), (S - 1, S // 2)], fill=255)
    draw.polygon([(c, 3 * S - 1), (0, 5 * S // 2), (S - 1, 5 * S // 2)], fill=255)
    return out


def cursor_table():
    """(cursor id, picture, hot spot) of every cursor."""
    rows = []
    for tool in range(16400, 16574):
        mask = tool_mask(tool)
        if mask is None:
            continue
        rows.append((tool, *tool_cursor(mask)))
        rows.append((tool + 512, *tool_cursor(mask, cross=True)))
    for tool in range(16402, 16409):
        value = tool - 16400
        rows.append((tool + 2048, *tool_cursor(note(value, down=True))))
    for tool in range(16404, 16409):
        value = tool - 16400
        for offset, beam in [(768, "right"), (832, "middle"), (896, "left")]:
            rows.append((tool + offset, *tool_cursor(note(value, beam=beam))))
            rows.append((tool + 2048 + offset, *tool_cursor(note(value, down=True, beam=beam))))
    for k in range(10):
        letter = glyph(0xBA + k)
        rows.append((16536 + k + 3475, *tool_cursor(letter)))
        rows.append((16536 + 512 + k + 2953, *tool_cursor(letter, cross=True)))
        rows.append((16792 + k + 26, *tool_cursor(letter)))
    rows.append((165, *tool_cursor(clipboard())))
    rows.append((212, *centred_cursor(nudge_arrows())))
    rows.append((221, *centred_cursor(updown(), 26)))
    rows.append((342, *centred_cursor(hand(False), 24)))
    rows.append((343, *centred_cursor(hand(True), 24)))
    rows.append((19353, *tool_cursor(dashed_box())))
    rows.append((20602, *tool_cursor(blank(1, 1), cross=True)))
    mag, _ = centred_cursor(magnifier(), 26)
    rows.append((20603, mag, (12, 12)))
    hidden = glyph(0x4F)
    rows.append((20607, *tool_cursor(hidden)))
    rows.append((20021, *tool_cursor(text("PC", S * 1.5, "DejaVuSans-Bold.ttf"))))
    return rows


# ---- Atlases

def pack(items, width):
    """Shelf packing: (id, picture, a, b) rows placed left to right in rows; returns the atlas and index."""
    x = y = shelf = 0
    placed = []
    for ident, pic, a, b in items:
        if x + pic.width > width:
            x, y, shelf = 0, y + shelf + 1, 0
        placed.append((ident, pic, x, y, a, b))
        x += pic.width + 1
        shelf = max(shelf, pic.height)
    atlas = Image.new("RGBA", (width, y + shelf), (0, 0, 0, 0))
    lines = []
    for ident, pic, px, py, a, b in placed:
        atlas.paste(pic, (px, py))
        lines.append("%d %d %d %d %d %d %d" % (ident, px, py, pic.width, pic.height, a, b))
    return atlas, lines


def main(argv):
    global MUSIC
    if len(argv) != 3:
        sys.exit(__doc__)
    MUSIC, out_dir = argv[1], argv[2]
    os.makedirs(out_dir, exist_ok=True)

    sizes = bar_sizes()
    buttons = []
    for base, tool, bar in sorted(button_table(), key=lambda r: r[0]):
        w, h = sizes[bar]
        buttons.append((base, button_picture(tool, w, h), 0, 0))
    buttons.append((334, flyout_marker(), 0, 0))
    # The mini console: each transport button's normal picture, and its other states as ids that name it.
    for kind, w, first in [("play", 29, 652), ("record", 31, 656), ("begin", 31, 660), ("stop", 29, 664)]:
        buttons.append((first + 1, transport(kind, w, 24), 0, 0))
    buttons.append((668, slider_track(True), 0, 0))
    buttons.append((669, slider_track(False), 0, 0))
    for ident, state in [(670, "normal"), (671, "hot"), (672, "disabled")]:
        buttons.append((ident, slider_thumb(state), 0, 0))
    atlas, lines = pack(sorted(buttons, key=lambda r: (r[1].height, r[0])), 512)
    # The console's pressed, disabled and hot ids (normal - 1, normal + 1, normal + 2) alias the normal one.
    index = {int(l.split()[0]): l.split() for l in lines}
    for first in (652, 656, 660, 664):
        _, x, y, w, h, _, _ = index[first + 1]
        for ident, state in [(first, 1), (first + 2, 2), (first + 3, 3)]:
            lines.append("%d %s %s %s %s %d 0" % (ident, x, y, w, h, state))
    atlas.save(os.path.join(out_dir, "buttons.png"), optimize=True)
    with open(os.path.join(out_dir, "buttons.idx"), "w", encoding="ascii", newline="\n") as f:
        f.write("# id x y w h state 0\n")
        f.write("\n".join(sorted(lines, key=lambda l: int(l.split()[0]))) + "\n")

    cursors = [(ident, pic, hot[0], hot[1]) for ident, pic, hot in cursor_table()]
    idents = [c[0] for c in cursors]
    assert len(idents) == len(set(idents)), "two cursors with one id"
    atlas, lines = pack(cursors, 32 * 24 + 23)
    atlas.save(os.path.join(out_dir, "cursors.png"), optimize=True)
    with open(os.path.join(out_dir, "cursors.idx"), "w", encoding="ascii", newline="\n") as f:
        f.write("# id x y w h hotx hoty\n")
        f.write("\n".join(sorted(lines, key=lambda l: int(l.split()[0]))) + "\n")


if __name__ == "__main__":
    main(sys.argv)
