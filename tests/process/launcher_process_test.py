#!/usr/bin/env python3
"""The real launcher as a process, while a company file's read never ends: SIGTERM and SIGINT
end it promptly with exit code 0, starting nothing; with SIGKILL too, a reader between reads
ends promptly after it, and the reader inside the endless read ends by itself at its bound
(EndRequestBound after the launcher asked it to end, or died), not later and not killed.

usage: launcher_process_test.py LAUNCHER ROOT SOURCE_DIR
"""
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import time

launcher, root, source = sys.argv[1:4]
PR_SET_CHILD_SUBREAPER = 36
# Readers that outlive the launcher become this process's children, where they can be seen.
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

data = os.path.join(root, "Dados")
program = os.path.join(root, "Windows")
shutil.rmtree(root, ignore_errors=True)
os.makedirs(data)
os.makedirs(program)
record = os.path.join(program, "started.log")
with open(os.path.join(program, "Nuvro.exe"), "w") as stub:
    stub.write(f"#!/bin/sh\necho started >> '{record}'\n")
os.chmod(os.path.join(program, "Nuvro.exe"), 0o755)
subprocess.run([os.path.join(source, "scripts/make-company-db"), "--name", "Padaria Modelo",
                os.path.join(data, "Padaria.Nuvro")], check=True, stdout=subprocess.DEVNULL)
# Outside the data folder: each run reads a fresh copy, since the reader left inside the
# previous run's copy still holds it (a reader meeting a held file waits, then fails it).
endless_original = os.path.join(root, "Infinita.original")
subprocess.run([os.path.join(source, "tests/support/make-hostile-db"), "--endless-read",
                endless_original], check=True, stdout=subprocess.DEVNULL)
endless = os.path.realpath(os.path.join(data, "Infinita.Nuvro"))


# The reader's own bound and the exit code it ends with there (readers/program).
with open(os.path.join(source, "readers/program/confinement/process/reader_end_request.h")) as header:
    text = header.read()
END_REQUEST_BOUND = int(re.search(r"EndRequestBound\((\d+)\)", text).group(1))
ENDED_AT_THE_BOUND = int(re.search(r"EndedAtTheBoundExitCode = (\d+);", text).group(1))

failures = []
# The exit status of each process of this one's that ended, once reaped.
ended = {}


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid:
                    found.append(int(entry))
            except (OSError, IndexError):
                pass
    return found


def reap_orphans():
    while True:
        try:
            pid, status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return
        ended[pid] = status


def holds_open(pid, path):
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}") == path
                   for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


def wait_for(condition, seconds):
    """True once condition() holds; False when it does not within seconds."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
    return True


def others_left():
    """This process's children once the ended ones are reaped: readers left behind."""
    reap_orphans()
    return [pid for pid in children_of(os.getpid()) if pid != os.getpid()]


def fresh_endless_copy():
    """A new file under the endless file's name; a reader of an earlier run keeps the old one."""
    part = os.path.join(data, "Infinita.part")
    shutil.copyfile(endless_original, part)
    os.replace(part, endless)


# The bounds leave a machine loaded with other builds and tests room; only a fault reaches them.
# The launcher asks its readers to end and does not wait for them.
ENDING_LIMIT = 15
# How long a reader between reads may take to be gone once the launcher has ended, and how
# long after its bound a reader inside the endless read may take to be gone.
READERS_GONE_LIMIT = 15
# Readers inside the endless read, each with the time by which it must be gone and the run.
stuck = {}


def run(ending):
    fresh_endless_copy()
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    process = subprocess.Popen([launcher], env=environment)
    # Until a reader is inside the endless read: it holds the file open.
    if not wait_for(lambda: any(holds_open(pid, endless) for pid in children_of(process.pid)),
                    60):
        failures.append(f"{ending.name}: no reader started on {endless}")
    sent = time.monotonic()
    process.send_signal(ending)
    try:
        code = process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        failures.append(f"{ending.name}: the launcher did not end within 60 s")
        return
    took = time.monotonic() - sent
    if ending != signal.SIGKILL and code != 0:
        failures.append(f"{ending.name}: exit code {code}")
    if took > ENDING_LIMIT:
        failures.append(f"{ending.name}: took {took:.1f} s to end")
    # A reader left behind is now this process's child. The one inside the endless read stays
    # until its bound; every other one ends at once.
    earlier = set(stuck)
    for pid in others_left():
        if pid not in earlier and holds_open(pid, endless):
            stuck[pid] = (sent + END_REQUEST_BOUND + READERS_GONE_LIMIT, ending.name)
    if not any(name == ending.name for _, name in stuck.values()):
        failures.append(f"{ending.name}: no reader left inside the endless read")
    if not wait_for(lambda: set(others_left()) <= set(stuck), READERS_GONE_LIMIT):
        left = sorted(set(others_left()) - set(stuck))
        if left:
            failures.append(f"{ending.name}: processes left behind: {left}")
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        reap_orphans()
    if os.path.exists(record):
        failures.append(f"{ending.name}: the business application was started")


for ending in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
    run(ending)

# The readers inside the endless reads, all counting down at once.
for pid, (deadline, name) in sorted(stuck.items(), key=lambda item: item[1][0]):
    if not wait_for(lambda: pid not in others_left(), max(0, deadline - time.monotonic())):
        failures.append(f"{name}: the reader inside the endless read outlived its bound")
        os.kill(pid, signal.SIGKILL)
        reap_orphans()
    elif pid in ended and os.waitstatus_to_exitcode(ended[pid]) != ENDED_AT_THE_BOUND:
        failures.append(f"{name}: the reader inside the endless read ended with "
                        f"{os.waitstatus_to_exitcode(ended[pid])}, not {ENDED_AT_THE_BOUND}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
