#!/usr/bin/env python3
"""The program's start-up time, memory and idle CPU, each beside a bare WebKitGTK window that
loads an empty page from a custom scheme (the floor the program cannot beat), from one run on
this machine with the release build:

  - start-up: exec to the page's first command answered (the bare window: to its page loaded),
    median of 10 cold starts;
  - memory: PSS of the whole process tree (WebKit's web and network processes included) after
    10 s idle;
  - CPU: time used by the process tree over the next 60 s idle, both birds animating.

  python3 bench/program_figures.py [RUNS]

Needs an X display, a D-Bus session and a keyring: without a session bus it runs itself inside
scripts/test-session.sh (which starts Xvfb and an unlocked gnome-keyring), and it adds a
compositor, as a desktop has one.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("KOLVA_BENCH_BUILD", os.path.join(ROOT, "build/release"))
IDLE_SETTLE_S = 10
CPU_WINDOW_S = 60


def build():
    if not os.path.isdir(BUILD):
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "kolva", "kolva_first_answer_figures",
                    "kolva_bare_window_figures"], check=True, stdout=subprocess.DEVNULL)


def fresh_env():
    """Empty configuration, data and cache folders: a cold start of a first run."""
    home = tempfile.mkdtemp(prefix="kolva-bench-")
    env = dict(os.environ)
    for folder in ("config", "data", "cache"):
        os.makedirs(os.path.join(home, folder))
        env[f"XDG_{folder.upper()}_HOME"] = os.path.join(home, folder)
    return env


def time_to_line(command, field):
    env = fresh_env()
    start = time.time_ns()
    out = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60).stdout
    for part in out.split():
        if part.startswith(field + "="):
            return (int(part.split("=", 1)[1]) - start) / 1e6
    raise RuntimeError(f"{command[0]} printed no {field}: {out!r}")


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    except OSError:
        return 0


def idle_figures(command):
    """PSS of the tree after the settle time, then its CPU use over the window, in % of a core."""
    process = subprocess.Popen(command, env=fresh_env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        time.sleep(IDLE_SETTLE_S)
        tree = descendants(process.pid)
        memory = sum(pss_kib(p) for p in tree)
        before = {p: cpu_ticks(p) for p in tree}
        time.sleep(CPU_WINDOW_S)
        after = {p: cpu_ticks(p) for p in descendants(process.pid)}
        used = sum(after.get(p, 0) - before.get(p, 0) for p in after if p in before)
        used += sum(t for p, t in after.items() if p not in before)
        cpu = used / os.sysconf("SC_CLK_TCK") / CPU_WINDOW_S * 100
        return memory, cpu, len(tree)
    finally:
        process.terminate()
        process.wait(10)


def assets_kib():
    total = 0
    for folder, _, files in os.walk(os.path.join(BUILD, "web-dist")):
        total += sum(os.path.getsize(os.path.join(folder, f)) for f in files)
    return total / 1024


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    build()
    compositor = subprocess.Popen(["xcompmgr"], stderr=subprocess.DEVNULL)
    try:
        program = os.path.join(BUILD, "src/platform/gtk/kolva")
        first_answer = os.path.join(BUILD, "bench/kolva_first_answer_figures")
        bare = os.path.join(BUILD, "bench/kolva_bare_window_figures")
        program_starts, bare_starts = [], []
        for _ in range(runs):  # alternated, so that a busy moment weighs on both alike
            program_starts.append(time_to_line([first_answer], "answered_realtime_ns"))
            bare_starts.append(time_to_line([bare], "loaded_realtime_ns"))
        p_start, b_start = statistics.median(program_starts), statistics.median(bare_starts)
        p_mem, p_cpu, p_count = idle_figures([program])
        b_mem, b_cpu, b_count = idle_figures([bare, "--stay"])
    finally:
        compositor.terminate()
    assets = assets_kib()
    print(f"start-up, exec to first answer (bare: page loaded), median of {runs}: "
          f"{p_start:.0f} ms vs {b_start:.0f} ms, ratio {p_start / b_start:.2f}")
    print(f"  program runs (ms): {' '.join(f'{t:.0f}' for t in program_starts)}")
    print(f"  bare runs (ms):    {' '.join(f'{t:.0f}' for t in bare_starts)}")
    print(f"memory (PSS of the tree) after {IDLE_SETTLE_S} s idle: {p_mem / 1024:.1f} MiB "
          f"({p_count} processes) vs {b_mem / 1024:.1f} MiB ({b_count}), ratio "
          f"{p_mem / b_mem:.2f}; against bare + embedded assets ({assets:.0f} KiB): "
          f"{p_mem / (b_mem + assets):.2f}")
    print(f"CPU over {CPU_WINDOW_S} s idle, both birds animating: {p_cpu:.2f} % of one core vs "
          f"{b_cpu:.2f} %, ratio {p_cpu / b_cpu if b_cpu else float('inf'):.2f}")


if __name__ == "__main__":
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") and not os.environ.get("KOLVA_BENCH_SESSION"):
        os.environ["KOLVA_BENCH_SESSION"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", "bash",
                                       os.path.join(ROOT, "scripts/test-session.sh"),
                                       sys.executable] + sys.argv)
    main()
