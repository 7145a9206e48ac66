#!/usr/bin/python3
"""Draws the birds' sprite sheets and the application icons with Cairo.

Run it from anywhere: `/usr/bin/python3 scripts/draw_artwork.py` (Debian's python3-cairo).
It writes the twelve sheets to web/src/assets/kolvas/ and the five icons to icons/; both are
committed, so the build never needs to run this script.

Every sheet is 1536 x 768 RGBA: eight 384 x 384 frames in four columns and two rows, the bird in
profile facing left, standing in the same place in every frame, on a transparent background.
"""

import io
import math
import os
import struct
import zlib
from dataclasses import dataclass, field, replace

import cairo

FRAME = 384
COLUMNS, ROWS = 4, 2
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHEET_DIR = os.path.join(ROOT, "web", "src", "assets", "kolvas")
ICON_DIR = os.path.join(ROOT, "icons")


def rgb(hex_text, alpha=1.0):
    value = hex_text.lstrip("#")
    return (int(value[0:2], 16) / 255, int(value[2:4], 16) / 255, int(value[4:6], 16) / 255, alpha)


@dataclass(frozen=True)
class Palette:
    light: str
    body: str
    dark: str
    belly: str
    wing: str
    wing_edge: str
    tail: str
    outline: str
    iris: str
    iris_dark: str
    eye_ring: str
    pupil: str
    beak: str
    beak_lower: str
    legs: str
    blush: str


@dataclass(frozen=True)
class Build:
    """What tells the two birds apart besides their colours."""

    palette: Palette
    body_rx: float
    body_ry: float
    tail_length: float
    crest: str  # "tuft" or "plume"
    shift: float  # horizontal place in the frame, so that the longer tail fits


VESSIK = Build(
    palette=Palette(
        light="#6f78e0", body="#3c43ad", dark="#232873", belly="#a3a9f0",
        wing="#2d3290", wing_edge="#7880e4", tail="#1f2366", outline="#12143a",
        iris="#ffc53d", iris_dark="#e68a12", eye_ring="#ffe3a1", pupil="#1c1206",
        beak="#f6c453", beak_lower="#d99a2b", legs="#e4a15e", blush="#ff9fb6",
    ),
    body_rx=104, body_ry=84, tail_length=1.0, crest="tuft", shift=0,
)

LORRIN = Build(
    palette=Palette(
        light="#ad82ea", body="#7a4cc4", dark="#4f2b91", belly="#dcc6f8",
        wing="#5a3199", wing_edge="#ae8aec", tail="#43207a", outline="#250d40",
        iris="#b8e6ff", iris_dark="#6cb4e2", eye_ring="#eef9ff", pupil="#0f1d2b",
        beak="#f6d3ac", beak_lower="#d9a97d", legs="#d9a5c4", blush="#ffb0d4",
    ),
    body_rx=98, body_ry=82, tail_length=1.1, crest="plume", shift=-12,
)


@dataclass(frozen=True)
class Eye:
    open: float = 1.0  # 1 open, 0 closed (upper lid down)
    lower: float = 0.0  # how far the lower lid rises, 0 to 1
    happy: bool = False  # closed as an upward arc
    look: tuple = (-0.25, 0.0)  # pupil offset as a fraction of the iris radius


@dataclass(frozen=True)
class Pose:
    lift: float = 0.0  # whole bird raised (hop), px
    squash: float = 1.0  # body height factor around the feet
    lean: float = 0.0  # body tilt in degrees, positive leans forward (beak down)
    breathe: float = 0.0  # chest swell, px
    head_dx: float = 0.0
    head_dy: float = 0.0
    head_tilt: float = 0.0  # degrees, positive turns the beak upward
    head_view: str = "profile"  # "profile", "back" or "front"
    eye: Eye = field(default_factory=Eye)
    beak_open: float = 0.0  # 0 closed, 1 wide
    wing: float = 0.0  # near wing raise in degrees (0 folded)
    wing_spread: float = 0.0  # 0 folded feathers, 1 fully fanned
    far_wing: float = None  # far wing raise; None hides it behind the body
    wing_reach: float = 1.0  # wing length factor
    tail_tilt: float = 0.0  # degrees, positive raises the tail
    tail_spread: float = 0.0
    legs: str = "perched"  # "perched", "tucked" or "stretched"
    leg_length: float = 1.0
    crest_sway: float = 0.0  # degrees


REST = Pose()


class Bird:
    """Draws one bird in one pose into a 384 x 384 frame whose origin is the frame's top left."""

    FEET_Y = 350.0
    FEET_X = 206.0

    def __init__(self, ctx, build, pose):
        self.c = ctx
        self.b = build
        self.p = build.palette
        self.pose = pose
        lift = pose.lift
        self.body_c = (214.0, 246.0 - lift + (1 - pose.squash) * 60)
        self.head_c = (138.0 + pose.head_dx, 150.0 - lift + (1 - pose.squash) * 90 + pose.head_dy)
        self.head_r = 70.0
        self.frame_matrix = ctx.get_matrix()

    # Paths are built in the shape's own coordinates and copied out in frame coordinates, so
    # every pass can reuse them and fill them with gradients that span the whole bird.
    def path(self, build):
        c = self.c
        c.save()
        c.new_path()
        build(c)
        c.restore()
        recorded = c.copy_path()
        c.new_path()
        return recorded

    def ellipse(self, cx, cy, rx, ry, angle=0.0):
        def draw(c):
            c.translate(cx, cy)
            c.rotate(math.radians(angle))
            c.scale(rx, ry)
            c.arc(0, 0, 1, 0, 2 * math.pi)
            c.close_path()
        return self.path(draw)

    def fill(self, paths, source):
        c = self.c
        for p in paths:
            c.append_path(p)
        c.set_fill_rule(cairo.FILL_RULE_WINDING)
        self.set(source)
        c.fill()

    def stroke(self, paths, source, width):
        c = self.c
        for p in paths:
            c.new_path()
            c.append_path(p)
            self.set(source)
            c.set_line_width(width)
            c.set_line_join(cairo.LINE_JOIN_ROUND)
            c.set_line_cap(cairo.LINE_CAP_ROUND)
            c.stroke()

    def set(self, source):
        if isinstance(source, cairo.Pattern):
            self.c.set_source(source)
        else:
            self.c.set_source_rgba(*rgb(source) if isinstance(source, str) else source)

    # Shapes ---------------------------------------------------------------------------------
    def body_paths(self):
        bx, by = self.body_c
        pose = self.pose
        rx, ry = self.b.body_rx, self.b.body_ry * pose.squash
        lean = 14 + pose.lean
        body = self.ellipse(bx, by, rx, ry, lean)
        chest = self.ellipse(bx - 62, by - 18, 56 + pose.breathe, 62 * pose.squash + pose.breathe, 0)
        hx, hy = self.head_c
        neck = self.ellipse((hx + bx - 40) / 2, (hy + by) / 2, 54, 58, -20)
        return [body, chest, neck]

    def head_transform(self, c):
        hx, hy = self.head_c
        c.translate(hx, hy)
        if self.pose.head_view == "back":
            c.scale(-1, 1)
            c.rotate(math.radians(-self.pose.head_tilt))
        else:
            c.rotate(math.radians(self.pose.head_tilt))

    def head_path(self):
        r = self.head_r

        def draw(c):
            self.head_transform(c)
            c.arc(0, 0, r, 0, 2 * math.pi)
            c.close_path()
        return self.path(draw)

    def crest_paths(self):
        sway = self.pose.crest_sway
        front = self.pose.head_view == "front"
        paths = []
        if self.b.crest == "tuft":
            feathers = [(-8, 26, 44), (8, 34, 40), (22, 46, 32)] if not front else [(-14, -12, 40), (0, 0, 46), (14, 12, 40)]
            for base_x, angle, length in feathers:
                def draw(c, base_x=base_x, angle=angle, length=length):
                    self.head_transform(c)
                    c.translate(base_x, -self.head_r + 10)
                    c.rotate(math.radians(angle + sway - 90))
                    c.scale(length, 10)
                    c.move_to(0, -1)
                    c.curve_to(0.5, -1.2, 1.0, -0.4, 1.0, 0)
                    c.curve_to(1.0, 0.4, 0.5, 1.1, 0, 1)
                    c.close_path()
                paths.append(self.path(draw))
        else:
            def draw(c):
                self.head_transform(c)
                c.translate(4 if not front else 0, -self.head_r + 12)
                c.rotate(math.radians(sway + (0 if front else 12)))
                c.scale(0.86, 0.86)
                c.move_to(-12, 4)
                c.curve_to(-16, -30, -4, -62, 26, -70)
                c.curve_to(46, -74, 58, -58, 48, -46)
                c.curve_to(42, -38, 30, -44, 34, -52)
                c.curve_to(12, -48, 4, -24, 12, 6)
                c.close_path()
            paths.append(self.path(draw))
            if not front:
                def draw2(c):
                    self.head_transform(c)
                    c.translate(30, -self.head_r + 20)
                    c.rotate(math.radians(sway + 38))
                    c.move_to(-8, 2)
                    c.curve_to(-8, -22, 6, -40, 28, -40)
                    c.curve_to(14, -30, 8, -14, 10, 4)
                    c.close_path()
                paths.append(self.path(draw2))
        return paths

    def tail_paths(self):
        bx, by = self.body_c
        pose = self.pose
        base = (bx + 70, by + 22)
        length = 100 * self.b.tail_length
        paths = []
        for angle, scale in ((26, 0.92), (36, 1.0), (46, 0.88)):
            a = angle - pose.tail_tilt + (angle - 36) * pose.tail_spread * 1.4 + pose.lean * 0.5

            def draw(c, a=a, scale=scale):
                c.translate(*base)
                c.rotate(math.radians(a))
                c.scale(length * scale, 17)
                c.move_to(0, -1)
                c.curve_to(0.6, -1.15, 1.0, -0.7, 1.0, 0)
                c.curve_to(1.0, 0.7, 0.6, 1.15, 0, 1)
                c.close_path()
            paths.append(self.path(draw))
        return paths, base

    def wing_paths(self, raise_deg, spread, reach, far=False):
        """A wing pivoting at the shoulder: a covert over a fan of primaries."""
        bx, by = self.body_c
        raised = min(max(raise_deg / 100, 0), 1)
        pivot = (bx - 10 + 22 * raised + (18 if far else 0), by - 46 + 8 * raised - (8 if far else 0))
        base = 30 + self.pose.lean - raise_deg
        feathers = []
        count = 6
        for i in range(count):
            t = i / (count - 1)
            angle = base + (t - 0.5) * (8 + 62 * spread) + (0 if spread > 0.3 else t * 4)
            length = (130 - 42 * t if spread > 0.3 else 138 - 34 * t) * reach
            width = 22 - 5 * t

            def draw(c, angle=angle, length=length, width=width):
                c.translate(*pivot)
                c.rotate(math.radians(angle))
                c.translate(6, 0)
                c.scale(length, width)
                c.move_to(0, -1)
                c.curve_to(0.55, -1.25, 1.0, -0.55, 1.0, 0)
                c.curve_to(1.0, 0.35, 0.6, 0.9, 0, 1)
                c.close_path()
            feathers.append(self.path(draw))
        covert = self.path(lambda c: (
            c.translate(*pivot), c.rotate(math.radians(base - 4)), c.translate(34, 0),
            c.scale(50, 31), c.arc(0, 0, 1, 0, 2 * math.pi), c.close_path()))
        return feathers, covert, pivot, base

    # Drawing --------------------------------------------------------------------------------
    def body_gradient(self):
        bx, by = self.body_c
        g = cairo.RadialGradient(bx - 90, by - 140, 20, bx - 30, by - 40, 220)
        g.add_color_stop_rgba(0.0, *rgb(self.p.light))
        g.add_color_stop_rgba(0.45, *rgb(self.p.body))
        g.add_color_stop_rgba(1.0, *rgb(self.p.dark))
        return g

    def draw(self):
        pose = self.pose
        outline = 10.0
        self.draw_far_wing(outline)
        self.draw_legs()
        tail, tail_base = self.tail_paths()
        body = self.body_paths()
        head = self.head_path()
        crest = self.crest_paths()
        silhouette = tail + body + [head] + crest
        self.stroke(silhouette, self.p.outline, outline)
        self.fill(tail, self.tail_gradient(tail_base))
        self.draw_tail_lines(tail_base)
        self.fill(crest, self.p.dark)
        self.fill(body + [head], self.body_gradient())
        self.draw_belly(body + [head])
        wing = self.draw_near_wing(outline)
        # Where the head lies over the wing, draw it again with its outline.
        c = self.c
        c.save()
        for p in wing:
            c.append_path(p)
        c.clip()
        self.stroke([head], self.p.outline, outline)
        self.fill([head], self.body_gradient())
        c.restore()
        self.draw_head_gloss()
        if pose.head_view == "front":
            self.draw_front_face()
        else:
            self.draw_profile_face()

    def tail_gradient(self, base):
        g = cairo.LinearGradient(base[0], base[1], base[0] + 110, base[1] + 70)
        g.add_color_stop_rgba(0, *rgb(self.p.dark))
        g.add_color_stop_rgba(1, *rgb(self.p.tail))
        return g

    def draw_tail_lines(self, base):
        c = self.c
        pose = self.pose
        length = 100 * self.b.tail_length
        for angle in (31, 41):
            a = angle - pose.tail_tilt + (angle - 36) * pose.tail_spread * 1.4 + pose.lean * 0.5
            c.new_path()
            c.save()
            c.translate(*base)
            c.rotate(math.radians(a))
            c.move_to(length * 0.35, 0)
            c.line_to(length * 0.86, 0)
            c.restore()
            self.set(rgb(self.p.wing_edge, 0.55))
            c.set_line_width(3)
            c.set_line_cap(cairo.LINE_CAP_ROUND)
            c.stroke()

    def draw_belly(self, clip_paths):
        c = self.c
        bx, by = self.body_c
        hx, hy = self.head_c
        c.save()
        for p in clip_paths:
            c.append_path(p)
        c.set_fill_rule(cairo.FILL_RULE_WINDING)
        c.clip()
        cx, cy = bx - 66, by + 20
        c.save()
        c.translate(cx, cy)
        c.rotate(math.radians(18))
        c.scale(1.0, 1.25 * self.pose.squash)
        g = cairo.RadialGradient(-14, -18, 6, 0, 0, 70)
        g.add_color_stop_rgba(0, *rgb(self.p.belly))
        g.add_color_stop_rgba(0.55, *rgb(self.p.belly, 0.9))
        g.add_color_stop_rgba(1, *rgb(self.p.belly, 0))
        c.arc(0, 0, 70, 0, 2 * math.pi)
        c.set_source(g)
        c.fill()
        c.restore()
        # A throat patch under the beak, lighter still.
        if self.pose.head_view == "profile":
            c.append_path(self.ellipse(hx - 36, hy + 44, 34, 26, -24))
            g2 = cairo.RadialGradient(hx - 36, hy + 44, 4, hx - 36, hy + 44, 40)
            g2.add_color_stop_rgba(0, *rgb(self.p.belly, 0.8))
            g2.add_color_stop_rgba(1, *rgb(self.p.belly, 0))
            c.set_source(g2)
            c.fill()
        c.restore()

    def wing_gradient(self, pivot, base, far):
        a = math.radians(base)
        g = cairo.LinearGradient(pivot[0], pivot[1], pivot[0] + 150 * math.cos(a), pivot[1] + 150 * math.sin(a))
        colour = self.p.dark if far else self.p.wing
        g.add_color_stop_rgba(0, *rgb(self.p.body if not far else self.p.dark))
        g.add_color_stop_rgba(0.5, *rgb(colour))
        g.add_color_stop_rgba(1, *rgb(self.p.tail))
        return g

    def draw_wing(self, raise_deg, spread, reach, outline, far):
        feathers, covert, pivot, base = self.wing_paths(raise_deg, spread, reach, far)
        self.stroke(feathers + [covert], self.p.outline, outline)
        grad = self.wing_gradient(pivot, base, far)
        # Feathers from the longest (outermost) down, each edged with a lighter line.
        for p in feathers:
            self.fill([p], grad)
            self.stroke([p], rgb(self.p.wing_edge, 0.35 if far else 0.6), 2.5)
        self.fill([covert], self.p.body if not far else self.p.dark)
        self.draw_covert_scallops(pivot, base, far)
        return feathers + [covert]

    def draw_covert_scallops(self, pivot, base, far):
        c = self.c
        c.save()
        c.translate(*pivot)
        c.rotate(math.radians(base - 6))
        for i, (x, y, r) in enumerate(((40, -10, 12), (54, 6, 12), (66, -6, 11), (30, 10, 10))):
            c.new_path()
            c.arc(x, y, r, math.radians(-70), math.radians(80))
            self.set(rgb(self.p.wing_edge, 0.35 if far else 0.55))
            c.set_line_width(2.5)
            c.set_line_cap(cairo.LINE_CAP_ROUND)
            c.stroke()
        c.restore()

    def draw_far_wing(self, outline):
        if self.pose.far_wing is None:
            return
        self.draw_wing(self.pose.far_wing, self.pose.wing_spread, self.pose.wing_reach, outline, True)

    def draw_near_wing(self, outline):
        pose = self.pose
        return self.draw_wing(pose.wing, pose.wing_spread, pose.wing_reach, outline, False)

    def draw_legs(self):
        c = self.c
        pose = self.pose
        feet_y = self.FEET_Y - pose.lift
        top_y = self.body_c[1] + 60
        for i, x in enumerate((self.FEET_X - 18, self.FEET_X + 14)):
            if pose.legs == "tucked":
                points = [(x + 4, top_y), (x + 22, top_y + 24)]
                toes = [((x + 22, top_y + 24), (x + 34, top_y + 20)), ((x + 22, top_y + 24), (x + 32, top_y + 32))]
            elif pose.legs == "stretched" and i == 1:
                points = [(x, top_y), (x + 56, feet_y - 22)]
                end = points[-1]
                toes = [(end, (end[0] + 16, end[1] + 2)), (end, (end[0] + 12, end[1] + 12))]
            else:
                length = (feet_y - top_y) * pose.leg_length
                foot = (x - 4, top_y + length)
                points = [(x, top_y), foot]
                toes = [(foot, (foot[0] - 22, foot[1] + 1)), (foot, (foot[0] - 12, foot[1] + 4)),
                        (foot, (foot[0] + 11, foot[1] + 2))]
            for width, colour in ((11, self.p.outline), (6, self.p.legs)):
                c.new_path()
                c.move_to(*points[0])
                c.line_to(*points[1])
                for a, b in toes:
                    c.move_to(*a)
                    c.line_to(*b)
                self.set(colour)
                c.set_line_width(width)
                c.set_line_cap(cairo.LINE_CAP_ROUND)
                c.set_line_join(cairo.LINE_JOIN_ROUND)
                c.stroke()

    def draw_head_gloss(self):
        c = self.c
        c.save()
        self.head_transform(c)
        g = cairo.RadialGradient(-8, -44, 2, -8, -44, 40)
        g.add_color_stop_rgba(0, 1, 1, 1, 0.30)
        g.add_color_stop_rgba(1, 1, 1, 1, 0)
        c.scale(1.4, 0.8)
        c.arc(-4, -52, 34, 0, 2 * math.pi)
        c.set_source(g)
        c.fill()
        c.restore()

    def draw_profile_face(self):
        c = self.c
        c.save()
        self.head_transform(c)
        self.draw_beak_profile(c)
        # Blush behind and below the eye.
        g = cairo.RadialGradient(-4, 24, 2, -4, 24, 22)
        g.add_color_stop_rgba(0, *rgb(self.p.blush, 0.55))
        g.add_color_stop_rgba(1, *rgb(self.p.blush, 0))
        c.arc(-4, 24, 22, 0, 2 * math.pi)
        c.set_source(g)
        c.fill()
        self.draw_eye(c, -22, -8, 19, self.pose.eye)
        c.restore()

    def draw_beak_profile(self, c):
        r = self.head_r
        gap = 16 * self.pose.beak_open
        x0 = -r + 8
        # Lower mandible, opened by turning it down about the gape.
        c.save()
        c.translate(x0 + 10, 10)
        c.rotate(math.radians(-gap * 1.6))
        c.new_path()
        c.move_to(0, -2)
        c.curve_to(-14, 0, -28, 2, -38, 4)
        c.curve_to(-26, 12, -8, 16, 4, 14)
        c.close_path()
        self.beak_fill(c, self.p.beak_lower)
        c.restore()
        # Upper mandible, a hooked wedge.
        c.new_path()
        c.move_to(x0 + 14, -16)
        c.curve_to(x0 - 6, -18, x0 - 34, -6, x0 - 44, 6)
        c.curve_to(x0 - 30, 4, x0 - 8, 6, x0 + 16, 10)
        c.close_path()
        self.beak_fill(c, self.p.beak)
        # Nostril.
        c.new_path()
        c.arc(x0 - 6, -6, 2.4, 0, 2 * math.pi)
        self.set(rgb(self.p.outline, 0.7))
        c.fill()

    def beak_fill(self, c, colour):
        path = c.copy_path()
        self.set(self.p.outline)
        c.set_line_width(6)
        c.set_line_join(cairo.LINE_JOIN_ROUND)
        c.stroke()
        c.append_path(path)
        self.set(colour)
        c.fill()

    def draw_eye(self, c, x, y, r, eye, slant=1.0):
        outline = rgb(self.p.outline)
        if eye.happy:
            c.new_path()
            c.arc(x, y + r * 0.45, r * 0.85, math.radians(200), math.radians(340))
            c.set_source_rgba(*outline)
            c.set_line_width(5.5)
            c.set_line_cap(cairo.LINE_CAP_ROUND)
            c.stroke()
            return
        if eye.open <= 0.02:
            c.new_path()
            c.arc(x, y - r * 0.35, r * 0.9, math.radians(30), math.radians(150))
            c.set_source_rgba(*outline)
            c.set_line_width(5.5)
            c.set_line_cap(cairo.LINE_CAP_ROUND)
            c.stroke()
            return
        # Eye ring, then the iris with its pupil and glints.
        c.new_path()
        c.arc(x, y, r + 5, 0, 2 * math.pi)
        c.set_source_rgba(*rgb(self.p.eye_ring, 0.9))
        c.fill()
        c.save()
        c.new_path()
        c.arc(x, y, r, 0, 2 * math.pi)
        c.clip()
        g = cairo.RadialGradient(x, y - r * 0.3, 1, x, y, r)
        g.add_color_stop_rgba(0, *rgb(self.p.iris))
        g.add_color_stop_rgba(1, *rgb(self.p.iris_dark))
        c.set_source(g)
        c.paint()
        lx, ly = eye.look
        c.arc(x + lx * r, y + ly * r, r * 0.55, 0, 2 * math.pi)
        c.set_source_rgba(*rgb(self.p.pupil))
        c.fill()
        c.arc(x + lx * r - r * 0.28, y + ly * r - r * 0.3, r * 0.24, 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 1, 0.95)
        c.fill()
        c.arc(x + lx * r + r * 0.3, y + ly * r + r * 0.28, r * 0.1, 0, 2 * math.pi)
        c.set_source_rgba(1, 1, 1, 0.8)
        c.fill()
        # Lids in the feather colour, edged with the outline.
        if eye.open < 1.0:
            edge = y - r + 2 * r * (1 - eye.open)
            c.new_path()
            c.move_to(x - r - 2, y - r - 6)
            c.line_to(x + r + 2, y - r - 6)
            c.line_to(x + r + 2, edge - 3 * (slant - 1))
            c.curve_to(x + r * 0.4, edge + 4, x - r * 0.4, edge + 4, x - r - 2, edge + 3 * (slant - 1))
            c.close_path()
            self.fill_with_body(c)
            c.move_to(x + r + 2, edge - 3 * (slant - 1))
            c.curve_to(x + r * 0.4, edge + 4, x - r * 0.4, edge + 4, x - r - 2, edge + 3 * (slant - 1))
            c.set_source_rgba(*outline)
            c.set_line_width(4)
            c.stroke()
        if eye.lower > 0:
            edge = y + r - 2 * r * eye.lower
            c.new_path()
            c.move_to(x - r - 2, y + r + 6)
            c.line_to(x + r + 2, y + r + 6)
            c.line_to(x + r + 2, edge)
            c.curve_to(x + r * 0.4, edge - 3, x - r * 0.4, edge - 3, x - r - 2, edge)
            c.close_path()
            self.fill_with_body(c)
            c.move_to(x + r + 2, edge)
            c.curve_to(x + r * 0.4, edge - 3, x - r * 0.4, edge - 3, x - r - 2, edge)
            c.set_source_rgba(*outline)
            c.set_line_width(3)
            c.stroke()
        c.restore()
        c.new_path()
        c.arc(x, y, r, 0, 2 * math.pi)
        c.set_source_rgba(*outline)
        c.set_line_width(3.5)
        c.stroke()

    def fill_with_body(self, c):
        """Fills the current path with the body's gradient as laid out in frame coordinates."""
        c.save()
        c.set_matrix(self.frame_matrix)
        c.set_source(self.body_gradient())
        c.fill()
        c.restore()

    def draw_front_face(self):
        c = self.c
        c.save()
        self.head_transform(c)
        eye = self.pose.eye
        for side in (-1, 1):
            g = cairo.RadialGradient(side * 40, 26, 2, side * 40, 26, 20)
            g.add_color_stop_rgba(0, *rgb(self.p.blush, 0.55))
            g.add_color_stop_rgba(1, *rgb(self.p.blush, 0))
            c.new_path()
            c.arc(side * 40, 26, 20, 0, 2 * math.pi)
            c.set_source(g)
            c.fill()
            self.draw_eye(c, side * 30, -6, 16, replace(eye, look=(0.0, 0.05)))
        # The beak seen from the front: a small diamond, upper half lighter.
        gap = 10 * self.pose.beak_open
        c.new_path()
        c.move_to(0, 4)
        c.curve_to(8, 6, 13, 12, 14, 16)
        c.line_to(-14, 16)
        c.curve_to(-13, 12, -8, 6, 0, 4)
        c.close_path()
        self.beak_fill(c, self.p.beak)
        c.new_path()
        c.move_to(-13, 17 + gap)
        c.line_to(13, 17 + gap)
        c.curve_to(10, 26 + gap, 4, 32 + gap, 0, 34 + gap)
        c.curve_to(-4, 32 + gap, -10, 26 + gap, -13, 17 + gap)
        c.close_path()
        self.beak_fill(c, self.p.beak_lower)
        c.restore()


# Poses of each sheet, frame 0 to 7 ----------------------------------------------------------
HALF = Eye(open=0.5)
SHUT = Eye(open=0.0)

SHEETS = {
    "idle": [
        REST,
        replace(REST, breathe=3, head_dy=-1.5, crest_sway=-3),
        replace(REST, eye=HALF),
        replace(REST, eye=SHUT),
        replace(REST, eye=Eye(open=0.55)),
        REST,
        replace(REST, breathe=2, tail_tilt=4, crest_sway=3),
        replace(REST, breathe=-1, head_dy=1, tail_tilt=-3, crest_sway=-1),
    ],
    "look": [
        REST,
        replace(REST, head_dy=-12, head_tilt=8, breathe=2, eye=Eye(look=(-0.2, -0.2))),
        replace(REST, head_dy=-10, head_tilt=26, breathe=2, eye=Eye(look=(-0.1, -0.42)), crest_sway=-6),
        replace(REST, head_dy=-6, head_view="front", breathe=1),
        replace(REST, head_dy=-6, head_view="front", head_tilt=-9, breathe=1, crest_sway=4),
        replace(REST, head_dx=-14, head_dy=16, head_tilt=-24, lean=5, eye=Eye(look=(-0.2, 0.4)), crest_sway=5),
        replace(REST, head_dy=-3, head_tilt=4, eye=Eye(look=(-0.25, -0.1))),
        replace(REST, head_dy=-1, crest_sway=-2),
    ],
    "reaction": [
        REST,
        replace(REST, head_dx=14, head_dy=-4, head_view="back", head_tilt=6, eye=Eye(look=(-0.35, 0.0)), crest_sway=-8),
        replace(REST, head_dx=-4, lean=3, eye=Eye(open=0.55, lower=0.25, look=(-0.35, 0.05))),
        replace(REST, head_dy=-8, head_view="front", breathe=2),
        replace(REST, head_dy=-10, head_tilt=6, wing=100, wing_spread=1.0, far_wing=112, tail_spread=0.8,
                tail_tilt=6, eye=Eye(look=(-0.2, -0.15)), crest_sway=-10),
        replace(REST, head_dy=-12, head_tilt=18, beak_open=1.0, breathe=4, eye=Eye(look=(-0.15, -0.25)), crest_sway=-6),
        replace(REST, head_dy=-4, head_tilt=6, breathe=3, eye=Eye(happy=True), crest_sway=-4),
        REST,
    ],
    "hop": [
        REST,
        replace(REST, squash=0.9, lean=6, head_dy=6, leg_length=0.7, tail_tilt=8, wing=6),
        replace(REST, lift=16, squash=1.05, lean=-6, leg_length=1.25, wing=30, wing_spread=0.5, tail_tilt=-8),
        replace(REST, lift=24, legs="tucked", wing=60, wing_spread=0.9, far_wing=70, tail_spread=0.6, crest_sway=-8),
        replace(REST, lift=23, legs="tucked", wing=18, wing_spread=0.6, far_wing=24, tail_spread=0.4, crest_sway=4),
        replace(REST, lift=12, lean=4, wing=44, wing_spread=0.7, far_wing=52, leg_length=1.2, tail_tilt=10),
        replace(REST, squash=0.9, lean=4, head_dy=5, leg_length=0.72, wing=10, tail_tilt=10),
        replace(REST, breathe=2, head_dy=-2),
    ],
    "flight": [
        replace(REST, lift=18, legs="tucked", lean=-8, wing=105, wing_spread=1.0, far_wing=115, tail_spread=0.8, crest_sway=-10),
        replace(REST, lift=20, legs="tucked", lean=-6, wing=60, wing_spread=1.0, far_wing=68, tail_spread=0.8, crest_sway=-8),
        replace(REST, lift=23, legs="tucked", lean=-4, wing=10, wing_spread=1.0, far_wing=16, tail_spread=0.9, crest_sway=-6),
        replace(REST, lift=22, legs="tucked", lean=-4, wing=-35, wing_spread=0.8, far_wing=-30, tail_spread=0.9, crest_sway=-4),
        replace(REST, lift=19, legs="tucked", lean=-6, wing=-20, wing_spread=0.5, far_wing=-14, tail_spread=0.7, crest_sway=-4),
        replace(REST, lift=17, legs="tucked", lean=-8, wing=30, wing_spread=0.7, far_wing=38, tail_spread=0.7, crest_sway=-8),
        replace(REST, lift=17, legs="tucked", lean=-8, wing=75, wing_spread=0.9, far_wing=85, tail_spread=0.8, crest_sway=-10),
        replace(REST, lift=18, legs="tucked", lean=-8, wing=118, wing_spread=1.0, far_wing=126, tail_spread=0.8, crest_sway=-12),
    ],
    "stretch": [
        REST,
        replace(REST, lean=8, head_dx=-8, head_dy=8, tail_tilt=6),
        replace(REST, lean=10, head_dx=-12, head_dy=10, wing=-32, wing_spread=0.8, wing_reach=1.15,
                legs="stretched", tail_spread=1.0, tail_tilt=10),
        replace(REST, lean=10, head_dx=-12, head_dy=10, wing=-38, wing_spread=1.0, wing_reach=1.2,
                legs="stretched", tail_spread=1.0, tail_tilt=12, eye=HALF),
        replace(REST, lean=2, head_dy=2, tail_tilt=2),
        replace(REST, head_dy=-10, head_tilt=14, wing=125, wing_spread=1.0, far_wing=132, wing_reach=1.1, breathe=3),
        replace(REST, head_dy=-14, head_tilt=24, wing=132, wing_spread=1.0, far_wing=140, wing_reach=1.15,
                beak_open=1.0, eye=SHUT, breathe=4),
        replace(REST, breathe=2, crest_sway=-2),
    ],
}


# Output -------------------------------------------------------------------------------------
def png_with_phys(surface):
    """Cairo's PNG with a pHYs chunk (72 dpi) after the header, as the sheets declare one."""
    buffer = io.BytesIO()
    surface.write_to_png(buffer)
    data = buffer.getvalue()
    ihdr_end = 8 + 8 + 13 + 4
    payload = struct.pack(">IIB", 2835, 2835, 1)
    chunk = struct.pack(">I", len(payload)) + b"pHYs" + payload
    chunk += struct.pack(">I", zlib.crc32(b"pHYs" + payload) & 0xFFFFFFFF)
    return data[:ihdr_end] + chunk + data[ihdr_end:]


def draw_sheet(build, poses, name):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, FRAME * COLUMNS, FRAME * ROWS)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    for index, pose in enumerate(poses):
        ctx.save()
        ctx.translate((index % COLUMNS) * FRAME, (index // COLUMNS) * FRAME)
        ctx.rectangle(0, 0, FRAME, FRAME)
        ctx.clip()
        ctx.translate(build.shift, 8)
        Bird(ctx, build, pose).draw()
        ctx.restore()
    check_frames(surface, name)
    return surface


def check_frames(surface, name, margin=2):
    """Every frame holds a bird that stays clear of the frame's edges."""
    surface.flush()
    stride, data = surface.get_stride(), surface.get_data()
    for index in range(COLUMNS * ROWS):
        x0, y0 = (index % COLUMNS) * FRAME, (index // COLUMNS) * FRAME
        drawn = 0
        for y in range(y0, y0 + FRAME):
            row = data[y * stride + x0 * 4:(y * stride + (x0 + FRAME) * 4)]
            alpha = row[3::4]
            inside_y = margin <= y - y0 < FRAME - margin
            for x in (*range(margin), *range(FRAME - margin, FRAME)):
                if alpha[x]:
                    raise SystemExit(f"{name} frame {index}: drawn at the edge ({x}, {y - y0})")
            if not inside_y and any(alpha):
                raise SystemExit(f"{name} frame {index}: drawn at the edge (row {y - y0})")
            drawn += sum(1 for a in alpha if a > 200)
        if drawn < FRAME * FRAME // 10:
            raise SystemExit(f"{name} frame {index}: no bird drawn")


def draw_icon(size):
    """The app icon: vessik on a rounded dark-teal tile."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    ctx = cairo.Context(surface)
    s = size / 256
    ctx.scale(s, s)
    radius, inset = 56, 8
    ctx.new_path()
    ctx.arc(256 - inset - radius, inset + radius, radius, -math.pi / 2, 0)
    ctx.arc(256 - inset - radius, 256 - inset - radius, radius, 0, math.pi / 2)
    ctx.arc(inset + radius, 256 - inset - radius, radius, math.pi / 2, math.pi)
    ctx.arc(inset + radius, inset + radius, radius, math.pi, 3 * math.pi / 2)
    ctx.close_path()
    g = cairo.LinearGradient(0, 0, 180, 256)
    g.add_color_stop_rgba(0, *rgb("#1f3a40"))
    g.add_color_stop_rgba(1, *rgb("#0c171f"))
    ctx.set_source(g)
    ctx.fill_preserve()
    ctx.set_source_rgba(*rgb("#467e70"))
    ctx.set_line_width(6)
    ctx.stroke()
    ctx.save()
    ctx.translate(122, 132)
    ctx.scale(0.6, 0.6)
    ctx.translate(-212, -206)
    Bird(ctx, VESSIK, REST).draw()
    ctx.restore()
    return surface


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(png) + 8) + png for kind, png in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, png in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        blobs += png
        offset += len(png)
    return header + entries + blobs


def main():
    for name, build in (("vessik", VESSIK), ("lorrin", LORRIN)):
        for action, poses in SHEETS.items():
            write(os.path.join(SHEET_DIR, f"{name}-{action}.png"), png_with_phys(draw_sheet(build, poses, f"{name}-{action}")))
    png = {size: png_with_phys(draw_icon(size)) for size in (16, 24, 32, 48, 64, 128, 256, 512)}
    write(os.path.join(ICON_DIR, "32x32.png"), png[32])
    write(os.path.join(ICON_DIR, "128x128.png"), png[128])
    write(os.path.join(ICON_DIR, "128x128@2x.png"), png[256])
    write(os.path.join(ICON_DIR, "icon.icns"), icns([
        (b"icp4", png[16]), (b"icp5", png[32]), (b"icp6", png[64]), (b"ic07", png[128]),
        (b"ic08", png[256]), (b"ic09", png[512]), (b"ic11", png[32]), (b"ic12", png[64]),
        (b"ic13", png[256]), (b"ic14", png[512]),
    ]))
    write(os.path.join(ICON_DIR, "icon.ico"), ico([(size, png[size]) for size in (16, 24, 32, 48, 64, 256)]))


if __name__ == "__main__":
    main()
