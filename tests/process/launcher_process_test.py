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
subprocess.run([os.path.join(source, "tests/support/make-hostile-db"), "--endless-connect",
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


def run(ending):
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    process = subprocess.Popen([launcher], env=environment)
    # Until its readers are at work, and then some, so that the endless read has begun.
    deadline = time.monotonic() + 20
    while not children_of(process.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    if not children_of(process.pid):
        failures.append(f"{ending.name}: no reader started")
    time.sleep(1.0)
    sent = time.monotonic()
    process.send_signal(ending)
    try:
        code = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        failures.append(f"{ending.name}: the launcher did not end within 10 s")
        return
    took = time.monotonic() - sent
    if ending != signal.SIGKILL and code != 0:
        failures.append(f"{ending.name}: exit code {code}")
    if took > 3:
        failures.append(f"{ending.name}: took {took:.1f} s to end")
    # A reader left behind would now be this process's child; give the system a moment.
    time.sleep(0.5 if ending != signal.SIGKILL else 1.5)
    reap_orphans()
    left = children_of(os.getpid())
    left = [pid for pid in left if pid != os.getpid()]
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
