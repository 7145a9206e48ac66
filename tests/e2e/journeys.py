#!/usr/bin/env python3
"""The end-to-end journeys: the real program in its real WebKitGTK window, driven through
WebKitWebDriver against the fake service on 127.0.0.1.

Runs inside an X display with a compositor and a patterned root background, a D-Bus session and
an unlocked keyring (tests/e2e/run.sh sets them up). Each journey starts its own fake service and
program with empty configuration, data and cache folders, saves screenshots of the X window (so
the desktop shows through the transparent parts) under the output folder, and checks what the
page shows and what the fake received.

  journeys.py BUILD_DIR OUTPUT_DIR [JOURNEY...]
"""

import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.request

# The window's logical size in each mode (both birds unless said otherwise).
SIZE_EXPANDED = (420, 680)
SIZE_COLLAPSED = (300, 192)
SIZE_CARD = (300, 290)
SIZE_POPOVER = (300, 450)
SIZE_ONE_BIRD = (240, 192)
SIZE_ONE_BIRD_CARD = (240, 290)

SERVICE_ORIGIN_FIELD = "#base"
CREDENTIAL_SERVICE = "io.quorvantis.kolva"


class JourneyFailed(Exception):
    pass


def http_json(method, url, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(request, timeout=timeout) as response:
            return json.loads(response.read() or b"null")
    except urllib.error.HTTPError as error:
        return json.loads(error.read() or b"null")


def processes():
    """Every process now running: its pid, with its name, state and parent's pid."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state, parent = stat.rsplit(")", 1)[1].split()[:2]
        found[int(entry)] = (name, state, int(parent))
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(what, check, timeout=20.0, interval=0.1):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except JourneyFailed:
            pass
        time.sleep(interval)
    raise JourneyFailed(f"timed out waiting for {what} (last: {last!r})")


class Driver:
    """A WebDriver session with the program, on WebKitWebDriver's HTTP interface."""

    def __init__(self, program, env, log):
        self.port = free_port()
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                        stdout=log, stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_until("the driver", lambda: self._status_ready(), timeout=15)
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": program, "args": []}}}}
        reply = http_json("POST", f"{self.base}/session", caps)
        value = reply.get("value", {})
        if "sessionId" not in value:
            raise JourneyFailed(f"no session: {reply}")
        self.session = f"{self.base}/session/{value['sessionId']}"

    def _status_ready(self):
        try:
            return http_json("GET", f"{self.base}/status", timeout=2)["value"]["ready"] is not None
        except (OSError, KeyError, ValueError):
            return False

    def call(self, method, path, body=None):
        reply = http_json(method, self.session + path, body)
        value = reply.get("value") if isinstance(reply, dict) else None
        if isinstance(value, dict) and "error" in value:
            raise JourneyFailed(f"{path}: {value['error']}: {value.get('message')}")
        return value

    def run(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def element(self, css):
        found = self.call("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def click(self, css):
        wait_until(f"{css} to show", lambda: self.run(
            "const e = document.querySelector(arguments[0]); return !!e && !e.disabled;", css))
        self.call("POST", f"/element/{self.element(css)}/click", {})

    def click_text(self, css, text):
        """Clicks the first element matching css whose text contains text."""
        wait_until(f"{css} '{text}'", lambda: self.run(
            "return [...document.querySelectorAll(arguments[0])]"
            ".some(e => e.textContent.includes(arguments[1]))", css, text))
        self.run("[...document.querySelectorAll(arguments[0])]"
                 ".find(e => e.textContent.includes(arguments[1])).click()", css, text)

    def type(self, css, text):
        element = self.element(css)
        self.call("POST", f"/element/{element}/clear", {})
        self.call("POST", f"/element/{element}/value", {"text": text})

    def text(self, css):
        return self.run("const e = document.querySelector(arguments[0]);"
                        "return e ? e.textContent.trim() : null;", css)

    def wait_text(self, css, expected, timeout=20.0):
        return wait_until(f"{css} to read {expected!r}",
                          lambda: (t := self.text(css)) is not None and expected in t and t,
                          timeout=timeout)

    def close(self):
        try:
            http_json("DELETE", self.session, timeout=10)
        except OSError:
            pass
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Journey:
    """One fake service, one program with empty folders, one driver session."""

    def __init__(self, name, build, out, scenario):
        self.name = name
        self.build = build
        self.out = out
        self.shots = []
        self.home = tempfile.mkdtemp(prefix=f"kolva-e2e-{name}-")
        # No connection left in the keyring by an earlier journey.
        subprocess.run(["secret-tool", "clear", "service", CREDENTIAL_SERVICE], check=False)
        self.fake = subprocess.Popen([os.path.join(build, "tests/e2e/kolva_e2e_fake_service"),
                                      scenario], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        self.origin = json.loads(self.fake.stdout.readline())["origin"]
        self.env = self._program_env()
        self.driver = None
        self.window_manager = start_window_manager(WINDOW_MANAGERS.get(name))

    def _program_env(self):
        env = dict(os.environ)
        for folder in ("config", "data", "cache"):
            path = os.path.join(self.home, folder)
            os.makedirs(path)
            env[f"XDG_{folder.upper()}_HOME"] = path
        # The browser the program opens is a script that writes down the address it was given.
        tools = os.path.join(self.home, "bin")
        os.makedirs(tools)
        opener = os.path.join(tools, "xdg-open")
        with open(opener, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.home}/opened.txt"\n')
        os.chmod(opener, 0o755)
        env["PATH"] = tools + os.pathsep + env["PATH"]
        # Nothing leaves the machine: the service on 127.0.0.1 is reached directly, everything
        # else (the model provider, the maker's site) through the fake as the proxy.
        env["http_proxy"] = env["https_proxy"] = self.origin
        env["no_proxy"] = "127.0.0.1"
        env.pop("HTTP_PROXY", None)
        env.pop("HTTPS_PROXY", None)
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        env["UBSAN_OPTIONS"] = "print_stacktrace=1"
        env["NO_AT_BRIDGE"] = "1"  # no accessibility bus to start
        return env

    def start(self, record_exit=False):
        """Starts the program through a new driver session. With `record_exit`, the program runs
        under a small wrapper that writes its exit status to exit-status.txt in the home."""
        # What the program and the driver write goes to a log beside the screenshots.
        if not hasattr(self, "log"):
            self.log = open(os.path.join(self.out, f"{self.name}.log"), "w")
        program = os.path.join(self.build, "src/main/kolva")
        if record_exit:
            program = self._exit_recorder(program)
        self.driver = Driver(program, self.env, self.log)
        self.driver.wait_text("main", "", timeout=30)
        self.wait_for_first_paint()
        # Every status the page shows, and every text of the last answer, however briefly.
        self.driver.run("""
          window.__statuses = [];
          window.__answers = [];
          window.__statusBoxes = [];
          const seen = () => {
            const s = document.querySelector('.status');
            const t = s ? s.textContent.trim() : null;
            if (t && window.__statuses.at(-1) !== t) {
              window.__statuses.push(t);
              const r = s.getBoundingClientRect();
              window.__statusBoxes.push({text: t, left: r.left, right: r.right, top: r.top,
                                         bottom: r.bottom});
            }
            const answers = document.querySelectorAll('article.assistant');
            const a = answers.length ? answers[answers.length - 1].textContent.trim() : null;
            if (a && window.__answers.at(-1) !== a) window.__answers.push(a);
          };
          new MutationObserver(seen).observe(document.body,
            {subtree: true, childList: true, characterData: true});
          seen();""")
        return self.driver

    def _exit_recorder(self, program):
        wrapper = os.path.join(self.home, "bin", "kolva-recording-exit")
        with open(wrapper, "w") as f:
            f.write(f'''#!/bin/sh
"{program}" "$@" &
child=$!
trap 'kill $child' TERM INT
wait $child
status=$?
echo $status > "{self.home}/exit-status.txt"
exit $status
''')
        os.chmod(wrapper, 0o755)
        return wrapper

    def wait_for_exit(self, timeout=20.0):
        """The exit status the wrapper wrote once the program ended by itself."""
        path = os.path.join(self.home, "exit-status.txt")
        wait_until("the program to exit", lambda: os.path.exists(path)
                   and open(path).read().strip(), timeout=timeout)
        with open(path) as f:
            status = int(f.read().strip())
        self.driver.close()
        self.driver = None
        return status

    def quit_with_the_button(self):
        """Presses the panel's quit button and waits for the program to end with status 0."""
        try:
            self.driver.click('button[aria-label="Quit Quorvantis"]')
        except JourneyFailed:
            pass  # the program may be gone before the driver answers the click
        status = self.wait_for_exit()
        if status != 0:
            raise JourneyFailed(f"the program exited with status {status}")

    def credentials(self):
        """The program's entries in the keyring: entry name to secret. The program labels each
        item with the service and the entry name (secret-tool prints the attributes of items of
        other schemas than its own apart, on standard error)."""
        found = subprocess.run(["secret-tool", "search", "--all", "--unlock", "service",
                                CREDENTIAL_SERVICE], capture_output=True, text=True)
        entries, item = {}, {}
        for line in found.stdout.splitlines() + ["["]:
            if line.startswith("["):  # each item starts with its object path
                if "label" in item:
                    entries[item["label"].removeprefix(CREDENTIAL_SERVICE + " ")] = item.get("secret")
                item = {}
            key, _, value = line.partition(" = ")
            item[key] = value
        return entries

    def requests(self):
        return http_json("GET", self.origin + "/__requests")

    def window_id(self):
        """The program's X window. The program keeps its one window for the driver's session,
        so it is looked for (through every process of the machine) once per session."""
        found = getattr(self, "_window_of_session", None)
        if found and found[0] is self.driver:
            return found[1]
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                              str(self.program_pid())], capture_output=True, text=True).stdout.split()
        if not ids:
            raise JourneyFailed("the window is not on the screen")
        self._window_of_session = (self.driver, ids[-1])
        return ids[-1]

    def window(self):
        """The program's X window: its position and size."""
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window_id()],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split())
        return {k.lower(): int(v) for k, v in values.items() if k != "SCREEN"}

    def running_program(self):
        try:
            return self.program_pid()
        except JourneyFailed:
            return None

    def program_pid(self):
        """The program the driver started (its child, or the child of the wrapper it started)."""
        parents = {pid: (name, parent) for pid, (name, _, parent) in processes().items()}
        for pid, (name, _) in parents.items():
            ancestor = pid
            while name == "kolva" and ancestor in parents and ancestor > 1:
                ancestor = parents[ancestor][1]
                if ancestor == self.driver.process.pid:
                    return pid
        raise JourneyFailed("the program is not running")

    def screen_size(self):
        shown = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                               text=True, check=True).stdout.split()
        return int(shown[0]), int(shown[1])

    def expect_size(self, size, what):
        def matches():
            w = self.window()
            return (w["width"], w["height"]) == size and w
        try:
            wait_until(f"the window at {size[0]}x{size[1]} ({what})", matches, timeout=10)
        except JourneyFailed:
            w = self.window()
            raise JourneyFailed(f"{what}: the window is {w['width']}x{w['height']}, "
                                f"not {size[0]}x{size[1]}")

    def screenshot(self, label):
        """The screen under the window and a margin around it, as composited."""
        time.sleep(0.4)  # the compositor's next frame
        w = self.window()
        margin = 24
        x, y = max(0, w["x"] - margin), max(0, w["y"] - margin)
        path = os.path.join(self.out, f"{self.name}-{label}.png")
        # Where the window's (0, 0) lies in the picture.
        self.shot_origin = (w["x"] - x, w["y"] - y)
        subprocess.run(["import", "-window", "root", "-crop",
                        f"{w['width'] + 2 * margin}x{w['height'] + 2 * margin}+{x}+{y}",
                        "+repage", path], check=True)
        if label != "first-paint":
            self.shots.append(path)
        if label != "failure":
            self.expect_panel_drawn(path)
        return path

    def wait_for_first_paint(self):
        """A started window shows nothing until WebKit's first frame; a user sees it then."""
        def painted():
            self.screenshot("first-paint")
            return True
        wait_until("the window's first frame", painted, timeout=30, interval=0.3)
        os.remove(os.path.join(self.out, f"{self.name}-first-paint.png"))

    def desktop_colours(self, path):
        """The desktop's own colours: the margin right of the window in the same picture."""
        return set(colour_counts(path, self.shot_origin[0] + self.window()["width"] + 2, 0, 16, 64))

    def expect_panel_drawn(self, path):
        """Where the open panel is, the picture shows the panel, not the desktop through it."""
        box = self.driver.run("const p = document.querySelector('.panel');"
                              "if (!p) return null; const r = p.getBoundingClientRect();"
                              "return {left: r.left, top: r.top, width: r.width, height: r.height};")
        if not box:
            return
        inset = 16
        ox, oy = self.shot_origin
        width, height = int(box["width"]) - 2 * inset, int(box["height"]) - 2 * inset
        counts = colour_counts(path, ox + int(box["left"]) + inset, oy + int(box["top"]) + inset,
                               width, height)
        desktop = self.desktop_colours(path)
        through = sum(n for colour, n in counts.items() if colour in desktop)
        if through > 0.01 * width * height:
            raise JourneyFailed(f"{os.path.basename(path)}: {through} of {width * height} pixels "
                                "of the panel show the desktop: the panel was not drawn")

    def stop(self):
        if self.driver:
            program = self.running_program()
            self.driver.close()
            if program and (needed := end_program(program)):
                print(f"note: {self.name}: the program outlived the driver's session; "
                      f"{needed.name} ended it", flush=True)
        if self.window_manager:
            self.window_manager.terminate()
            self.window_manager.wait(10)
        self.fake.stdin.close()
        self.fake.wait(10)
        shutil.rmtree(self.home, ignore_errors=True)


def process_ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def end_program(pid):
    """Waits for the program the driver started to end, and ends it if it does not. Ending
    the driver's session does not wait for the browser it started: under load a program
    outlived its journey by seconds, and its window, still on the screen under the next
    journey's, showed through that window's transparent parts in the next screenshots. Gives
    the signal it took, or None when the program ended by itself."""
    for sig in (None, signal.SIGTERM, signal.SIGKILL):
        if sig:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                return sig
        try:
            wait_until(f"the program {pid} to end", lambda: process_ended(pid), timeout=10)
            return sig
        except JourneyFailed:
            continue
    raise JourneyFailed(f"the program {pid} did not end")


def start_window_manager(program):
    """A window manager on the display for one journey, once it has announced itself; none
    when `program` is None."""
    if not program:
        return None
    # The settings' defaults, never the user's (metacity reads GSettings), no session manager and
    # no accessibility bus.
    env = dict(os.environ, GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1")
    env.pop("SESSION_MANAGER", None)
    manager = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def announced():
        if manager.poll() is not None:
            raise JourneyFailed(f"{program} ended with status {manager.returncode}")
        shown = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True).stdout
        return "window id" in shown
    wait_until(f"{program} to manage the display", announced)
    return manager


def body_of(request):
    """The JSON body of a request the fake recorded (it sends each body as a JSON text)."""
    return json.loads(json.loads(request["body"]))


def statuses(driver):
    return driver.run("return window.__statuses;")


def sign_in_form(driver, origin):
    driver.click('input[value="signin"]')
    driver.click("summary")
    driver.type("#base", origin)


KEY_TOKEN = "qvt_live_e2e-analyst-key"
QUESTION = "Why do new players quit?"
ANSWER = "Most new players stop at level 3, just before the first boss."


def save_key_connection(j):
    """Key mode: the token and the fake's origin saved; the chat view follows."""
    d = j.driver
    d.click('input[value="key"]')
    d.type("#token", KEY_TOKEN)
    d.click("summary")
    d.type("#base", j.origin)
    j.screenshot("setup")
    d.wait_text("button.primary", "Save connection")
    d.click("button.primary")
    d.wait_text(".game-picker button", "Skyward", timeout=30)


def choose_game(d, name):
    d.click(".game-picker button")
    d.click_text(".game-list button", name)
    d.wait_text(".game-picker button", name)


def chat_requests(j):
    return [r for r in j.requests() if r["method"] == "POST" and r["path"].endswith("/agent/chat")]


def wait_for_answer(d, timeout=40):
    d.wait_text(".status", "Your answer is ready.", timeout=timeout)
    return d.run("const a = document.querySelectorAll('article.assistant');"
                 "return a[a.length - 1].textContent;")


def colour_counts(path, x, y, width, height):
    """How many pixels of a rectangle of a picture have each colour ("#RRGGBB")."""
    out = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "-format", "%c", "histogram:info:-"],
                         capture_output=True, text=True, check=True)
    counts = {}
    for line in out.stdout.splitlines():
        count, _, rest = line.strip().partition(":")
        colour = next((word for word in rest.split() if word.startswith("#")), None)
        if count.isdigit() and colour:
            counts[colour[:7]] = counts.get(colour[:7], 0) + int(count)
    return counts


def pixels(path, x, y, width, height):
    """The pixels of a rectangle of a picture, row by row, each an (r, g, b) tuple."""
    raw = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    if len(raw) != 3 * width * height:
        raise JourneyFailed(f"{os.path.basename(path)} holds no {width}x{height} at {x},{y}")
    return [[tuple(raw[3 * (row * width + col):3 * (row * width + col) + 3])
             for col in range(width)] for row in range(height)]


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


# The boxes of every piece of text under an element: what it draws of its own over its background.
TEXT_BOXES = """
  const boxes = [];
  const walker = document.createTreeWalker(document.querySelector(arguments[0]),
                                           NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const r of range.getClientRects()) boxes.push({left: r.left, top: r.top,
                                                        right: r.right, bottom: r.bottom});
  }
  return boxes;"""


def expect_opaque_over(j, path, css, background, alpha, inset, radius):
    """Inside the box of the element `css`, away from its border, its rounded corners and its
    own text, every pixel is its background colour blended over whatever lies below at `alpha`:
    nothing beneath may show more than the (1 - alpha) that the colour lets through."""
    box = j.driver.run("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};", css)
    # Its own text, with a margin for antialiasing.
    own = [(b["left"] - 2, b["top"] - 2, b["right"] + 2, b["bottom"] + 2)
           for b in j.driver.run(TEXT_BOXES, css)]
    left, top = int(box["left"]) + inset, int(box["top"]) + inset
    right, bottom = int(box["right"]) - inset, int(box["bottom"]) - inset
    ox, oy = j.shot_origin
    picture = pixels(path, ox + left, oy + top, right - left, bottom - top)
    want = hex_colour(background)
    # The most a channel can move when the (1 - alpha) below is anything from black to white,
    # and one step of rounding.
    allowed = [(1 - alpha) * max(c, 255 - c) + 1 for c in want]
    checked, worst, worst_at = 0, 0.0, None
    for row, line in enumerate(picture):
        y = top + row + 0.5
        for col, colour in enumerate(line):
            x = left + col + 0.5
            near_x = min(x - box["left"], box["right"] - x)
            near_y = min(y - box["top"], box["bottom"] - y)
            if near_x < radius and near_y < radius:
                continue  # a rounded corner
            if any(l <= x <= r and t <= y <= b for l, t, r, b in own):
                continue
            checked += 1
            excess = max(abs(c - w) / a for c, w, a in zip(colour, want, allowed))
            if excess > worst:
                worst, worst_at = excess, (int(x), int(y), colour)
    if checked < 0.3 * (right - left) * (bottom - top):
        raise JourneyFailed(f"{os.path.basename(path)}: only {checked} pixels of {css} left to check")
    if worst > 1:
        x, y, colour = worst_at
        raise JourneyFailed(f"{os.path.basename(path)}: {css} shows what lies beneath: at {x},{y} "
                            f"it is #{bytes(colour).hex()}, its background {background} at "
                            f"{alpha:.0%} lets through at most {[round(a) for a in allowed]}")
    return checked


def expect_radio_rings(j, path):
    """Every radio button of the mode choice stands out from the option it sits in: a good part
    of its box differs clearly from the option's background beside it."""
    radios = j.driver.run("""
      return [...document.querySelectorAll('.modes input')].map(e => {
        const r = e.getBoundingClientRect(), o = e.closest('label').getBoundingClientRect();
        return {value: e.value, left: r.left, top: r.top, width: r.width, height: r.height,
                optionLeft: o.left};
      });""")
    if len(radios) != 3:
        raise JourneyFailed(f"{len(radios)} radio buttons in the mode choice, not 3")
    ox, oy = j.shot_origin
    for radio in radios:
        x, y = ox + int(radio["left"]), oy + int(radio["top"])
        width, height = round(radio["width"]), round(radio["height"])
        # The option's own background, between its border and the radio button.
        beside = pixels(path, ox + int(radio["optionLeft"]) + 4, y + height // 2, 1, 1)[0][0]
        box = [colour for line in pixels(path, x, y, width, height) for colour in line]
        standing_out = sum(1 for colour in box
                           if max(abs(a - b) for a, b in zip(colour, beside)) > 60)
        if standing_out < 0.15 * len(box):
            raise JourneyFailed(f"{os.path.basename(path)}: the {radio['value']} radio button is "
                                f"hardly visible ({standing_out} of {len(box)} pixels differ "
                                f"from the option's #{bytes(beside).hex()})")


# The settings popover's background, 4 % transparent.
POPOVER_BACKGROUND, POPOVER_ALPHA = "#143331", 0xf5 / 255


def expect_desktop_where_status_was(j, path, wider):
    """The status line shrank after showing `wider`: where it no longer is, the picture must
    show the desktop's pattern, not what the line showed before."""
    boxes = j.driver.run("return window.__statusBoxes;")
    old = next(b for b in boxes if b["text"].startswith(wider))
    new = boxes[-1]
    if new["left"] - old["left"] < 8:
        raise JourneyFailed(f"the status line did not shrink: {old} then {new}")
    ox, oy = j.shot_origin
    desktop = j.desktop_colours(path)
    left, right = int(old["left"]) + 2, int(new["left"]) - 2
    top, bottom = int(old["top"]) + 2, int(old["bottom"]) - 2
    counts = colour_counts(path, ox + left, oy + top, right - left, bottom - top)
    stale = {colour: n for colour, n in counts.items() if colour not in desktop}
    if stale:
        raise JourneyFailed(f"{sum(stale.values())} of {sum(counts.values())} pixels where the "
                            f"status line was are not the desktop (e.g. {sorted(stale)[:4]}): "
                            "old pixels left behind")


# 1. Key mode: the connection saved (the secret in the keyring, never in the page), a game
#    picked, a question asked, the answer streaming in with a tool status and an insight card.
def journey_key(j):
    d = j.start()
    save_key_connection(j)
    stored = j.credentials()
    if not any(KEY_TOKEN in (secret or "") for secret in stored.values()):
        raise JourneyFailed(f"the token is not in the keyring (entries: {sorted(stored)})")
    page = d.run("return document.documentElement.outerHTML + JSON.stringify(localStorage) +"
                 "JSON.stringify(sessionStorage) + [...document.querySelectorAll('input, textarea')]"
                 ".map(e => e.value).join(' ')")
    if KEY_TOKEN in page:
        raise JourneyFailed("the token is still in the page after saving")
    choose_game(d, "Deep Roots")
    j.screenshot("game")
    d.type("#question", QUESTION + "\ue007")
    d.wait_text("article.assistant", "Most new players stop at level 3", timeout=30)
    j.screenshot("streaming")
    text = wait_for_answer(d)
    answer_shot = j.screenshot("answer")
    expect_desktop_where_status_was(j, answer_shot, "Checking ")
    if ANSWER not in text or "Level 3 drop-off" not in text \
            or "41% of new players stop here." not in text:
        raise JourneyFailed(f"the answer reads {text!r}")
    seen = statuses(d)
    if "Checking retention by level…" not in seen:
        raise JourneyFailed(f"statuses shown: {seen}")
    answers = d.run("return window.__answers;")
    if not any("level 3" in a and "first boss" not in a for a in answers):
        raise JourneyFailed(f"the answer did not fill in piece by piece: {answers}")
    chats = chat_requests(j)
    if len(chats) != 1 or not chats[0]["path"].endswith("/games/g-2/agent/chat"):
        raise JourneyFailed(f"chat requests: {[r['target'] for r in chats]}")
    sent = chats[0]
    body = body_of(sent)
    if sent["headers"].get("authorization") != f"Bearer {KEY_TOKEN}" \
            or not sent["headers"].get("x-quorvantis-request-id") \
            or body.get("question") != QUESTION:
        raise JourneyFailed(f"the chat request was {sent['headers']} {body}")
    if any(KEY_TOKEN in r["target"] + r["body"] for r in j.requests()):
        raise JourneyFailed("the token was sent outside the Authorization header")
    if any(name.startswith(("pending", "recovery")) for name in j.credentials()):
        raise JourneyFailed("the answered question was left in the recovery store")
    # The popover over the answer, the composer and the footer hides them but for its 4 %.
    d.click('button[aria-label="Quorvantis settings"]')
    d.wait_text(".pet-settings", "Quorvantis website")
    expect_opaque_over(j, j.screenshot("popover"), ".pet-settings", POPOVER_BACKGROUND,
                       POPOVER_ALPHA, inset=3, radius=18)
    d.click('button[aria-label="Quorvantis settings"]')
    wait_until("the popover closed", lambda: d.run("return !document.querySelector('.pet-settings')"))


# 2. The stream cut mid-answer: recovery offered, quit with "×", started again at the saved
#    position, the same request recovered and answered, the recovery store emptied.
def journey_recovery(j):
    d = j.start(record_exit=True)
    save_key_connection(j)
    d.type("#question", QUESTION + "\ue007")
    d.wait_text(".error button", "Recover same request", timeout=40)
    j.screenshot("cut")
    if not any(name == "pending-request" for name in j.credentials()):
        raise JourneyFailed(f"no pending request stored: {sorted(j.credentials())}")
    # Somewhere other than where it started, so that the restart shows the saved position.
    window = j.window()
    moved = (window["x"] + 260, window["y"] + 140)
    subprocess.run(["xdotool", "windowmove", str(j.window_id()), str(moved[0]), str(moved[1])],
                   check=True)
    wait_until("the window to move", lambda: (j.window()["x"], j.window()["y"]) == moved)
    time.sleep(0.3)
    j.quit_with_the_button()
    position_file = os.path.join(j.env["XDG_CONFIG_HOME"], "io.quorvantis.kolva", "position.json")
    with open(position_file) as f:
        saved = json.load(f)
    if tuple(saved) != moved:
        raise JourneyFailed(f"position.json holds {saved}, the window was at {list(moved)}")

    d = j.start()
    try:
        wait_until("the window at the saved position",
                   lambda: (j.window()["x"], j.window()["y"]) == moved, timeout=10)
    except JourneyFailed:
        raise JourneyFailed(f"the window started at {j.window()}, not at {list(moved)}")
    d.wait_text(".status", "Unfinished question recovered.", timeout=30)
    d.wait_text("article.user", QUESTION)
    d.wait_text(".error button", "Recover same request")
    j.screenshot("offered")
    d.click_text(".error button", "Recover same request")
    text = wait_for_answer(d)
    j.screenshot("recovered")
    if ANSWER not in text:
        raise JourneyFailed(f"the recovered answer reads {text!r}")
    chats = chat_requests(j)
    ids = [r["headers"].get("x-quorvantis-request-id") for r in chats]
    if len(chats) != 2 or not ids[0] or ids[0] != ids[1]:
        raise JourneyFailed(f"request ids sent: {ids}")
    if body_of(chats[0]) != body_of(chats[1]):
        raise JourneyFailed(f"the recovered request differs: {[body_of(r) for r in chats]}")
    left = [name for name in j.credentials() if name.startswith(("pending", "recovery"))]
    if left:
        raise JourneyFailed(f"the recovery store still holds {left}")


# 3. Device sign-in: the code shows, the fake approves on the third poll, the chat view follows.
def journey_sign_in(j):
    d = j.start()
    d.wait_text(".setup h2", "A little company.")
    j.expect_size(SIZE_EXPANDED, "the panel")
    expect_radio_rings(j, j.screenshot("modes"))
    sign_in_form(d, j.origin)
    j.screenshot("setup")
    d.click("button.primary")
    d.wait_text(".login-code strong", "ab12-cd34")
    d.wait_text("button.primary", "Waiting for approval…")
    j.screenshot("code")
    d.wait_text(".game-picker button", "Skyward", timeout=30)
    j.screenshot("chat")
    polls = [r for r in j.requests() if r["method"] == "GET" and r["path"].endswith("/device")]
    if len(polls) != 3:
        raise JourneyFailed(f"{len(polls)} polls before the chat view, not 3")
    if any(p["headers"].get("authorization") != "Bearer qvt_live_e2e-device-token" for p in polls):
        raise JourneyFailed("a poll went without the device token")
    with open(os.path.join(j.home, "opened.txt")) as f:
        opened = f.read().split()
    if len(opened) != 1 or not opened[0].startswith("https://app.quorvantis.io/") \
            or not opened[0].endswith("ab12-cd34"):
        raise JourneyFailed(f"the browser was opened at {opened}")


# 4. Bring your own key: two tool calls on the MCP endpoint, with "Checking …" statuses.
def journey_byok(j):
    d = j.start()
    d.click('input[value="byok"]')
    d.type("#provider", "sk-ant-e2e-provider-key")
    d.type("#mcp", "qv_mcp_e2e-mcp-key")
    d.type("#model", "claude-e2e")
    d.click("summary")
    d.type("#base", j.origin)
    d.click("button.primary")
    wait_until("the chat view", lambda: d.run("return !!document.querySelector('#question')"))
    d.type("#question", "Why do new players quit?\ue007")
    d.wait_text("article.assistant", "Most new players stop at level 3", timeout=40)
    d.wait_text(".status", "Your answer is ready.")
    j.screenshot("answer")
    seen = statuses(d)
    checking = [s for s in seen if s.startswith("Checking ")]
    if len(checking) < 2:
        raise JourneyFailed(f"statuses shown: {seen}")
    sent = j.requests()
    calls = [body_of(r) for r in sent if r["path"] == "/mcp"]
    tools = [c["params"]["name"] for c in calls if c.get("method") == "tools/call"]
    if tools != ["run_sql", "get_playtest_report"]:
        raise JourneyFailed(f"tool calls on the MCP endpoint: {tools}")
    provider = [r for r in sent if r["path"] == "/v1/messages"]
    if len(provider) != 3 or any(r["headers"].get("x-api-key") != "sk-ant-e2e-provider-key"
                                 for r in provider):
        raise JourneyFailed(f"{len(provider)} provider requests, or without the key")
    if any(r["headers"].get("authorization") != "Bearer qv_mcp_e2e-mcp-key" for r in sent
           if r["path"] == "/mcp"):
        raise JourneyFailed("an MCP request went without the MCP key")
    return seen


# 5. The window modes: each X window size checked, the desktop through the transparent parts.
def journey_modes(j):
    d = j.start()
    sign_in_form(d, j.origin)
    d.click("button.primary")
    d.wait_text(".game-picker button", "Skyward", timeout=30)
    j.expect_size(SIZE_EXPANDED, "the open panel")
    j.screenshot("expanded")
    d.click('button[aria-label="Minimize panel"]')
    # Collapsing may bring up the activity card; the activity button shows and hides it.
    time.sleep(0.5)
    card_first = d.run("return !!document.querySelector('.hud-card')")
    for card in (card_first, not card_first):
        if card:
            d.wait_text(".hud-card", "")
            j.expect_size(SIZE_CARD, "the activity card")
            j.screenshot("card")
        else:
            wait_until("the card hidden", lambda: d.run(
                "return !document.querySelector('.hud-card')"))
            j.expect_size(SIZE_COLLAPSED, "collapsed")
            j.screenshot("collapsed")
        d.click('button[aria-label="Activity"]')
    j.expect_size(SIZE_CARD if card_first else SIZE_COLLAPSED, "the card toggled back")
    if card_first:
        d.click('button[aria-label="Activity"]')
        j.expect_size(SIZE_COLLAPSED, "the card hidden again")
    d.click('button[aria-label="Quorvantis settings"]')
    d.wait_text(".pet-settings", "Check for updates")
    j.expect_size(SIZE_POPOVER, "the popover")
    j.screenshot("popover")
    d.click_text(".pet-settings button", "Show one kolva")
    d.click('button[aria-label="Quorvantis settings"]')
    j.expect_size(SIZE_ONE_BIRD, "one bird")
    j.screenshot("one-bird")
    d.click('button[aria-label="Expand panel"]')
    j.expect_size(SIZE_EXPANDED, "the panel again")
    expect_point_kept_after_question(j)
    expect_point_kept_after_drag(j)


def bottom_centre(w):
    """Twice the window's horizontal centre (whole pixels) and its bottom edge."""
    return (2 * w["x"] + w["width"], w["y"] + w["height"])


def expect_point_kept_after_question(j):
    """After a question the activity card is wanted, so each collapse and each expand sends its
    mode twice; the birds must stay where the user put them, cycle after cycle."""
    d = j.driver
    # The user puts the window where no mode reaches an edge of the screen (a window manager
    # may place it a frame's width off the point asked for).
    before = j.window()
    subprocess.run(["xdotool", "windowmove", j.window_id(), "560", "240"], check=True)
    wait_until("the window to move", lambda: (j.window()["x"], j.window()["y"]) !=
               (before["x"], before["y"]))
    d.type("#question", QUESTION + "\ue007")
    wait_for_answer(d)
    start = bottom_centre(window_at_rest(j, "the panel after the answer"))
    for cycle in range(1, 6):
        d.click('button[aria-label="Minimize panel"]')
        d.wait_text(".hud-card", "Open chat")
        j.expect_size(SIZE_ONE_BIRD_CARD, f"collapsed to the card, cycle {cycle}")
        expect_settled_at(j, start, f"collapsed, cycle {cycle}")
        if cycle == 1:
            j.screenshot("card-after-question")
        # The card's own button opens the panel as often as the toolbar's.
        if cycle % 2:
            d.click(".hud-card button")
        else:
            d.click('button[aria-label="Expand panel"]')
        j.expect_size(SIZE_EXPANDED, f"expanded, cycle {cycle}")
        expect_settled_at(j, start, f"expanded, cycle {cycle}")
    j.screenshot("expanded-after-cycles")


def expect_point_kept_after_drag(j):
    """The collapsed birds dragged by the real pointer towards the screen's bottom-right corner,
    with room left for the open panel around them: the panel opens and closes around the point
    where the drag left them. (There the collapsed window's new place with the open panel's size
    reaches below the screen, which a window manager that places the move before the resize
    corrects by pushing the window up.)"""
    d = j.driver
    d.click('button[aria-label="Minimize panel"]')
    d.wait_text(".hud-card", "Open chat")
    j.expect_size(SIZE_ONE_BIRD_CARD, "collapsed for the drag")
    before = window_at_rest(j, "before the drag")
    twice_centre, bottom = bottom_centre(before)
    screen = j.screen_size()
    room = 150  # from the screen's edges, where window managers resist a move
    target = (screen[0] - SIZE_EXPANDED[0] // 2 - room, screen[1] - room)
    hand_drag(screen_point(j, "button.kolva"), (target[0] - twice_centre // 2, target[1] - bottom),
              SLOW_HAND)
    wait_until("the window to move", lambda: j.window() != before)
    point = bottom_centre(window_at_rest(j, "after the drag"))
    for cycle in range(1, 3):
        d.click('button[aria-label="Expand panel"]')
        j.expect_size(SIZE_EXPANDED, f"expanded after the drag, cycle {cycle}")
        expect_settled_at(j, point, f"expanded after the drag, cycle {cycle}")
        d.click('button[aria-label="Minimize panel"]')
        j.expect_size(SIZE_ONE_BIRD_CARD, f"collapsed after the drag, cycle {cycle}")
        expect_settled_at(j, point, f"collapsed after the drag, cycle {cycle}")
    j.screenshot("card-after-drag")


def window_at_rest(j, what):
    """The window once the X server reports it in the same place and size twice in a row."""
    def at_rest():
        first = j.window()
        time.sleep(0.2)
        return first == j.window() and first
    return wait_until(f"the window at rest ({what})", at_rest)


def expect_settled_at(j, point, what):
    """The window's bottom-centre point, once the window is at rest, lies within one pixel of
    `point`."""
    twice_centre, bottom = bottom_centre(window_at_rest(j, what))
    if abs(twice_centre - point[0]) > 2 or abs(bottom - point[1]) > 1:
        raise JourneyFailed(f"{what}: the bottom-centre point is at ({twice_centre / 2}, {bottom}),"
                            f" not ({point[0] / 2}, {point[1]}) where it started")


# 6. Hostile answers: the page shows the right text each time and the program keeps working.
def journey_hostile(j):
    d = j.start()
    sign_in_form(d, j.origin)
    expected = [
        ("oversized", "Invalid login token"),
        ("invalid-utf8", "Invalid login response"),
        ("deep-nesting", "Invalid login response"),
        ("redirect", "Server returned HTTP 301. Check connection, permissions and balance."),
    ]
    for attempt, (label, text) in enumerate(expected, start=1):
        # The error banner covers the button: pressed from the page, as the keyboard would.
        d.run("document.querySelector('button.primary').click()")
        wait_until(f"sign-in attempt {attempt} at the fake", lambda: len(
            [r for r in j.requests() if r["method"] == "POST"]) >= attempt, timeout=30)
        d.wait_text("button.primary", "Connect Quorvantis", timeout=30)
        shown = d.wait_text(".error", "", timeout=10)
        if shown != text:
            raise JourneyFailed(f"{label}: the page showed {shown!r}, not {text!r}")
        j.screenshot(label)
    # The fifth attempt gets a code; after approval the games list never comes.
    d.run("document.querySelector('button.primary').click()")
    d.wait_text(".login-code strong", "ab12-cd34")
    wait_until("the games request", lambda: any(
        r["path"].endswith("/games") for r in j.requests()), timeout=30)
    # While that request hangs, the window still answers.
    d.click('button[aria-label="Minimize panel"]')
    time.sleep(0.5)
    card = d.run("return !!document.querySelector('.hud-card')")
    j.expect_size(SIZE_CARD if card else SIZE_COLLAPSED, "collapsed during the stalled request")
    d.click('button[aria-label="Expand panel"]')
    j.expect_size(SIZE_EXPANDED, "expanded during the stalled request")
    j.screenshot("stalled")
    if any(r["path"] == "/elsewhere" for r in j.requests()):
        raise JourneyFailed("the redirect was followed")


# 7. A browser that runs on: on a desktop xdg-open does not recognise, it runs the browser
# itself and ends only with it. With one that runs 30 s, the sign-in code shows, the window
# answers and moves meanwhile, and the program quits while the browsers still run. The browser
# gets the user's environment (a value the user set kept, none of the rendering variables the
# program set for its own web process) and only descriptors 0 to 2.
SLOW_OPENER = """#!/bin/sh
printf "%s\\n" "$1" >> "{home}/opened.txt"
env > "{home}/opener-env-$$.txt"
echo $$ >> "{home}/opener-pids.txt"
exec sleep 30
"""

POST_THREE_AT_ONCE = """
  const post = (cmd, args) =>
    window.webkit.messageHandlers.kolva.postMessage(JSON.stringify({cmd, args}));
  window.__timed = {};
  const start = performance.now();
  // The reply text is the message of the post's rejection.
  const timed = (name, reply) => reply.catch((error) => {
    window.__timed[name] = {ms: performance.now() - start, reply: JSON.parse(error.message)};
  });
  timed('open_website', post('open_website', {}));
  timed('settings', post('settings', {}));
  timed('set_expanded', post('set_expanded',
                             {expanded: true, pair: true, hud: false, preferences: false}));
"""


def opener_pids(j):
    path = os.path.join(j.home, "opener-pids.txt")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [int(line) for line in f.read().split()]


def process_environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(entry.decode().split("=", 1) for entry in f.read().split(b"\0") if entry)


def web_process_environment(j):
    """The environment the program gave its web process (its own, as it set it)."""
    running = web_processes(j)
    if not running:
        raise JourneyFailed("the program has no web process")
    return process_environment(running[0])


def expect_user_environment(j, pid):
    with open(os.path.join(j.home, f"opener-env-{pid}.txt")) as f:
        seen = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    own = web_process_environment(j)
    if own.get("WEBKIT_SKIA_ENABLE_CPU_RENDERING") != "1" or own.get("LP_NUM_THREADS") != "3":
        raise JourneyFailed(f"the web process started without the rendering variables: "
                            f"{ {k: own.get(k) for k in ('WEBKIT_SKIA_ENABLE_CPU_RENDERING', 'LP_NUM_THREADS')} }")
    if "WEBKIT_SKIA_ENABLE_CPU_RENDERING" in seen:
        raise JourneyFailed("the browser got the program's WEBKIT_SKIA_ENABLE_CPU_RENDERING")
    if seen.get("LP_NUM_THREADS") != "3" or seen.get("KOLVA_E2E_USER_CHOICE") != "kept as set":
        raise JourneyFailed(f"the browser lost the user's values: LP_NUM_THREADS="
                            f"{seen.get('LP_NUM_THREADS')!r}, KOLVA_E2E_USER_CHOICE="
                            f"{seen.get('KOLVA_E2E_USER_CHOICE')!r}")


def journey_slow_opener(j):
    with open(os.path.join(j.home, "bin", "xdg-open"), "w") as f:
        f.write(SLOW_OPENER.format(home=j.home))
    # The user chose a rasterizer thread count; the program adds CPU painting for itself.
    j.env["LP_NUM_THREADS"] = "3"
    j.env["KOLVA_E2E_USER_CHOICE"] = "kept as set"
    j.env.pop("WEBKIT_SKIA_ENABLE_CPU_RENDERING", None)
    try:
        d = j.start(record_exit=True)
        sign_in_form(d, j.origin)
        d.click("button.primary")
        d.wait_text(".login-code strong", "ab12-cd34", timeout=30)
        first = opener_pids(j)
        if len(first) != 1 or process_ended(first[0]):
            raise JourneyFailed(f"the code showed once the browser had ended ({first})")
        j.screenshot("code")
        descriptors = sorted(os.listdir(f"/proc/{first[0]}/fd"), key=int)
        if descriptors != ["0", "1", "2"]:
            raise JourneyFailed(f"the browser got the descriptors {descriptors}")
        expect_user_environment(j, first[0])

        # A second browser that runs on; a settings call and a window command sent with it are
        # answered while it runs, before its own answer, which comes once the opener's grace
        # period has passed.
        d.run(POST_THREE_AT_ONCE)
        timed = wait_until("the three answers", lambda: (t := d.run("return window.__timed"))
                           and len(t) == 3 and t, timeout=30)
        print(f"  {j.name}: answered after " + ", ".join(
            f"{name} {answer['ms']:.0f} ms" for name, answer in timed.items()), flush=True)
        if timed["open_website"]["reply"] != {"ok": None}:
            raise JourneyFailed(f"open_website answered {timed['open_website']['reply']}")
        if timed["settings"]["reply"].get("ok", {}).get("connected") is not True:
            raise JourneyFailed(f"settings answered {timed['settings']['reply']}")
        if timed["set_expanded"]["reply"] != {"ok": None}:
            raise JourneyFailed(f"set_expanded answered {timed['set_expanded']['reply']}")
        for name in ("settings", "set_expanded"):
            if timed[name]["ms"] >= timed["open_website"]["ms"]:
                raise JourneyFailed(f"{name} waited for the browser: {timed}")
        pids = opener_pids(j)
        if len(pids) != 2 or any(process_ended(p) for p in pids):
            raise JourneyFailed(f"the browsers ended before the answers ({pids})")

        # As a hand does, while both browsers run: collapse and expand.
        d.click('button[aria-label="Minimize panel"]')
        time.sleep(0.5)
        card = d.run("return !!document.querySelector('.hud-card')")
        j.expect_size(SIZE_CARD if card else SIZE_COLLAPSED, "collapsed while the browsers run")
        j.screenshot("collapsed")
        d.click('button[aria-label="Expand panel"]')
        j.expect_size(SIZE_EXPANDED, "expanded while the browsers run")
        j.screenshot("expanded")
        j.quit_with_the_button()
        if any(process_ended(p) for p in pids):
            raise JourneyFailed("a browser ended with the program")
    finally:
        for pid in opener_pids(j):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


# 8. Moving the window by hand, as users do most: the real pointer presses, travels and lets go
#    (xdotool), under a window manager and with none. Every drag moves the window by the
#    pointer's distance, and the click that follows each drag takes effect.

# A hand's rhythms: seconds held still after the press, pointer steps, seconds per step, and the
# whole distance travelled sideways (its sign changes from one drag to the next) and down.
QUICK_HAND = {"name": "quick", "pause": 0.1, "steps": 15, "step": 0.03, "distance": (100, 40)}
SLOW_HAND = {"name": "slow", "pause": 0.3, "steps": 6, "step": 0.05, "distance": (60, 30)}
DRAGS_PER_RHYTHM = 10
# Drags of the header one after another, each back where the last came from, by a hand that
# sets off as it presses (the page hears it move before the window system takes the pointer),
# and flicks.
HEADER_HAND = {"name": "header", "pause": 0, "steps": 15, "step": 0.03, "distance": (75, 0)}
FLICK = {"name": "flick", "pause": 0, "steps": 3, "step": 0.01, "distance": (15, 0)}
FLICKS_IN_A_ROW = 10
# Taps on Chat after a bird drag, each while the bird's tooltip lies over the toolbar.
TAPS_AFTER_DRAGS = 3
# Window managers resist a move near the screen's edges; the drags stay this far from them.
EDGE_MARGIN = 60


def screen_point(j, css, index=0):
    """The centre of the index-th element matching css, in the screen's coordinates."""
    box = j.driver.run("const e = document.querySelectorAll(arguments[0])[arguments[1]];"
                       "if (!e) return null; const r = e.getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];", css, index)
    if not box:
        raise JourneyFailed(f"no {css} [{index}] to point at")
    w = j.window()
    return (w["x"] + round(box[0]), w["y"] + round(box[1]))


def hand_click(j, css, index=0):
    x, y = screen_point(j, css, index)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.05", "click", "1"],
                   check=True)


def jump_click(j, css, index=0):
    """The pointer's jump and the press arriving together, as from a tap on a touchscreen, a
    remote desktop client or an assistive tool."""
    x, y = screen_point(j, css, index)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def hand_drag(start, distance, hand):
    """Press at start, hold still, travel the distance in the hand's steps, let go."""
    command = ["xdotool", "mousemove", str(start[0]), str(start[1]), "sleep", "0.05",
               "mousedown", "1"]
    if hand["pause"]:
        command += ["sleep", str(hand["pause"])]
    for step in range(1, hand["steps"] + 1):
        command += ["mousemove", str(start[0] + round(distance[0] * step / hand["steps"])),
                    str(start[1] + round(distance[1] * step / hand["steps"])),
                    "sleep", str(hand["step"])]
    subprocess.run(command + ["mouseup", "1"], check=True)


def room_to_drag(j, size, distance):
    """Puts the window (of this size) where the drag and the modes it opens stay clear of the
    screen's edges: moved from outside, as a window manager would, only when it must."""
    w = window_at_rest(j, "before the drag")
    screen = j.screen_size()
    bottom = w["y"] + w["height"]
    top_needed = bottom - SIZE_EXPANDED[1]  # the panel opens upwards from the bottom edge
    if top_needed >= EDGE_MARGIN and bottom + distance[1] <= screen[1] - EDGE_MARGIN \
            and w["x"] - abs(distance[0]) >= EDGE_MARGIN \
            and w["x"] + SIZE_EXPANDED[0] + abs(distance[0]) <= screen[0] - EDGE_MARGIN:
        return w
    x = (screen[0] - size[0]) // 2
    y = EDGE_MARGIN + SIZE_EXPANDED[1] - size[1]
    subprocess.run(["xdotool", "windowmove", j.window_id(), str(x), str(y)], check=True)
    wait_until("the window placed for the drag", lambda: (j.window()["x"], j.window()["y"]) ==
               (x, y), timeout=10)
    return window_at_rest(j, "placed for the drag")


def expect_dragged(j, before, distance, what):
    """The window moved by the pointer's distance, and nothing else of it changed."""
    want = dict(before, x=before["x"] + distance[0], y=before["y"] + distance[1])
    try:
        wait_until(what, lambda: window_at_rest(j, what) == want, timeout=5)
    except JourneyFailed:
        raise JourneyFailed(f"{what}: the window is at {j.window()}, not at {want} "
                            f"(before the drag {before})")


# Every press and release of the primary button that the page hears, in order.
RECORD_PRESSES = """
  window.__presses = [];
  for (const type of ['pointerdown', 'pointerup'])
    document.addEventListener(type, e => { if (e.button === 0) window.__presses.push(type); },
                              true);"""


def forget_presses(j):
    j.driver.run("window.__presses.length = 0;")


def expect_drag_then_click_heard(j, what, drags=1):
    """The page heard each drag's press end before the next press: each press has its release,
    one only, though the window system kept the drag's release while it moved the window."""
    heard = j.driver.run("return window.__presses;")
    if heard != ["pointerdown", "pointerup"] * (drags + 1):
        raise JourneyFailed(f"{what}: the page heard {heard}, not a press and its release for "
                            f"each of {drags} drags and for the click")


def expect_no_banner(j, what):
    shown = j.driver.run("const e = document.querySelector('.error');"
                         "return e ? e.textContent.trim() : null;")
    if shown is not None:
        raise JourneyFailed(f"{what}: the banner reads {shown!r}")


def shown_tooltip(j):
    """The tooltip the shell shows (a window of the program's own beside its main one), or
    None."""
    main = j.window_id()
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(j.program_pid())],
                         capture_output=True, text=True).stdout.split()
    return next((i for i in reversed(ids) if i != main), None)


def x_window_box(window):
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                              capture_output=True, text=True).stdout
    return {k.lower(): int(v) for k, v in (line.split("=", 1) for line in geometry.split())
            if k != "SCREEN"}


def tooltip_shot(j, css, label):
    """Rests the pointer on an element until the shell shows its tooltip; a picture of the
    tooltip, which must show its label: light text on its dark background."""
    x, y = screen_point(j, css)
    subprocess.run(["xdotool", "mousemove", str(x), str(y - 2), "sleep", "0.1", "mousemove",
                    str(x), str(y)], check=True)
    tip = wait_until("the tooltip", lambda: shown_tooltip(j), timeout=10)
    time.sleep(0.4)  # the compositor's next frame
    box = x_window_box(tip)
    path = os.path.join(j.out, f"{j.name}-{label}.png")
    margin = 40
    subprocess.run(["import", "-window", "root", "-crop",
                    f"{box['width'] + 2 * margin}x{box['height'] + 2 * margin}"
                    f"+{box['x'] - margin}+{box['y'] - margin}", "+repage", path], check=True)
    j.shots.append(path)
    inside = [c for line in pixels(path, margin, margin, box["width"], box["height"]) for c in line]
    light = sum(1 for c in inside if min(c) > 200)
    dark = sum(1 for c in inside if max(c) < 80)
    if light < 20 or dark < len(inside) // 2:
        raise JourneyFailed(f"{os.path.basename(path)}: the tooltip shows {light} light and "
                            f"{dark} dark pixels of {len(inside)}: no label on its background")
    # Away from the button, so that the tooltip goes before the next press.
    subprocess.run(["xdotool", "mousemove", str(x), str(y - 300)], check=True)
    wait_until("the tooltip gone", lambda: shown_tooltip(j) is None, timeout=10)


def drags_of_the_perch(j, hand):
    """The collapsed perch dragged by a bird, each drag followed by a click on Chat."""
    for drag in range(1, DRAGS_PER_RHYTHM + 1):
        what = f"{hand['name']} drag {drag} of the perch"
        distance = ((-1) ** drag * hand["distance"][0], hand["distance"][1])
        before = room_to_drag(j, SIZE_COLLAPSED, distance)
        forget_presses(j)
        hand_drag(screen_point(j, "button.kolva", drag % 2), distance, hand)
        expect_dragged(j, before, distance, what)
        hand_click(j, 'button[aria-label="Chat"]')
        j.expect_size(SIZE_EXPANDED, f"Chat clicked after {what}")
        expect_drag_then_click_heard(j, what)
        hand_click(j, 'button[aria-label="Collapse Quorvantis"]')
        j.expect_size(SIZE_COLLAPSED, f"collapsed again after {what}")
        expect_no_banner(j, what)


def drags_of_the_panel(j, hand):
    """The open panel dragged by its header and by a bird in turn, each drag followed by "−"
    and the chevron."""
    for drag in range(1, DRAGS_PER_RHYTHM + 1):
        by_header = drag % 2 == 1
        what = f"{hand['name']} drag {drag} of the panel by {'the header' if by_header else 'a bird'}"
        distance = ((-1) ** drag * hand["distance"][0], hand["distance"][1])
        before = room_to_drag(j, SIZE_EXPANDED, distance)
        start = screen_point(j, "header h1") if by_header else screen_point(j, "button.kolva")
        forget_presses(j)
        hand_drag(start, distance, hand)
        expect_dragged(j, before, distance, what)
        hand_click(j, 'button[aria-label="Collapse Quorvantis"]')
        j.expect_size(SIZE_COLLAPSED, f"\u2212 clicked after {what}")
        expect_drag_then_click_heard(j, what)
        hand_click(j, 'button[aria-label="Expand panel"]')
        j.expect_size(SIZE_EXPANDED, f"the chevron clicked after {what}")
        expect_no_banner(j, what)


def taps_after_drags(j):
    """The collapsed perch dragged by the first bird's body right above Chat; the hand rests on
    the bird until its tooltip shows, below the pointer over the toolbar, then taps Chat: the
    pointer's jump and the press arrive together, where the tooltip lies. The tap must open the
    panel, whatever lies over the page."""
    for tap in range(1, TAPS_AFTER_DRAGS + 1):
        what = f"the tap on Chat after bird drag {tap}"
        distance = ((-1) ** tap * QUICK_HAND["distance"][0], QUICK_HAND["distance"][1])
        before = room_to_drag(j, SIZE_COLLAPSED, distance)
        chat = screen_point(j, 'button[aria-label="Chat"]')
        bird = j.driver.run("const r = document.querySelector('button.kolva')"
                            ".getBoundingClientRect();"
                            "return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};")
        # Low on the bird, so that its tooltip below the pointer covers Chat.
        start = (chat[0], chat[1] - 40)
        inside = (before["x"] + bird["left"] < start[0] < before["x"] + bird["right"]
                  and before["y"] + bird["top"] < start[1] < before["y"] + bird["bottom"])
        if not inside:
            raise JourneyFailed(f"{what}: {start} is not on the bird {bird}")
        forget_presses(j)
        hand_drag(start, distance, QUICK_HAND)
        expect_dragged(j, before, distance, what)
        # A resting hand trembles: the window hears the pointer over the bird again (with no
        # window manager, GDK's own move reports the pointer back only with its next event).
        subprocess.run(["xdotool", "mousemove_relative", "--", "1", "0", "mousemove_relative",
                        "--", "-1", "0"], check=True)
        tip = x_window_box(wait_until("the bird's tooltip", lambda: shown_tooltip(j), timeout=10))
        chat = screen_point(j, 'button[aria-label="Chat"]')
        if not (tip["x"] < chat[0] < tip["x"] + tip["width"]
                and tip["y"] < chat[1] < tip["y"] + tip["height"]):
            raise JourneyFailed(f"{what}: the tooltip {tip} does not lie over Chat at {chat}")
        if tap == 1:
            j.screenshot("tooltip-over-chat")
        jump_click(j, 'button[aria-label="Chat"]')
        j.expect_size(SIZE_EXPANDED, what)
        expect_drag_then_click_heard(j, what)
        hand_click(j, 'button[aria-label="Collapse Quorvantis"]')
        j.expect_size(SIZE_COLLAPSED, f"collapsed again after {what}")
        expect_no_banner(j, what)


def expect_collapse_and_expand_counted(j, what, drags):
    """After `drags` drags of the header: "\u2212" collapses the panel at its first click, the page
    heard every press end before it, no drag failed, and the chevron opens the panel again."""
    hand_click(j, 'button[aria-label="Collapse Quorvantis"]')
    j.expect_size(SIZE_COLLAPSED, f"\u2212 clicked after {what}")
    expect_drag_then_click_heard(j, what, drags=drags)
    expect_no_banner(j, what)
    hand_click(j, 'button[aria-label="Expand panel"]')
    j.expect_size(SIZE_EXPANDED, f"the chevron clicked after {what}")


def drags_in_a_row(j, hand, count):
    """The open panel dragged by its header `count` times in a row, each drag back where the
    last came from, then "−": every drag must move the window, and the click must count."""
    what = f"{count} {hand['name']} drags in a row"
    before = room_to_drag(j, SIZE_EXPANDED, hand["distance"])
    forget_presses(j)
    for drag in range(count):
        distance = ((-1) ** drag * hand["distance"][0], hand["distance"][1])
        hand_drag(screen_point(j, "header h1"), distance, hand)
        expect_dragged(j, before, distance, f"drag {drag + 1} of {what}")
        before = dict(before, x=before["x"] + distance[0], y=before["y"] + distance[1])
        time.sleep(0.4)  # the hand's rest between two drags
    expect_collapse_and_expand_counted(j, what, count)


def flicks_in_a_row(j):
    """Flicks of the header one after another (press, three small steps, release), then "−".
    A flick released before the page asked for the move moves nothing; every other one moves
    the window by its distance, and none leaves the window following the pointer."""
    what = f"{FLICKS_IN_A_ROW} flicks in a row"
    before = room_to_drag(j, SIZE_EXPANDED, FLICK["distance"])
    forget_presses(j)
    for flick in range(FLICKS_IN_A_ROW):
        distance = ((-1) ** flick * FLICK["distance"][0], FLICK["distance"][1])
        hand_drag(screen_point(j, "header h1"), distance, FLICK)
        after = window_at_rest(j, f"after flick {flick + 1} of {what}")
        moved = dict(before, x=before["x"] + distance[0], y=before["y"] + distance[1])
        if after not in (before, moved):
            raise JourneyFailed(f"flick {flick + 1} of {what}: the window is at {after}, "
                                f"neither at {before} nor at {moved}")
        before = after
    expect_collapse_and_expand_counted(j, what, FLICKS_IN_A_ROW)


def journey_drags(j):
    d = j.start()
    d.run(RECORD_PRESSES)
    d.wait_text("header h1", "Quorvantis")
    j.expect_size(SIZE_EXPANDED, "the panel")
    # Plain clicks on the header move nothing and are no failed drag.
    for click in range(1, 6):
        before = window_at_rest(j, "before a click on the header")
        hand_click(j, "header h1")
        time.sleep(0.3)
        expect_no_banner(j, f"click {click} on the header")
        if window_at_rest(j, "after a click on the header") != before:
            raise JourneyFailed(f"click {click} on the header moved the window")
    hand_click(j, 'button[aria-label="Collapse Quorvantis"]')
    j.expect_size(SIZE_COLLAPSED, "collapsed")
    tooltip_shot(j, 'button[aria-label="Quorvantis settings"]', "settings-tooltip")
    for hand in (QUICK_HAND, SLOW_HAND):
        drags_of_the_perch(j, hand)
        j.screenshot(f"perch-after-{hand['name']}-drags")
        hand_click(j, 'button[aria-label="Expand panel"]')
        j.expect_size(SIZE_EXPANDED, "the panel opened for its drags")
        drags_of_the_panel(j, hand)
        j.screenshot(f"panel-after-{hand['name']}-drags")
        hand_click(j, 'button[aria-label="Collapse Quorvantis"]')
        j.expect_size(SIZE_COLLAPSED, "collapsed for the next rhythm")
    taps_after_drags(j)
    j.screenshot("perch-after-taps")
    hand_click(j, 'button[aria-label="Expand panel"]')
    j.expect_size(SIZE_EXPANDED, "the panel opened for the drags in a row")
    for count in (2, 6):
        drags_in_a_row(j, HEADER_HAND, count)
    flicks_in_a_row(j)
    j.screenshot("panel-after-flicks")


# 9. The page's web process killed, as the kernel's out-of-memory killer would: the page comes
#    back in the same window, where the user put it and still on top, with what is stored (no
#    connection yet; then the connection and the unfinished question, which is recovered), and
#    "×" quits with 0. Killed again each time the page is back, the program ends with 101 and
#    its notice. WebKit ends a driver's session with the web process, so the journey starts the
#    program itself and makes a new session with it after each kill.
CRASH_LOOP_NOTICE = ("The page's web process ended 3 times in a row, each within 30 s of the one "
                     "before: the program ends")


class AttachedDriver(Driver):
    """A WebDriver session with a program already running, reached through the inspector
    server it was started with."""

    def __init__(self, target, log):
        self.port = free_port()
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}",
                                         f"--target={target}"], stdout=log,
                                        stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_until("the driver", lambda: self._status_ready(), timeout=15)
        reply = http_json("POST", f"{self.base}/session", {"capabilities": {}})
        value = reply.get("value", {})
        if "sessionId" not in value:
            raise JourneyFailed(f"no session: {reply}")
        self.session = f"{self.base}/session/{value['sessionId']}"


def start_attached(j):
    """Starts the program as a user does, with its standard error in a file and an inspector
    server for the driver's sessions, and makes the first session once the page is there."""
    if not hasattr(j, "log"):
        j.log = open(os.path.join(j.out, f"{j.name}.log"), "w")
    j.target = f"127.0.0.1:{free_port()}"
    j.stderr_path = os.path.join(j.home, f"stderr-{time.monotonic_ns()}.txt")
    with open(j.stderr_path, "w") as stderr:
        j.program = subprocess.Popen([os.path.join(j.build, "src/main/kolva")],
                                     env=dict(j.env, WEBKIT_INSPECTOR_SERVER=j.target),
                                     stdout=j.log, stderr=stderr)
    # The program is this journey's child, not the driver's.
    j.program_pid = lambda: j.program.pid
    attach_driver(j)
    return j.driver


def attach_driver(j):
    j.driver = AttachedDriver(j.target, j.log)
    j.driver.wait_text("main", "", timeout=30)
    j.wait_for_first_paint()


def web_processes(j):
    """The program's running web processes (its WebKitWebProcess children)."""
    program = j.program_pid()
    return [pid for pid, (name, state, parent) in processes().items()
            if parent == program and state != "Z" and name.startswith("WebKitWebProces")]


def kill_web_process(j):
    """Kills the page's web process and gives the driver's session up with it."""
    processes = web_processes(j)
    if len(processes) != 1:
        raise JourneyFailed(f"the program has {len(processes)} web processes, not 1")
    j.driver.close()
    j.driver = None
    os.kill(processes[0], signal.SIGKILL)
    return processes[0]


def expect_page_back(j, killed):
    """A new web process and, in it, the page: a new session once the page is there."""
    wait_until("a new web process", lambda: (now := web_processes(j)) and killed not in now,
               timeout=30)
    attach_driver(j)
    return j.driver


def program_exit(j, timeout=30):
    try:
        status = j.program.wait(timeout)
    except subprocess.TimeoutExpired:
        raise JourneyFailed(f"the program still runs {timeout} s later")
    if j.driver:
        j.driver.close()
        j.driver = None
    return status


def top_level_windows(j):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(j.program_pid())],
                          capture_output=True, text=True).stdout.split()


def expect_same_window(j, window_id, place, what):
    """The program's one window is still `window_id`, at `place` and on top of the others."""
    shown = top_level_windows(j)
    if shown != [window_id]:
        raise JourneyFailed(f"{what}: the program's windows are {shown}, not {window_id}")
    window = window_at_rest(j, what)
    if (window["x"], window["y"]) != place:
        raise JourneyFailed(f"{what}: the window is at {window['x']},{window['y']}, not at "
                            f"{place[0]},{place[1]}")
    state = subprocess.run(["xprop", "-id", window_id, "_NET_WM_STATE"], capture_output=True,
                           text=True).stdout
    if "_NET_WM_STATE_ABOVE" not in state:
        raise JourneyFailed(f"{what}: the window is no longer on top ({state.strip()})")


def journey_web_process(j):
    try:
        web_process_steps(j)
    finally:
        # Without a session the journey's end would leave the program running (with one, it
        # shows the page and ends the program itself).
        if j.driver is None and getattr(j, "program", None) and j.program.poll() is None:
            end_program(j.program.pid)


def web_process_steps(j):
    d = start_attached(j)
    d.wait_text(".setup h2", "A little company.")
    # Away from where the window starts, so that a window placed anew would show.
    start = window_at_rest(j, "started")
    place = (start["x"] + 220, start["y"] + 90)
    window_id = j.window_id()
    subprocess.run(["xdotool", "windowmove", window_id, str(place[0]), str(place[1])], check=True)
    wait_until("the window to move", lambda: (j.window()["x"], j.window()["y"]) == place)

    d = expect_page_back(j, kill_web_process(j))
    d.wait_text(".setup h2", "A little company.")
    expect_same_window(j, window_id, place, "the page back without a connection")
    j.screenshot("setup-again")

    save_key_connection(j)
    d.type("#question", QUESTION + "\ue007")
    d.wait_text(".error button", "Recover same request", timeout=40)
    d = expect_page_back(j, kill_web_process(j))
    d.wait_text(".status", "Unfinished question recovered.", timeout=30)
    d.wait_text(".game-picker button", "Skyward")
    d.wait_text("article.user", QUESTION)
    d.wait_text(".error button", "Recover same request")
    expect_same_window(j, window_id, place, "the page back with the unfinished question")
    j.screenshot("offered-again")
    d.click_text(".error button", "Recover same request")
    text = wait_for_answer(d)
    j.screenshot("recovered")
    if ANSWER not in text:
        raise JourneyFailed(f"the recovered answer reads {text!r}")
    ids = [r["headers"].get("x-quorvantis-request-id") for r in chat_requests(j)]
    if len(ids) != 2 or not ids[0] or ids[0] != ids[1]:
        raise JourneyFailed(f"request ids sent: {ids}")
    try:
        d.click('button[aria-label="Quit Quorvantis"]')
    except JourneyFailed:
        pass  # the program may be gone before the driver answers the click
    if (status := program_exit(j)) != 0:
        raise JourneyFailed(f"after the kills \"×\" ended the program with status {status}")

    d = start_attached(j)
    d.wait_text(".game-picker button", "Skyward", timeout=30)
    for _ in range(2):
        d = expect_page_back(j, kill_web_process(j))
        d.wait_text(".game-picker button", "Skyward", timeout=30)
    kill_web_process(j)
    if (status := program_exit(j)) != 101:
        raise JourneyFailed(f"after the third kill in a row the program exited with {status}")
    with open(j.stderr_path) as f:
        written = f.read()
    if CRASH_LOOP_NOTICE + "\n" not in written:
        raise JourneyFailed(f"the program ended without its notice; it wrote: {written[-400:]!r}")

JOURNEYS = {
    "key": ("hosted", journey_key),
    "recovery": ("cut", journey_recovery),
    "sign-in": ("signin", journey_sign_in),
    "byok": ("byok", journey_byok),
    "modes": ("signin", journey_modes),
    "modes-openbox": ("signin", journey_modes),
    "modes-metacity": ("signin", journey_modes),
    "hostile": ("hostile", journey_hostile),
    "slow-opener": ("signin", journey_slow_opener),
    "slow-opener-openbox": ("signin", journey_slow_opener),
    "drags": ("signin", journey_drags),
    "drags-openbox": ("signin", journey_drags),
    "web-process": ("cut", journey_web_process),
}


# Journeys run under a reparenting window manager; the others run with none. Metacity places a
# move against the size hints and size it knows when the move arrives.
WINDOW_MANAGERS = {
    "modes-openbox": "openbox",
    "modes-metacity": "metacity",
    "slow-opener-openbox": "openbox",
    "drags-openbox": "openbox",
}


def main():
    build, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    names = sys.argv[3:] or list(JOURNEYS)
    os.makedirs(out, exist_ok=True)
    failed = 0
    for name in names:
        scenario, steps = JOURNEYS[name]
        started = time.monotonic()
        journey = None
        try:
            journey = Journey(name, build, out, scenario)
            steps(journey)
            print(f"ok: {name} ({time.monotonic() - started:.1f} s): "
                  f"{', '.join(os.path.basename(s) for s in journey.shots)}", flush=True)
        except Exception as error:  # every failure is reported, then the next journey runs
            failed += 1
            print(f"FAILED: {name}: {error}", flush=True)
            if not isinstance(error, JourneyFailed):
                traceback.print_exc()
            if journey and journey.driver:
                try:
                    shown = journey.driver.run("return document.body.innerText")
                    print("  the page showed: " + " | ".join(shown.split("\n"))[:600])
                    print(f"  the fake received: {[r['method'] + ' ' + r['target'] for r in journey.requests()]}")
                    journey.screenshot("failure")
                except Exception as error:
                    print(f"  (nothing more to show: {error})")
        finally:
            if journey:
                journey.stop()
    print(f"end-to-end journeys: {len(names)} run, {failed} failed; screenshots in {out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
