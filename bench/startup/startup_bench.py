#!/usr/bin/env python3
"""Start-up of the launcher: wall time from process start to the first painted frame of the
connection screen and to the first frame of any window (the progress window or the screen), and
peak memory of the launcher and of its largest company reader, with 0, 5, 50, 200 and 1,000
companies in its data folder, against

  (a) minimal_window: a Qt Widgets program that shows one window of the launcher's size, and
  (b) bare_scan: one process that loads the Firebird client and attaches, prepares, executes,
      fetches and detaches once per database file, with nothing else around it, and
  (c) bare_scan_cached: the same loop with the company reader's mapping cache in front of the
      engine, and
  (d) bare_scan_cached --reader-settings: that loop with the reader's engine settings as well
      (the per-attach configuration that sizes the engine's page cache), so that the gains of
      the cache, of the settings and of running several readers show apart, and
  (e) bare_scan_cached --reader-settings --side-by-side 2: that loop in two processes that
      share the files, each with its own engine lock folder: the most two readers could give on
      this machine, printed beside the goals as the ceiling.

Beside the wall times, the processor time (user + system) of each case: for the launcher, its
own and that of its company readers apart (a reader still running when the launcher ends is
taken over by this script, which is their subreaper, and counted when it has ended).

Both Qt programs run on a private Xvfb server with libexit_after_first_paint.so preloaded,
which ends them right after their first frame; the programs themselves are unchanged. Runs of
the cases are interleaved so that drifts of the machine fall on all of them alike.

With --baseline BUILD, the launcher of another build tree (the one-by-one reading in the
launcher's own process, before the company readers) runs interleaved with the others as well.
With --without-cache, the launcher also runs with its readers' mapping cache off
(NUVRO_MAPPING_CACHE=0). --companies 5,200,1000 measures only those counts.

Goals checked: time to the screen <= 0.3 x (b) and <= 0.55 x (d) at 200 and 1,000 companies,
and within the earlier goal 1.1 x (a) + (b) at every count; with a baseline, at 5 companies no
slower than it;
time to something on screen <= 0.4 s; launcher peak memory <= (a) + 10 MiB and, with a
baseline, no more than it; each reader <= 32 MiB (sampled in untimed runs after the timed ones).

usage: startup_bench.py [--build DIR] [--runs N] [--warmup N] [--display N] [--baseline DIR]
                        [--without-cache] [--companies N,N,...]
"""

import argparse
import ctypes
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
COMPANIES = (0, 5, 50, 200, 1000)
SCREEN_CLASS = "nuvro::TTelaConexao"
# The bare loop over 1,000 companies takes ~20 s on a quiet machine and far longer on a busy one.
RUN_TIMEOUT_S = 300
PR_SET_CHILD_SUBREAPER = 36
READER_NAME = "nuvro-company-r"  # as /proc shows the reader's name (15 characters)


def fail(message):
    sys.exit(f"startup_bench: {message}")


def make_data(bench_dir):
    """Folders of company databases: copies of the sample companies, made once. (Copies, not
    links: the engine opens one file from one process at a time.)"""
    data = bench_dir / "data"
    seed = data / "seed"
    stamp = data / ".made"
    scripts = [SOURCE_DIR / "scripts" / name for name in ("make-sample-data", "make-company-db")]
    if not stamp.exists() or any(s.stat().st_mtime > stamp.stat().st_mtime for s in scripts):
        print("startup_bench: making the sample company databases", file=sys.stderr)
        shutil.rmtree(data, ignore_errors=True)
        subprocess.run([str(scripts[0]), str(seed)], check=True, stdout=subprocess.DEVNULL)
        seeds = sorted(seed.glob("*.Nuvro"))
        for count in COMPANIES:
            folder = data / f"companies-{count}"
            folder.mkdir(parents=True)
            for i in range(count):
                source = seeds[i % len(seeds)]
                shutil.copyfile(source, folder / f"{source.stem}{i:04d}.Nuvro")
        stamp.touch()
    return {count: data / f"companies-{count}" for count in COMPANIES}


def point_data_folder(root, folder):
    """The bench launcher's data folder is root/Dados: a link, switched between runs."""
    link = root / "Dados"
    temporary = root / "Dados.new"
    if temporary.is_symlink() or temporary.exists():
        temporary.unlink()
    temporary.symlink_to(folder, target_is_directory=True)
    os.replace(temporary, link)


class Xvfb:
    """A private X server on the first free display number."""

    def __init__(self, display=None):
        read_end, write_end = os.pipe()
        # With a number given (on a machine shared with other X servers), that display only.
        self.process = subprocess.Popen(
            ["Xvfb"] + ([f":{display}"] if display is not None else []) +
            ["-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 15)
        number = os.read(read_end, 32).decode().strip() if ready else ""
        # Kept open while the server runs: it may write to it again and would die of SIGPIPE.
        self.display_pipe = read_end
        if not number.isdigit():
            self.display_pipe = read_end
            self.close()
            fail("Xvfb did not start")
        self.display = f":{number}"

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.display_pipe)


def company_readers(parent_pid):
    """The status fields, by process id, of each company reader whose parent is parent_pid, as
    /proc shows them now."""
    readers = {}
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            status = Path(entry.path, "status").read_text()
        except OSError:
            continue
        fields = dict(line.split(":\t", 1) for line in status.splitlines() if ":\t" in line)
        if (fields.get("PPid", "").strip() == str(parent_pid)
                and fields.get("Name", "").strip() == READER_NAME):
            readers[int(entry.name)] = fields
    return readers


def reader_peaks(launcher_pid, stop):
    """The peak resident size (KiB) of each company reader of launcher_pid, sampled from /proc
    until stop is set. A reader's own VmHWM only grows, so its last sample is its peak."""
    peaks = {}
    while not stop.is_set():
        for pid, fields in company_readers(launcher_pid).items():
            if "VmHWM" in fields:
                peaks[pid] = int(fields["VmHWM"].split()[0])
        time.sleep(0.005)
    return peaks


def run_sampling_readers(command, env):
    """One untimed run of the launcher; the peak memory (KiB) of each of its readers."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    stop = threading.Event()
    result = {}
    sampler = threading.Thread(target=lambda: result.update(reader_peaks(process.pid, stop)))
    sampler.start()
    try:
        process.wait(timeout=RUN_TIMEOUT_S)
    finally:
        stop.set()
        sampler.join()
        if process.poll() is None:
            process.kill()
            process.wait()
        reap_left_readers()
    return list(result.values())


def cpu_seconds(usage):
    return usage.ru_utime + usage.ru_stime


def reap_left_readers():
    """The processor time (s) of the launcher's readers that outlived it: they are this script's
    children now (it is their subreaper), and end as the launcher's end kills them."""
    total = 0.0
    deadline = time.monotonic() + 10
    while (left := company_readers(os.getpid())) and time.monotonic() < deadline:
        for pid in left:
            reaped, _, usage = os.wait4(pid, os.WNOHANG)
            if reaped:
                total += cpu_seconds(usage)
        time.sleep(0.001)
    return total


def run_once(command, env):
    """Wall time (s) and peak resident memory (KiB) of one run, its error output, the frames it
    painted, and its processor time (s): its own and its children's.

    The memory is the program's own report of VmHWM: a child's rusage would also count what
    this Python process held in the child before the exec. A Qt program reports its own
    processor time and that of the children it reaped at its first frame."""
    started = time.perf_counter()
    started_ns = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    timer = threading.Timer(RUN_TIMEOUT_S, lambda: os.kill(process.pid, signal.SIGKILL))
    timer.start()
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - started
    timer.cancel()
    left_cpu = reap_left_readers()
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        fail(f"{command[0]} ended with {process.returncode}:\n{errors}")
    peaks = [line.split()[1] for line in errors.splitlines() if line.startswith("VmHWM:")]
    if not peaks:
        fail(f"{command[0]} did not report its peak memory:\n{errors}")
    reported = {}
    for line in errors.splitlines():
        if line.startswith(("SelfCPU:", "ChildrenCPU:")):
            what, value = line.split()[:2]
            reported[what] = int(value) / 1000
    # A Qt program's own time up to its first frame (its end after it apart), and that of its
    # readers: those it reaped by then and those that outlived it.
    own_cpu = reported.get("SelfCPU:", cpu_seconds(usage))
    readers_cpu = reported.get("ChildrenCPU:", 0.0) + left_cpu
    paints = {}
    for line in errors.splitlines():
        if line.startswith("paint: "):
            name, _, at = line.removeprefix("paint: ").rpartition(" at ")
            paints[name] = (int(at) - started_ns) / 1e9
    return elapsed, int(peaks[0]), errors, paints, (own_cpu, readers_cpu)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"), help="build tree")
    parser.add_argument("--runs", type=int, default=20, help="measured runs of each case")
    parser.add_argument("--warmup", type=int, default=3, help="unmeasured runs first")
    parser.add_argument("--display", type=int, help="X display number for the private Xvfb")
    parser.add_argument("--baseline", help="another build tree whose launcher runs as well")
    parser.add_argument("--without-cache", action="store_true",
                        help="run the launcher with its readers' mapping cache off as well")
    parser.add_argument("--companies", help="the counts to measure, e.g. 5,200,1000")
    options = parser.parse_args()
    counts = (tuple(int(n) for n in options.companies.split(",")) if options.companies
              else COMPANIES)
    if any(n not in COMPANIES for n in counts):
        fail(f"--companies takes some of {', '.join(map(str, COMPANIES))}")

    bench_dir = Path(options.build).resolve() / "bench" / "startup"
    launcher = bench_dir / "nuvro-launcher-bench"
    minimal = bench_dir / "minimal_window"
    bare = bench_dir / "bare_scan"
    bare_cached = bench_dir / "bare_scan_cached"
    # Readers the launcher leaves running are this script's to reap and count.
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        fail(f"cannot become the readers' subreaper: {os.strerror(ctypes.get_errno())}")
    hook = bench_dir / "libexit_after_first_paint.so"
    baseline = (Path(options.baseline).resolve() / "bench" / "startup" / "nuvro-launcher-bench"
                if options.baseline else None)
    for path in (launcher, minimal, bare, bare_cached, hook) + ((baseline,) if baseline else ()):
        if not path.exists():
            fail(f"{path} is missing (build first: scripts/build)")
    if shutil.which("Xvfb") is None:
        fail("Xvfb is missing (run scripts/setup)")

    folders = make_data(bench_dir)
    root = bench_dir / "root"
    # Each launcher has its installation root compiled in: root/Dados is its data folder.
    for launcher_root in (root,) + ((baseline.parent / "root",) if baseline else ()):
        (launcher_root / "Windows").mkdir(parents=True, exist_ok=True)

    scratch = Path(tempfile.mkdtemp(prefix="nuvro-startup-"))
    xvfb = Xvfb(options.display)
    try:
        (scratch / "runtime").mkdir(mode=0o700)
        (scratch / "config").mkdir()
        # No settings files of the user's: the default account, as in a fresh installation.
        plain = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "LD_PRELOAD"))}
        plain.update(DISPLAY=xvfb.display, HOME=str(scratch), XDG_RUNTIME_DIR=str(scratch / "runtime"),
                     XDG_CONFIG_HOME=str(scratch / "config"), XDG_CONFIG_DIRS=str(scratch / "config"))
        preloaded = dict(plain, LD_PRELOAD=str(hook))
        until_screen = dict(preloaded, NUVRO_BENCH_EXIT_ON=SCREEN_CLASS)
        # Without companies the error box "List index out of bounds (0)" comes before the
        # screen and waits for its OK: that box is the frame timed then.
        until_box = dict(preloaded, NUVRO_BENCH_EXIT_ON="QMessageBox")

        cases = [("(a) minimal Qt window", None, [str(minimal)], preloaded, None),
                 ("    the same with one line of text", None, [str(minimal), "--text"], preloaded,
                  None)]
        for count in counts:
            cases.append((f"launcher, {count} companies", count, [str(launcher)],
                          until_screen if count else until_box, root))
        if options.without_cache:
            for count in counts:
                env = dict(until_screen if count else until_box, NUVRO_MAPPING_CACHE="0")
                cases.append((f"launcher without cache, {count} comp.", count, [str(launcher)],
                              env, root))
        if baseline:
            for count in counts:
                cases.append((f"baseline launcher, {count} companies", count, [str(baseline)],
                              until_screen if count else until_box, baseline.parent / "root"))
        for count in counts:
            cases.append((f"(b) bare loop, {count} companies", None,
                          [str(bare), str(folders[count])], plain, None))
        for count in counts:
            cases.append((f"(c) bare loop with cache, {count} comp.", None,
                          [str(bare_cached), str(folders[count])], plain, None))
        for count in counts:
            cases.append((f"(d) bare loop, reader's settings, {count}", None,
                          [str(bare_cached), "--reader-settings", str(folders[count])], plain,
                          None))
        for count in counts:
            cases.append((f"(e) (d) in two processes, {count}", None,
                          [str(bare_cached), "--reader-settings", "--side-by-side", "2",
                           str(folders[count])], plain, None))

        results = {name: [] for name, *_ in cases}
        something = {name: [] for name, *_ in cases}
        readers = {name: [] for name, *_ in cases}
        processor = {name: [] for name, *_ in cases}
        first_paints = {}
        for run in range(options.warmup + options.runs):
            for name, count, command, env, launcher_root in cases:
                if count is not None:
                    point_data_folder(launcher_root, folders[count])
                elapsed, peak_kib, errors, paints, cpu = run_once(command, env)
                if env is not plain:
                    painted = [line for line in errors.splitlines() if line.startswith("first paint:")]
                    if not painted:
                        fail(f"{name}: no frame was painted:\n{errors}")
                    first_paints[name] = painted[0].removeprefix("first paint: ")
                if run >= options.warmup:
                    results[name].append((elapsed, peak_kib))
                    if paints:
                        something[name].append(min(paints.values()))
                    processor[name].append(cpu)
        # Untimed: sampling /proc while the readers run would slow the runs it measures.
        for count in (n for n in counts if n):
            point_data_folder(root, folders[count])
            for _ in range(min(options.runs, 3)):
                readers[f"launcher, {count} companies"].append(
                    run_sampling_readers([str(launcher)], until_screen))
    finally:
        xvfb.close()
        shutil.rmtree(scratch, ignore_errors=True)

    def time_ms(name, pick=statistics.median):
        return pick(t for t, _ in results[name]) * 1000

    def memory_mib(name):
        return statistics.median(m for _, m in results[name]) / 1024

    def something_ms(name, pick=statistics.median):
        return pick(something[name]) * 1000 if something[name] else float("nan")

    def reader_mib(name):
        return max(max(run, default=0) for run in readers[name]) / 1024 if readers[name] else 0.0

    def readers_sum_mib(name):
        return max(sum(run) for run in readers[name]) / 1024 if readers[name] else 0.0

    def cpu_ms(name, part):
        """Median processor time (ms): the process's own (0), its children's (1), or both."""
        values = [own + children if part is None else (own, children)[part]
                  for own, children in processor[name]]
        return statistics.median(values) * 1000 if values else float("nan")

    print(f"start-up to the first painted frame, {options.runs} runs each, Xvfb {xvfb.display}")
    # cpu: user + system of the whole process tree up to the timed frame, median; "own" that of
    # the program itself, "children" that of its children: the launcher's company readers, and
    # what the toolkit starts (the minimal window's shows how much that is).
    print(f"{'case':38} {'time ms':>8} {'min ms':>8} {'1st frame':>9} {'cpu ms':>7} "
          f"{'own':>6} {'children':>8} {'peak MiB':>9} {'reader MiB':>10}  last frame")
    for name, *_ in cases:
        print(f"{name:38} {time_ms(name):8.1f} {time_ms(name, min):8.1f} {something_ms(name):9.1f} "
              f"{cpu_ms(name, None):7.0f} {cpu_ms(name, 0):6.0f} {cpu_ms(name, 1):8.0f} "
              f"{memory_mib(name):9.1f} {reader_mib(name):10.1f}  {first_paints.get(name, '')}")

    minimal_name = cases[0][0]
    for count in counts:
        name = f"launcher, {count} companies"
        bare_name = f"(b) bare loop, {count} companies"
        settings_name = f"(d) bare loop, reader's settings, {count}"
        # On a shared machine the fastest runs show the programs' own cost best; both are given.
        for pick, how in ((statistics.median, "median"), (min, "fastest")):
            value = time_ms(name, pick)
            goals = [("1.1 x (a) + (b)", 1.1 * time_ms(minimal_name, pick) + time_ms(bare_name, pick))]
            if count >= 200:
                goals.append(("0.3 x (b)", 0.3 * time_ms(bare_name, pick)))
                goals.append(("0.55 x (d)", 0.55 * time_ms(settings_name, pick)))
            if baseline and count == 5:
                goals.append(("the baseline", time_ms(f"baseline {name}", pick)))
            for what, goal in goals:
                verdict = "met" if value <= goal else "MISSED"
                print(f"goal {verdict:6} {name}: screen ({how}) {value:.1f} ms <= {what} = {goal:.1f} ms")
            if count >= 200:
                # What two processes give on this machine, with nothing around the reads: the
                # launcher's two readers cannot beat it, so a 0.55 x (d) goal is only within
                # reach where (e) itself is below it.
                side_by_side = time_ms(f"(e) (d) in two processes, {count}", pick)
                ceiling = side_by_side / time_ms(settings_name, pick)
                print(f"ceiling     {name} ({how}): (e) = {ceiling:.2f} x (d); "
                      f"the launcher = {value / side_by_side:.2f} x (e)")
            first = something_ms(name, pick)
            verdict = "met" if first <= 400 else "MISSED"
            print(f"goal {verdict:6} {name}: something on screen ({how}) {first:.1f} ms <= 400 ms")
        value = memory_mib(name)
        goal = memory_mib(minimal_name) + 10
        verdict = "met" if value <= goal else "MISSED"
        print(f"goal {verdict:6} {name}: launcher peak memory {value:.1f} MiB <= {goal:.1f} MiB")
        if baseline:
            goal = memory_mib(f"baseline {name}")
            verdict = "met" if value <= goal else "MISSED"
            print(f"goal {verdict:6} {name}: launcher peak memory {value:.1f} MiB <= the "
                  f"baseline's {goal:.1f} MiB")
        if count:
            value = reader_mib(name)
            verdict = "met" if value <= 32 else "MISSED"
            print(f"goal {verdict:6} {name}: largest reader {value:.1f} MiB <= 32 MiB "
                  f"(largest sum over one run's readers {readers_sum_mib(name):.1f} MiB)")


if __name__ == "__main__":
    main()
