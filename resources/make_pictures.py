#!/usr/bin/env python3
"""Draws the program's pictures as SVG: the picture buttons (normal id + 1000, pressed
id + 3000), the icons and the splash picture. Run it from anywhere; it writes next to itself.
Only the standard library is used."""

import math
from pathlib import Path

HERE = Path(__file__).resolve().parent

# Velocity colours of the pattern grid, light to strong.
VELOCITY = ["#ffffff", "#ffffbf", "#ffff00", "#80bfff", "#0080ff", "#0000ff"]


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')


def face(width, height, pressed):
    """A raised (or, pressed, a sunken) button face filling the picture."""
    top, bottom = ("#b9b9b9", "#dcdcdc") if pressed else ("#fbfbfb", "#d2d2d2")
    light, dark = ("#7a7a7a", "#ffffff") if pressed else ("#ffffff", "#7a7a7a")
    defs = (f'<linearGradient id="face" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f'</linearGradient>')
    w, h = width, height
    body = (f'<rect width="{w}" height="{h}" fill="url(#face)"/>'
            f'<path d="M0.5 {h - 0.5} V0.5 H{w - 0.5}" fill="none" stroke="{light}"/>'
            f'<path d="M0.5 {h - 0.5} H{w - 0.5} V0.5" fill="none" stroke="{dark}"/>')
    return defs, body


# Glyphs, drawn in the picture's own pixel grid.
def play(w, h):
    s = min(w, h)
    x0, y0 = (w - s) / 2, (h - s) / 2
    return (f'<path d="M{x0 + s * .32} {y0 + s * .22} L{x0 + s * .78} {y0 + s * .5} L{x0 + s * .32} {y0 + s * .78} Z" '
            f'fill="#1f9d3a" stroke="#0b5e1f" stroke-width="{s / 24:.2f}" stroke-linejoin="round"/>')


def stop(w, h):
    s = min(w, h)
    x0, y0 = (w - s) / 2, (h - s) / 2
    return (f'<rect x="{x0 + s * .27}" y="{y0 + s * .27}" width="{s * .46}" height="{s * .46}" rx="{s * .05}" '
            f'fill="#3c3c46" stroke="#15151a" stroke-width="{s / 24:.2f}"/>')


def record(w, h):
    s = min(w, h)
    return (f'<circle cx="{w / 2}" cy="{h / 2}" r="{s * .25}" fill="#d8262c" stroke="#7e0f12" '
            f'stroke-width="{s / 24:.2f}"/>'
            f'<circle cx="{w / 2 - s * .08}" cy="{h / 2 - s * .08}" r="{s * .07}" fill="#ff9a9a"/>')


def first_entry(w, h):
    s = min(w, h)
    x0, y0 = (w - s) / 2, (h - s) / 2
    c = "#1f5fbf"
    return (f'<rect x="{x0 + s * .2}" y="{y0 + s * .25}" width="{s * .09}" height="{s * .5}" fill="{c}"/>'
            f'<path d="M{x0 + s * .52} {y0 + s * .25} L{x0 + s * .3} {y0 + s * .5} L{x0 + s * .52} {y0 + s * .75} Z" fill="{c}"/>'
            f'<path d="M{x0 + s * .8} {y0 + s * .25} L{x0 + s * .56} {y0 + s * .5} L{x0 + s * .8} {y0 + s * .75} Z" fill="{c}"/>')


def rename(w, h):
    # A name tag with a pencil writing on it.
    return (f'<path d="M2.5 4.5 H20.5 L24.5 8 L20.5 11.5 H2.5 Z" fill="#fff7c8" stroke="#8a7a30"/>'
            f'<path d="M5 8 H12" stroke="#555" stroke-width="1.2"/>'
            f'<path d="M14 13.5 L26.5 3 L29 5.5 L16.5 16 L13.5 16 Z" fill="#f2b632" stroke="#7a5200" '
            f'stroke-width=".8" stroke-linejoin="round"/>'
            f'<path d="M26.5 3 L29 5.5" stroke="#e05a7a" stroke-width="1.6"/>'
            f'<path d="M13.5 16 L14 13.5 L16.5 16 Z" fill="#333"/>')


def new_pattern(w, h):
    cells = []
    filled = {(0, 0): 5, (0, 2): 5, (1, 1): 2, (1, 3): 3, (2, 0): 4, (2, 2): 1, (3, 1): 4, (3, 3): 5}
    for row in range(4):
        for col in range(4):
            x, y = 4 + col * 5, 6 + row * 5
            colour = VELOCITY[filled[(row, col)]] if (row, col) in filled else "#f0f0f0"
            cells.append(f'<rect x="{x}.5" y="{y}.5" width="5" height="5" fill="{colour}" stroke="#404040" stroke-width=".8"/>')
    badge = ('<circle cx="23.5" cy="9" r="6.5" fill="#1f9d3a" stroke="#0b5e1f"/>'
             '<path d="M23.5 5.5 V12.5 M20 9 H27" stroke="#fff" stroke-width="2" stroke-linecap="round"/>')
    return "".join(cells) + badge


def exit_program(w, h):
    # A power symbol.
    return ('<path d="M11 9.5 A9 9 0 1 0 21 9.5" fill="none" stroke="#c62828" stroke-width="3.2" '
            'stroke-linecap="round"/>'
            '<path d="M16 5 V15" stroke="#c62828" stroke-width="3.2" stroke-linecap="round"/>')


def division(w, h):
    # A metronome.
    return ('<path d="M11 27 L14 5 H18 L21 27 Z" fill="#b0703a" stroke="#5a3310" stroke-linejoin="round"/>'
            '<rect x="9" y="26" width="14" height="3" rx="1" fill="#5a3310"/>'
            '<path d="M13 18 H19" stroke="#f3e2c0" stroke-width="1"/>'
            '<path d="M16 23 L23 8" stroke="#222" stroke-width="1.6" stroke-linecap="round"/>'
            '<rect x="20" y="11" width="3.6" height="3" transform="rotate(25 21.8 12.5)" fill="#e0b020" stroke="#222" stroke-width=".6"/>')


def midi_configure(w, h):
    # A five-pin MIDI socket.
    pins = []
    for angle in (180, 225, 270, 315, 360):  # the upper half circle (y grows downwards)
        a = math.radians(angle)
        pins.append(f'<circle cx="{16 + 6.5 * math.cos(a):.2f}" cy="{16 + 6.5 * math.sin(a):.2f}" r="1.7" fill="#e8e8e8"/>')
    return ('<circle cx="16" cy="16" r="12" fill="#2d2d34" stroke="#101014"/>'
            '<circle cx="16" cy="16" r="10" fill="#47474f"/>'
            + "".join(pins) +
            '<rect x="14" y="24" width="4" height="3" fill="#2d2d34"/>')


BUTTONS = {
    18: (24, 24, play), 19: (24, 24, stop), 20: (24, 24, first_entry),
    30: (32, 32, new_pattern), 31: (32, 32, exit_program), 32: (32, 32, division), 33: (32, 32, midi_configure),
    50: (16, 16, play), 51: (16, 16, record), 52: (16, 16, stop), 53: (32, 16, rename),
}


def button_pictures():
    folder = HERE / "pictures"
    folder.mkdir(exist_ok=True)
    for control_id, (w, h, glyph) in BUTTONS.items():
        for pressed, number in ((False, control_id + 1000), (True, control_id + 3000)):
            defs, body = face(w, h, pressed)
            art = glyph(w, h)
            if pressed:
                art = f'<g transform="translate(1 1)">{art}</g>'
            (folder / f"{number}.svg").write_text(svg(w, h, body + art, defs))


# Icons, 32 x 32.
def drum(stick_left, stick_right, flash):
    body = ('<ellipse cx="16" cy="24" rx="11" ry="4" fill="#8c1c1c"/>'
            '<rect x="5" y="14" width="22" height="10" fill="#c62828"/>'
            '<path d="M5 14 V24 M27 14 V24" stroke="#6e1010"/>'
            '<path d="M8 15 L11 23 L14 15 L17 23 L20 15 L23 23" fill="none" stroke="#f5d36a" stroke-width="1"/>'
            '<ellipse cx="16" cy="14" rx="11" ry="4" fill="#f4f1ea" stroke="#8a8a8a"/>')
    sticks = ""
    for down, (x1, y1, x2, y2) in ((stick_left, (4, 3, 13, 13)), (stick_right, (28, 3, 19, 13))):
        if not down:
            x2, y2 = (x2 - 2, y2 - 5) if x1 < 16 else (x2 + 2, y2 - 5)
        sticks += (f'<path d="M{x1} {y1} L{x2} {y2}" stroke="#d9a35b" stroke-width="2.2" stroke-linecap="round"/>'
                   f'<circle cx="{x2}" cy="{y2}" r="1.4" fill="#f0d9a8"/>')
    glow = ""
    if flash:
        x = 13 if stick_left else 19
        glow = (f'<circle cx="{x}" cy="14" r="5" fill="#ffe14d" opacity=".75"/>'
                f'<path d="M{x} 6 V9 M{x - 6} 10 L{x - 4} 11.5 M{x + 6} 10 L{x + 4} 11.5" stroke="#f0a000" stroke-width="1.3" stroke-linecap="round"/>')
    return svg(32, 32, body + glow + sticks)


def grid_icon():
    cells = []
    for row in range(5):
        for col in range(6):
            v = (row * 7 + col * 3) % 9
            colour = VELOCITY[v] if v < 6 else "#e8e8e8"
            cells.append(f'<rect x="{3 + col * 4.3:.1f}" y="{7 + row * 4.3:.1f}" width="4.3" height="4.3" fill="{colour}" stroke="#333" stroke-width=".5"/>')
    return svg(32, 32, '<rect x="1.5" y="1.5" width="29" height="29" rx="2" fill="#dcdcdc" stroke="#555"/>'
               '<rect x="1.5" y="1.5" width="29" height="5" rx="2" fill="#3a5f9f"/>' + "".join(cells))


def kit_icon():
    return svg(32, 32,
               '<path d="M3 7 L15 5" stroke="#c9a227" stroke-width="2.4" stroke-linecap="round"/>'
               '<path d="M9 6 V27" stroke="#888" stroke-width="1.2"/>'
               '<circle cx="20" cy="20" r="9" fill="#c62828" stroke="#6e1010"/>'
               '<circle cx="20" cy="20" r="6.5" fill="#f4f1ea" stroke="#aaa"/>'
               '<ellipse cx="9" cy="17" rx="6" ry="2.2" fill="#f4f1ea" stroke="#6e1010"/>'
               '<rect x="3" y="17" width="12" height="4" fill="#c62828"/>'
               '<path d="M16 29 L14 31 M24 29 L26 31" stroke="#666" stroke-width="1.4"/>')


def song_icon():
    blocks = "".join(f'<rect x="{4 + i * 6}" y="{8 + (i % 3) * 6}" width="5" height="5" fill="{VELOCITY[3 + i % 3]}" stroke="#223"/>'
                     for i in range(4))
    lines = "".join(f'<path d="M3 {9.5 + i * 6} H29" stroke="#99a" stroke-width=".6"/>' for i in range(4))
    return svg(32, 32, '<rect x="1.5" y="3.5" width="29" height="25" rx="2" fill="#fdfdf6" stroke="#555"/>'
               + lines + blocks +
               '<path d="M26 4 V20" stroke="#222" stroke-width="1.4"/><ellipse cx="23.8" cy="20.5" rx="2.6" ry="2" fill="#222"/>')


def pattern_list_icon():
    rows = "".join(f'<rect x="5" y="{6 + i * 5}" width="3" height="3" fill="#3a5f9f"/>'
                   f'<path d="M10 {7.5 + i * 5} H{26 - (i % 2) * 5}" stroke="#333" stroke-width="1.4"/>'
                   for i in range(5))
    return svg(32, 32, '<rect x="2.5" y="2.5" width="27" height="27" rx="2" fill="#ffffff" stroke="#555"/>' + rows)


def librarian_icon():
    books = ""
    for i, (colour, height) in enumerate((("#3a5f9f", 20), ("#c62828", 23), ("#1f9d3a", 18), ("#c9a227", 22))):
        x = 4 + i * 6
        books += (f'<rect x="{x}" y="{28 - height}" width="5" height="{height}" fill="{colour}" stroke="#222" stroke-width=".6"/>'
                  f'<path d="M{x + 1} {31 - height} H{x + 4}" stroke="#fff" stroke-width=".8"/>')
    return svg(32, 32, books + '<path d="M2 28.5 H30" stroke="#5a3310" stroke-width="2"/>')


def icons():
    folder = HERE / "icons"
    folder.mkdir(exist_ok=True)
    pictures = {
        "AA_1": drum(False, False, False),
        "PLAY1": drum(True, False, True),
        "PLAY2": drum(False, True, True),
        "PATTERN": grid_icon(),
        "TARVENOL2": kit_icon(),
        "SONG": song_icon(),
        "PATTERNLIST": pattern_list_icon(),
        "LIBRARIAN": librarian_icon(),
    }
    for name, text in pictures.items():
        (folder / f"{name}.svg").write_text(text)
    # The program's icon for the desktop: the idle drum.
    (HERE / "tarvenoli.svg").write_text(pictures["AA_1"])


def splash():
    defs = ('<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#14213d"/><stop offset="1" stop-color="#2b3f6b"/></linearGradient>')
    cells = []
    for row in range(6):
        for col in range(16):
            v = (row * 5 + col * 7 + row * col) % 11
            if v < 6:
                x = 23 + col * 19 + (col // 4) * 4
                y = 160 + row * 14
                cells.append(f'<rect x="{x}" y="{y}" width="17" height="12" rx="1.5" fill="{VELOCITY[v]}" opacity=".9"/>')
    cursor = '<rect x="137" y="156" width="2" height="88" fill="#ffe14d" opacity=".85"/>'
    text = ('<text x="175" y="62" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-size="30" '
            'font-weight="bold" fill="#ffffff" letter-spacing="2">TARVENOLI</text>'
            '<text x="175" y="92" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-size="19" '
            'fill="#ffe14d" letter-spacing="5">PROFESSIONAL</text>'
            '<text x="175" y="122" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-size="12" '
            'fill="#c8d3ea">Pattern-based Drums Editor/Sequencer  v. @PROJECT_VERSION@</text>'
            '<text x="175" y="280" text-anchor="middle" font-family="DejaVu Sans, sans-serif" font-size="12" '
            'fill="#c8d3ea">Korvane Studios</text>')
    frame = '<rect x="0.5" y="0.5" width="349" height="299" fill="none" stroke="#0a1020"/>'
    body = '<rect width="350" height="300" fill="url(#sky)"/>' + "".join(cells) + cursor + text + frame
    (HERE / "splash.svg").write_text(svg(350, 300, body, defs))


if __name__ == "__main__":
    button_pictures()
    icons()
    splash()
