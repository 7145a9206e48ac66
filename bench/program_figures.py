#!/usr/bin/env python3
"""The program's start-up time, memory and idle CPU, each beside a bare WebKitGTK window that
loads an empty page from a custom scheme (the floor the program cannot beat), from one run on
this machine with the release build:

  - start-up: exec to the page's first command answered (the bare window: to its page loaded),
    median of 10 cold starts;
  - memory: PSS of the whole process tree (WebKit's web and network processes included), and
    its private memory, which other programs on the machine do not change: the mean of samples
    every 2 s over 60 s idle after the first 10 s, both birds animating, and the highest PSS;
  - CPU: time used by the process tree over the same 60 s.

  - the same memory and CPU figures for the bare window running the birds' animation (the
    same sheets, steps and timers, drawn the way the program chooses, where the bare window
    takes WebKit's defaults), which shows what WebKit itself spends on it;
  - each process and its busiest threads, and the rendering configuration the program chose.

Each figure of the program is also printed as a ratio to the one it stands beside, which holds
from machine to machine where the figures themselves do not.

  python3 bench/program_figures.py [STARTS] [IDLE_ROUNDS]

Needs an X display, a D-Bus session and a keyring: without a session bus or a display, or with
KOLVA_DISPLAY set, it runs itself inside scripts/test-session.sh (which starts an unlocked
gnome-keyring and Xvfb, on the display KOLVA_DISPLAY names or a free one picked as the run
command picks it), and it adds a compositor, as a desktop has one.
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
MEMORY_SAMPLE_S = 2


def build():
    if not os.path.isdir(BUILD):
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "kolva", "kolva_first_answer_figures",
                    "kolva_bare_window_figures", "kolva_bare_birds_figures",
                    "kolva_rendering_choice_figures"], check=True, stdout=subprocess.DEVNULL)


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


def memory_kib(pid):
    """PSS and private memory of a process, in KiB. A page shared with other processes counts
    in PSS by its share, so a process's PSS falls while other programs map the same libraries
    (another WebKit program on the machine lowers it); private memory does not depend on them."""
    figures = {"Pss:": 0, "Private_Clean:": 0, "Private_Dirty:": 0}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                field = line.split()
                if field and field[0] in figures:
                    figures[field[0]] = int(field[1])
    except OSError:
        pass
    return figures["Pss:"], figures["Private_Clean:"] + figures["Private_Dirty:"]


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    except OSError:
        return 0


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def thread_ticks(pid):
    """CPU ticks of each thread of a process: {thread id: (group, ticks)}, the group being the
    thread's name with its number left out (llvmpipe-0 to llvmpipe-7 are one group, llvmpipe-N)."""
    threads = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return threads
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        group = name.rstrip("0123456789") + "N" if name[-1:].isdigit() else name
        threads[tid] = (group, int(fields[11]) + int(fields[12]))
    return threads


def web_process_settings(tree):
    """The rendering variables that the web process was started with."""
    for pid in tree:
        if not process_name(pid).startswith("WebKitWebProces"):
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                entries = f.read().decode(errors="replace").split("\0")
        except OSError:
            return "?"
        chosen = [e for e in entries if e.startswith(("LP_", "WEBKIT_", "GALLIUM_", "LIBGL_"))]
        return " ".join(sorted(chosen)) or "none"
    return "no web process"


def memory_samples(tree, names, seconds):
    """The memory of the tree every MEMORY_SAMPLE_S over the window: a list of (PSS, private
    memory, PSS of each process name), in KiB. One moment is not enough: while idle, the tree's
    memory rises and falls by tens of MiB for a while, the bare window's too."""
    samples = []
    deadline = time.monotonic() + seconds
    while True:
        pss, private, by_name = 0, 0, {}
        for p in tree:
            p_pss, p_private = memory_kib(p)
            pss, private = pss + p_pss, private + p_private
            by_name[names[p]] = by_name.get(names[p], 0) + p_pss
        samples.append((pss, private, by_name))
        left = deadline - time.monotonic()
        if left <= 0:
            return samples
        time.sleep(min(MEMORY_SAMPLE_S, left))


def idle_figures(command, env=None):
    """After the settle time, over the window: the memory of the tree (the mean of the samples,
    and the PSS at its highest) and the CPU use of each process and each thread group, in % of
    one core."""
    process = subprocess.Popen(command, env=env or fresh_env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        time.sleep(IDLE_SETTLE_S)
        tree = descendants(process.pid)
        names = {p: process_name(p) for p in tree}
        before = {p: thread_ticks(p) for p in tree}
        start = time.monotonic()
        samples = memory_samples(tree, names, CPU_WINDOW_S)
        after = {p: thread_ticks(p) for p in tree}
        scale = 100 / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start)
        threads = {}
        for p in tree:
            # A thread that ended within the window is missed; one that began counts whole.
            for tid, (group, ticks) in after[p].items():
                used = (ticks - before[p].get(tid, (group, 0))[1]) * scale
                threads[(names[p], group)] = threads.get((names[p], group), 0) + used
        processes = {}
        for (name, _), used in threads.items():
            processes[name] = processes.get(name, 0) + used
        by_name = {name: statistics.mean(s[2].get(name, 0) for s in samples)
                   for name in set(names.values())}
        return {"pss": statistics.mean(s[0] for s in samples),
                "pss_peak": max(s[0] for s in samples),
                "private": statistics.mean(s[1] for s in samples),
                "cpu": sum(processes.values()),
                "processes": processes, "threads": threads, "memory": by_name,
                "settings": web_process_settings(tree)}
    finally:
        process.terminate()
        process.wait(10)


def assets_kib():
    total = 0
    for folder, _, files in os.walk(os.path.join(BUILD, "web-dist")):
        total += sum(os.path.getsize(os.path.join(folder, f)) for f in files)
    return total / 1024


def rendering_choice():
    out = subprocess.run([os.path.join(BUILD, "bench/kolva_rendering_choice_figures")],
                         capture_output=True, text=True, timeout=30).stdout
    return out.strip() or "?"


def ratio(figure, floor):
    """The figure as a multiple of the one it is compared with, which holds from machine to
    machine where the figures themselves do not."""
    return f"{figure / floor:.2f}" if floor > 0 else "n/a"


def print_breakdown(label, rounds):
    """Per process: median PSS and CPU over the rounds; then the busiest thread groups."""
    print(f"  {label}:")
    for name in sorted(rounds[0]["processes"], key=lambda n: -rounds[0]["memory"].get(n, 0)):
        cpu = statistics.median(r["processes"].get(name, 0) for r in rounds)
        mem = statistics.median(r["memory"].get(name, 0) for r in rounds) / 1024
        print(f"    {name:<16} {mem:6.1f} MiB  {cpu:5.2f} % CPU")
    threads = {}
    for r in rounds:
        for key, used in r["threads"].items():
            threads[key] = threads.get(key, 0) + used / len(rounds)
    busiest = sorted(threads.items(), key=lambda item: -item[1])[:6]
    print("    busiest threads (mean % CPU): " +
          ", ".join(f"{proc}/{thread} {used:.2f}" for (proc, thread), used in busiest))


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    idle_rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    build()
    sheets = os.path.join(ROOT, "web/src/assets/kolvas")
    compositor = subprocess.Popen(["xcompmgr"], stderr=subprocess.DEVNULL)
    try:
        program = os.path.join(BUILD, "src/main/kolva")
        first_answer = os.path.join(BUILD, "bench/kolva_first_answer_figures")
        bare = os.path.join(BUILD, "bench/kolva_bare_window_figures")
        bare_birds = os.path.join(BUILD, "bench/kolva_bare_birds_figures")
        program_starts, bare_starts = [], []
        for _ in range(runs):  # alternated, so that a busy moment weighs on both alike
            program_starts.append(time_to_line([first_answer], "answered_realtime_ns"))
            bare_starts.append(time_to_line([bare], "loaded_realtime_ns"))
        p_start, b_start = statistics.median(program_starts), statistics.median(bare_starts)
        idle = {"program": [], "bare": [], "bare with birds": []}
        for _ in range(idle_rounds):  # alternated as well
            idle["program"].append(idle_figures([program]))
            idle["bare"].append(idle_figures([bare, "--stay"]))
            idle["bare with birds"].append(idle_figures([bare_birds, "--birds", sheets]))
        choice = rendering_choice()
    finally:
        compositor.terminate()
    assets = assets_kib()
    med = {k: (statistics.median(r["pss"] for r in v), statistics.median(r["cpu"] for r in v))
           for k, v in idle.items()}
    (p_mem, p_cpu), (b_mem, b_cpu), (s_mem, s_cpu) = (med["program"], med["bare"],
                                                       med["bare with birds"])
    p_own, b_own, s_own = (statistics.median(r["private"] for r in idle[k])
                           for k in ("program", "bare", "bare with birds"))
    print(f"load average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(f"rendering configuration chosen: {choice}")
    print(f"  web process started with: {idle['program'][0]['settings']}")
    print(f"start-up, exec to first answer (bare: page loaded), median of {runs}: "
          f"{p_start:.0f} ms vs {b_start:.0f} ms, ratio {ratio(p_start, b_start)}")
    print(f"  program runs (ms): {' '.join(f'{t:.0f}' for t in program_starts)}")
    print(f"  bare runs (ms):    {' '.join(f'{t:.0f}' for t in bare_starts)}")
    print(f"memory (PSS of the tree, mean over {CPU_WINDOW_S} s idle after {IDLE_SETTLE_S} s), "
          f"median of {idle_rounds}: "
          f"{p_mem / 1024:.1f} MiB vs bare {b_mem / 1024:.1f} MiB, ratio {ratio(p_mem, b_mem)}; "
          f"against bare + embedded assets ({assets:.0f} KiB): {ratio(p_mem, b_mem + assets)} "
          f"(goal <= 1.2); bare with the birds animating {s_mem / 1024:.1f} MiB, "
          f"ratio {ratio(p_mem, s_mem)}")
    print(f"  private memory of the tree, median of {idle_rounds}: {p_own / 1024:.1f} MiB vs bare "
          f"{b_own / 1024:.1f} MiB, ratio {ratio(p_own, b_own)}; bare with the birds animating "
          f"{s_own / 1024:.1f} MiB, ratio {ratio(p_own, s_own)}")
    for label, rounds in idle.items():
        print(f"    {label} rounds (mean PSS, highest PSS, mean private MiB): " +
              " ".join(f"{r['pss'] / 1024:.0f},{r['pss_peak'] / 1024:.0f},{r['private'] / 1024:.0f}"
                       for r in rounds))
    print(f"CPU over {CPU_WINDOW_S} s idle, both birds animating, median of {idle_rounds}: "
          f"{p_cpu:.2f} % of one core (goal < 1) vs bare {b_cpu:.2f} %; bare with the birds "
          f"animating {s_cpu:.2f} %, ratio {ratio(p_cpu, s_cpu)}")
    for label, rounds in idle.items():
        print(f"    {label} rounds (% CPU): " + " ".join(f"{r['cpu']:.2f}" for r in rounds))
    print("each process (median over the rounds of its mean PSS and of its CPU) and the busiest "
          "threads:")
    for label, rounds in idle.items():
        print_breakdown(label, rounds)


def needs_test_session():
    if os.environ.get("KOLVA_BENCH_SESSION"):
        return False
    return (not os.environ.get("DBUS_SESSION_BUS_ADDRESS") or not os.environ.get("DISPLAY")
            or bool(os.environ.get("KOLVA_DISPLAY")))


if __name__ == "__main__":
    if needs_test_session():
        os.environ["KOLVA_BENCH_SESSION"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", "bash",
                                       os.path.join(ROOT, "scripts/test-session.sh"),
                                       sys.executable] + sys.argv)
    main()
