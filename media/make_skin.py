#!/usr/bin/env python3
"""Draws the demo skin's pictures (PNG with alpha) into the given medium folder.

Resources/  shared pictures (rows, separators, progress, wait animation, info buttons, backgrounds)
Controls/   state pictures of push buttons, check boxes, radio buttons and the progress bar
Frame/      caption, frame edges and caption buttons
Shapes are drawn four times larger and scaled down, which gives smooth anti-aliased edges."""
import math
import os
import sys

from PIL import Image, ImageDraw

SS = 4  # supersampling factor
ACCENT = (31, 111, 181)
ACCENT_DARK = (22, 84, 140)
ACCENT_LIGHT = (74, 150, 214)
INK = (51, 51, 51)
GREY = (200, 204, 209)
PAPER = (255, 255, 255)
CANVAS = (236, 239, 243)


def canvas(w, h, fill=(0, 0, 0, 0)):
    img = Image.new("RGBA", (w * SS, h * SS), fill)
    return img, ImageDraw.Draw(img)


def done(img, path):
    w, h = img.size
    img.resize((w // SS, h // SS), Image.LANCZOS).save(path)


def rrect(d, box, r, fill=None, outline=None, width=1):
    x0, y0, x1, y1 = box
    d.rounded_rectangle([x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1], radius=r * SS, fill=fill,
                        outline=outline, width=width * SS)


def vgradient(w, h, top, bottom):
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        for x in range(w):
            px[x, y] = c
    return img


def button(path, fill, border, ring=None, alpha=255):
    img, d = canvas(90, 28)
    if ring:
        rrect(d, (0, 0, 90, 28), 7, outline=ring + (alpha,), width=2)
    rrect(d, (2, 2, 88, 26), 5, fill=fill + (alpha,), outline=border + (alpha,))
    done(img, path)


def check(path, on, state, radio=False, indeterminate=False):
    fills = {"n": PAPER, "s": (220, 230, 242), "r": (240, 246, 252), "u": (235, 235, 235)}
    border = GREY if state == "u" else (ACCENT if state in ("r", "f", "fd", "rd", "s") else (140, 146, 153))
    img, d = canvas(16, 16)
    box = (1, 1, 15, 15)
    fill = fills.get(state, PAPER)
    if on and state != "u":
        fill, border = ACCENT, ACCENT_DARK
    if radio:
        d.ellipse([box[0] * SS, box[1] * SS, box[2] * SS - 1, box[3] * SS - 1], fill=fill + (255,),
                  outline=border + (255,), width=SS)
        if on:
            d.ellipse([5 * SS, 5 * SS, 11 * SS - 1, 11 * SS - 1], fill=PAPER + (255,))
    else:
        rrect(d, box, 3, fill=fill + (255,), outline=border + (255,))
        if indeterminate:
            d.rectangle([4 * SS, 7 * SS, 12 * SS - 1, 9 * SS - 1], fill=ACCENT + (255,))
        elif on:
            d.line([(4 * SS, 8 * SS), (7 * SS, 11 * SS), (12 * SS, 5 * SS)], fill=PAPER + (255,), width=2 * SS,
                   joint="curve")
    done(img, path)


def progress(path, full):
    img, d = canvas(24, 10)
    if full:
        rrect(d, (0, 0, 24, 10), 5, fill=ACCENT + (255,))
        d.rectangle([0, 0, 24 * SS, 3 * SS], fill=(255, 255, 255, 40))
    else:
        rrect(d, (0, 0, 24, 10), 5, fill=(225, 229, 234, 255), outline=(205, 210, 216, 255))
    done(img, path)


def caption_button(path, glyph, state):
    bg = {"n": None, "s": ACCENT_DARK, "r": ACCENT_LIGHT, "nu": None, "su": ACCENT_DARK, "ru": ACCENT_LIGHT}[state]
    if glyph == "close" and state in ("r", "s", "ru", "su"):
        bg = (200, 50, 50) if state in ("r", "ru") else (160, 30, 30)
    ink = (255, 255, 255, 255 if not state.endswith("u") else 150)
    img, d = canvas(28, 22)
    if bg:
        rrect(d, (1, 1, 27, 21), 4, fill=bg + (255,))
    c = 14 * SS, 11 * SS
    k = 4 * SS
    if glyph == "close":
        d.line([(c[0] - k, c[1] - k), (c[0] + k, c[1] + k)], fill=ink, width=int(1.5 * SS))
        d.line([(c[0] - k, c[1] + k), (c[0] + k, c[1] - k)], fill=ink, width=int(1.5 * SS))
    elif glyph == "minimize":
        d.line([(c[0] - k, c[1] + k // 2), (c[0] + k, c[1] + k // 2)], fill=ink, width=int(1.5 * SS))
    elif glyph in ("maximize", "restore"):
        d.rectangle([c[0] - k, c[1] - k, c[0] + k, c[1] + k], outline=ink, width=int(1.5 * SS))
        if glyph == "restore":
            d.line([(c[0] - k + 2 * SS, c[1] - k - 2 * SS), (c[0] + k + 2 * SS, c[1] - k - 2 * SS)], fill=ink,
                   width=SS)
    elif glyph == "help":
        d.arc([c[0] - 3 * SS, c[1] - 5 * SS, c[0] + 3 * SS, c[1] + 1 * SS], 180, 90, fill=ink, width=int(1.5 * SS))
        d.line([(c[0], c[1] + 1 * SS), (c[0], c[1] + 2 * SS)], fill=ink, width=int(1.5 * SS))
        d.ellipse([c[0] - SS, c[1] + 4 * SS, c[0] + SS, c[1] + 6 * SS], fill=ink)
    done(img, path)


def shadow(path, w, h, spread=9):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    px = img.load()
    for y in range(h):
        for x in range(w):
            dx = max(0, spread - x, x - (w - 1 - spread))
            dy = max(0, spread - y, y - (h - 1 - spread))
            dist = math.hypot(dx, dy)
            a = max(0.0, 1.0 - dist / spread)
            px[x, y] = (0, 0, 0, int(70 * a * a))
    img.save(path)


def spinner(path, frame):
    img, d = canvas(32, 32)
    for i in range(8):
        ang = math.radians(i * 45 - 90)
        cx, cy = 16 + 10 * math.cos(ang), 16 + 10 * math.sin(ang)
        age = (frame - i) % 8
        a = int(255 * (1.0 - age / 8.0))
        r = 3.2 - age * 0.2
        d.ellipse([(cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS], fill=ACCENT + (max(a, 40),))
    done(img, path)


def info_button(path, state):
    fill = {"n": ACCENT, "s": ACCENT_DARK, "r": ACCENT_LIGHT}[state]
    img, d = canvas(18, 18)
    d.ellipse([SS, SS, 17 * SS - 1, 17 * SS - 1], fill=fill + (255,))
    d.ellipse([8 * SS, 4 * SS, 10 * SS, 6 * SS], fill=PAPER + (255,))
    d.rectangle([8 * SS, 7 * SS, 10 * SS - 1, 14 * SS - 1], fill=PAPER + (255,))
    done(img, path)


def exclamation(path):
    img, d = canvas(32, 32)
    d.polygon([(16 * SS, 2 * SS), (31 * SS, 29 * SS), (1 * SS, 29 * SS)], fill=(232, 163, 23, 255))
    d.rectangle([15 * SS, 10 * SS, 17 * SS, 21 * SS], fill=PAPER + (255,))
    d.ellipse([15 * SS, 23 * SS, 17 * SS, 25 * SS], fill=PAPER + (255,))
    done(img, path)


def main(out):
    res, ctl, frm = (os.path.join(out, n) for n in ("Resources", "Controls", "Frame"))
    for p in (res, ctl, frm):
        os.makedirs(p, exist_ok=True)

    # Push buttons: n s r u d f fd rd.
    states = {
        "n": (PAPER, GREY, None), "s": ((214, 226, 240), ACCENT_DARK, None), "r": ((240, 246, 252), ACCENT, None),
        "u": ((244, 245, 246), (222, 224, 227), None), "d": (ACCENT, ACCENT_DARK, None),
        "f": (PAPER, ACCENT, (180, 208, 236)), "fd": (ACCENT, ACCENT_DARK, (180, 208, 236)),
        "rd": (ACCENT_LIGHT, ACCENT, None),
    }
    for s, (fill, border, ring) in states.items():
        button(os.path.join(ctl, f"button_{s}.png"), fill, border, ring)
    for s in ("n", "s", "r", "u", "d", "f", "fd", "rd"):
        check(os.path.join(ctl, f"check_on_{s}.png"), True, s)
        check(os.path.join(ctl, f"check_off_{s}.png"), False, s)
        check(os.path.join(ctl, f"check_ind_{s}.png"), False, s, indeterminate=True)
        check(os.path.join(ctl, f"radio_on_{s}.png"), True, s, radio=True)
        check(os.path.join(ctl, f"radio_off_{s}.png"), False, s, radio=True)
    for s in ("n", "s", "r"):
        info_button(os.path.join(ctl, f"iconbutton_{s}.png"), s)
        info_button(os.path.join(res, f"btn_info_{s}.png"), s)
    progress(os.path.join(ctl, "Prog_bar_full.png"), True)
    progress(os.path.join(ctl, "Prog_bar_empty.png"), False)
    progress(os.path.join(res, "progress_full.png"), True)
    progress(os.path.join(res, "progress_empty.png"), False)

    # Frame: a blue caption band, thin edges, caption buttons.
    vgradient(16, 32, ACCENT_LIGHT, ACCENT).save(os.path.join(frm, "caption.png"))
    for name, size in {"edge_left_top": (2, 2), "edge_top": (2, 2), "edge_right_top": (2, 2), "edge_left": (2, 2),
                       "edge_right": (2, 2), "edge_left_bottom": (2, 2), "edge_bottom": (2, 2),
                       "edge_right_bottom": (2, 2)}.items():
        Image.new("RGBA", size, ACCENT_DARK + (255,)).save(os.path.join(frm, name + ".png"))
    for glyph in ("close", "minimize", "maximize", "help", "restore"):
        for s in ("n", "s", "r", "nu", "su", "ru"):
            caption_button(os.path.join(frm, f"btn_{glyph}_{s}.png"), glyph, s)

    # Shared pictures.
    vgradient(455, 286, (250, 251, 253), CANVAS).save(os.path.join(res, "main_bg.png"))
    vgradient(320, 160, PAPER, (244, 246, 249)).save(os.path.join(res, "dialog_bg.png"))
    vgradient(16, 44, PAPER, (246, 248, 251)).save(os.path.join(res, "program_row.png"))
    # Drawn unscaled at the item's origin and cut to the item: as wide as any list.
    vgradient(640, 44, (227, 238, 249), (214, 229, 245)).save(os.path.join(res, "selection_r.png"))
    Image.new("RGBA", (1, 40), (218, 222, 228, 255)).save(os.path.join(res, "program_row_sep.png"))
    Image.new("RGBA", (1, 40), (190, 208, 228, 255)).save(os.path.join(res, "program_row_sel_sep.png"))
    Image.new("RGBA", (600, 1), (214, 219, 225, 255)).save(os.path.join(res, "middle_bg_sep.png"))
    vgradient(16, 300, PAPER, PAPER).save(os.path.join(res, "middle_content_area.png"))
    vgradient(16, 300, (247, 250, 253), (239, 244, 250)).save(os.path.join(res, "middle_bg_csuite.png"))
    vgradient(16, 46, (242, 244, 247), (230, 233, 238)).save(os.path.join(res, "footer.png"))
    vgradient(16, 32, ACCENT_LIGHT, ACCENT).save(os.path.join(res, "popup_caption.png"))
    shadow(os.path.join(res, "shadow.png"), 64, 64)
    exclamation(os.path.join(res, "icon_exclamation.png"))
    for i in range(1, 9):
        spinner(os.path.join(res, f"anim_wait_{i}.png"), i - 1)


if __name__ == "__main__":
    main(sys.argv[1])
