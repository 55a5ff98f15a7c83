#!/usr/bin/env python3
"""Measures plenvar against its baselines, interleaved, on the current display.

Run by bench/run, which builds everything and provides a display with a
window manager. Prints a Markdown table of medians with the ratio to each
baseline, and the raw figures of every run to standard error.
"""
import argparse
import datetime
import os
import platform
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PAGE_TITLE = "Register Plenvar"
RUN_LIMIT_S = 240

# The program's own timers, as timer-log.so names their receivers
# (class/object name/parent class/interval); every other timer event of the
# main thread belongs to Qt or to the page engine.
OWN_TIMERS = {
    "the page window's 5 ms timer": lambda receiver, name, parent, interval: name == "timTimer",
    "the page control's start watch": lambda receiver, name, parent, interval: (
        receiver == "QTimer" and name == "-" and parent == "-" and interval == "3000"),
}
CLOCK = lambda receiver, name, parent, interval: receiver == "QTimer" and parent == "QStatusBar"
# A locale whose short time format has no seconds.
IDLE_LOCALE_WITHOUT_SECONDS = "en_US.UTF-8"


def log(text):
    print(text, file=sys.stderr, flush=True)


def probe(build, arguments, command, environment=None):
    """Runs plenvar-probe once and returns its key=value lines as a dict."""
    result = subprocess.run(
        [str(build / "bench" / "plenvar-probe"), *arguments, "--", *command],
        capture_output=True, text=True, timeout=RUN_LIMIT_S,
        env={**os.environ, **(environment or {})})
    figures = {}
    timers = {}
    for line in result.stdout.splitlines():
        key, _, value = line.partition("=")
        if key == "timer":
            name, _, count = value.rpartition(":")
            timers[name] = int(count)
        elif value:
            figures[key] = float(value)
    figures["timers"] = timers
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: {result.stderr.strip().splitlines()[-1:]}")
    return figures


def median(values):
    return statistics.median(values) if values else float("nan")


class Bench:
    def __init__(self, build, work, port):
        self.build = build
        self.work = work
        self.plenvar = [str(build / "bin" / "plenvar")]
        self.bare_picture = [str(build / "bench" / "bare-picture")]
        # The address that plenvar was built to register at.
        self.bare_webengine = [str(build / "bench" / "bare-webengine"), f"http://127.0.0.1:{port}/RegisterTovlin.htm"]
        self.timer_log = str(build / "bench" / "libtimer-log.so")

    def startup(self, program):
        figures = probe(self.build, [], program)
        return figures["mapped_ms"], figures["hwm_kib"] / 1024

    def page(self, program, press):
        figures = probe(self.build, (["--press-alt-r"] if press else []) + ["--title", PAGE_TITLE], program)
        return figures["title_ms"]

    def idle(self, program, press, seconds, locale=None):
        log_file = self.work / "timers.log"
        log_file.unlink(missing_ok=True)
        environment = {"LD_PRELOAD": self.timer_log, "PLENVAR_TIMER_LOG": str(log_file)}
        if locale:
            environment["LC_ALL"] = locale
        figures = probe(
            self.build,
            (["--press-alt-r"] if press else [])
            + ["--title", PAGE_TITLE, "--idle", str(seconds), "--timer-log", str(log_file)],
            program, environment)
        own = {label: 0 for label in OWN_TIMERS}
        clock = 0
        for key, count in figures["timers"].items():
            fields = key.split("/")
            if CLOCK(*fields):
                clock += count
            for label, matches in OWN_TIMERS.items():
                if matches(*fields):
                    own[label] += count
        return {
            "wakeups": figures["wakeups"], "cpu_ms": figures["cpu_ms"],
            "timer_events": figures["timer_events"], "own": own, "clock": clock,
            "timers": figures["timers"],
        }

    def pages(self, program, press, counts, open_by):
        figures = probe(
            self.build,
            (["--press-alt-r"] if press else [])
            + ["--title", PAGE_TITLE, "--more-pages", ",".join(map(str, counts)), "--open-by", open_by],
            program)
        def per_window(k, part=""):
            return (figures.get(f"pages_{k}_pss_kib{part}", 0) - figures.get(f"pages_base_pss_kib{part}", 0)) / k / 1024
        return {k: (per_window(k), per_window(k, "_main")) for k in counts}


FAILED_RUNS = []


def attempt(label, measure):
    """The result of one run, or None when it failed (logged, and listed under the table)."""
    try:
        return measure()
    except (RuntimeError, KeyError, subprocess.TimeoutExpired) as failure:
        FAILED_RUNS.append(f"{label}: {failure}")
        log(f"  failed: {label}: {failure}")
        return None


def interleave(repetitions, baseline, program, label=""):
    """baseline, program, baseline, program, ...; returns both lists of the runs that finished."""
    baseline_results, program_results = [], []
    for i in range(repetitions):
        b = attempt(f"{label} baseline run {i + 1}", baseline)
        p = attempt(f"{label} plenvar run {i + 1}", program)
        log(f"  {i + 1}/{repetitions}: baseline {b}  plenvar {p}")
        baseline_results += [b] if b is not None else []
        program_results += [p] if p is not None else []
    return baseline_results, program_results


def machine():
    model = "unknown CPU"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    memory_kib = 0
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            memory_kib = int(line.split()[1])
    return f"{os.cpu_count()} × {model}, {memory_kib / 1024 / 1024:.1f} GiB, {platform.system()} {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--port", type=int, required=True,
                        help="the port of PLENVAR_REGISTRATION_HOST (127.0.0.1:PORT) that plenvar was built with")
    parser.add_argument("--startup-runs", type=int, default=41)
    parser.add_argument("--page-runs", type=int, default=15)
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=5)
    parser.add_argument("--memory-runs", type=int, default=2)
    parser.add_argument("--pages", default="1,10,50")
    options = parser.parse_args()
    counts = [int(count) for count in options.pages.split(",")]

    port = options.port
    with socket.socket() as taken:
        if taken.connect_ex(("127.0.0.1", port)) == 0:
            sys.exit(f"measure: port {port} is in use; is another benchmark running?")

    work = Path(tempfile.mkdtemp(prefix="plenvar-bench."))
    server = subprocess.Popen(
        [sys.executable, str(Path(__file__).with_name("serve.py")), str(port),
         str(Path(__file__).with_name("page")), str(work / "requests.log")])
    try:
        for _ in range(100):
            with socket.socket() as ready:
                if ready.connect_ex(("127.0.0.1", port)) == 0:
                    break
            time.sleep(0.05)
        else:
            sys.exit("measure: the page server did not start")
        rows = run(Bench(options.build, work, port), options, counts)
    finally:
        server.terminate()
        server.wait(timeout=10)

    taken_at = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    print(f"Taken {taken_at} on {machine()}, under Xvfb with openbox; medians of interleaved runs.\n")
    print("| measure | baseline | plenvar | ratio | goal | met? |")
    print("| --- | ---: | ---: | ---: | --- | --- |")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    if FAILED_RUNS:
        print(f"\n{len(FAILED_RUNS)} run(s) failed and are left out of the medians:")
        for failure in FAILED_RUNS:
            print(f"- {failure}")


def run(bench, options, counts):
    rows = []

    def ratio_row(label, baseline, program, unit, goal):
        if not baseline or not program:
            rows.append([label, "no run finished" if not baseline else "", "no run finished" if not program else "",
                         "—", "—" if goal is None else f"≤ {goal:.2f}×", "—" if goal is None else "no"])
            return
        b, p = median(baseline), median(program)
        r = p / b if b else float("inf")
        met = "—" if goal is None else ("yes" if r <= goal else "no")
        rows.append([label, f"{b:.1f} {unit}".strip(), f"{p:.1f} {unit}".strip(), f"{r:.2f}" if b else "—",
                     "—" if goal is None else f"≤ {goal:.2f}×", met])

    log("warming up (not counted)")
    attempt("warm-up", lambda: bench.startup(bench.bare_picture))
    attempt("warm-up", lambda: bench.startup(bench.plenvar))
    attempt("warm-up", lambda: bench.page(bench.bare_webengine, press=False))
    attempt("warm-up", lambda: bench.page(bench.plenvar, press=True))

    log(f"start-up, {options.startup_runs} runs each: bare picture window, plenvar")
    baseline, program = interleave(options.startup_runs,
                                   lambda: bench.startup(bench.bare_picture),
                                   lambda: bench.startup(bench.plenvar), "start-up")
    ratio_row("start to title window mapped", [b[0] for b in baseline], [p[0] for p in program], "ms", 1.10)
    ratio_row("peak resident memory until mapped (VmHWM)", [b[1] for b in baseline], [p[1] for p in program],
              "MiB", 1.10)

    log(f"page open, {options.page_runs} runs each: bare web view, plenvar with Register at once")
    baseline, program = interleave(options.page_runs,
                                   lambda: bench.page(bench.bare_webengine, press=False),
                                   lambda: bench.page(bench.plenvar, press=True), "page open")
    ratio_row("start to the page's title in a caption (Register at once)", baseline, program, "ms", 1.15)

    # The status bar's time panel shows the system's short time format, and
    # wakes whenever that changes: each second where it shows seconds (the C
    # locale's does), else each minute. Both are measured.
    environment_locale = os.environ.get("LC_ALL") or os.environ.get("LC_TIME") or os.environ.get("LANG") or "C"
    for locale in (None, IDLE_LOCALE_WITHOUT_SECONDS):
        shown = locale or environment_locale
        log(f"idle after the page under {shown}, {options.idle_runs} runs each of {options.idle_seconds:g} s")
        baseline, program = interleave(
            options.idle_runs,
            lambda: bench.idle(bench.bare_webengine, False, options.idle_seconds, locale),
            lambda: bench.idle(bench.plenvar, True, options.idle_seconds, locale), f"idle under {shown}")
        span = f"idle {options.idle_seconds:g} s, {shown}"
        own = [sum(p["own"].values()) for p in program]
        rows.append([f"{span}: events of the program's own timers, status bar clock aside", "—",
                     f"{median(own):.0f}" if own else "no run finished", "—", "0",
                     "yes" if own and max(own) == 0 else "no"])
        rows.append([f"{span}: status bar clock ticks", "—",
                     f"{median([p['clock'] for p in program]):.0f}" if program else "—", "—", "—", "—"])
        ratio_row(f"{span}: main-thread wake-ups", [b["wakeups"] for b in baseline],
                  [p["wakeups"] for p in program], "", None)
        ratio_row(f"{span}: processor time of the main process", [b["cpu_ms"] for b in baseline],
                  [p["cpu_ms"] for p in program], "ms", None)
        for p in program:
            log(f"  plenvar timer events in the span: {p['timers']}")

    log(f"memory per further page window, {options.memory_runs} runs each: {counts}")
    baseline, program = interleave(options.memory_runs,
                                   lambda: bench.pages(bench.bare_webengine, False, counts, "ctrl-n"),
                                   lambda: bench.pages(bench.plenvar, True, counts, "activate"), "memory")
    for k in counts:
        ratio_row(f"memory (PSS, all processes) each further page window adds, {k} added",
                  [b[k][0] for b in baseline], [p[k][0] for p in program], "MiB", None)
    for k in counts[-1:]:
        ratio_row(f"… of which in the program's own process, {k} added",
                  [b[k][1] for b in baseline], [p[k][1] for p in program], "MiB", None)
    return rows


if __name__ == "__main__":
    main()
