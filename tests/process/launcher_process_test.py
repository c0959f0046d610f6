#!/usr/bin/env python3
"""The real launcher as a process, while a company file's read never ends: SIGTERM and SIGINT
end it promptly with exit code 0, starting nothing and leaving no reader behind; SIGKILL too
leaves no reader behind.

usage: launcher_process_test.py LAUNCHER ROOT SOURCE_DIR
"""
import ctypes
import os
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
subprocess.run([os.path.join(source, "tests/support/make-hostile-db"), "--endless-read",
                os.path.join(data, "Infinita.Nuvro")], check=True, stdout=subprocess.DEVNULL)

failures = []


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
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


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


# The bounds leave a machine loaded with other builds and tests room; only a fault reaches them.
# Ending takes the readers' time to end between two reads (2 s, then they are killed), and is
# still far under the 60 s the endless read would otherwise get.
ENDING_LIMIT = 15
# How long a reader may take to be gone once the launcher has ended.
READERS_GONE_LIMIT = 15


def run(ending):
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    process = subprocess.Popen([launcher], env=environment)
    # Until a reader is inside the endless read: it holds the file open.
    endless = os.path.realpath(os.path.join(data, "Infinita.Nuvro"))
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
    # A reader left behind is now this process's child.
    if not wait_for(lambda: not others_left(), READERS_GONE_LIMIT):
        left = others_left()
        if left:
            failures.append(f"{ending.name}: processes left behind: {left}")
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        reap_orphans()
    if os.path.exists(record):
        failures.append(f"{ending.name}: the business application was started")


for ending in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
    run(ending)

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
