#!/usr/bin/env python3
"""Prints one-line deb-src entries for every Debian deb entry of the machine's apt sources.

Only entries whose URI serves Debian itself are kept (third-party repositories have no
qt6-base source); their URIs, suites, components and keyrings are copied as they are.
"""
import glob
import re

APT = "/etc/apt"


def one_line_entries(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line.startswith("deb "):
                continue
            options = ""
            m = re.match(r"deb\s+(\[[^\]]*\])\s+(.*)", line)
            rest = line[4:].strip()
            if m:
                options, rest = m.group(1), m.group(2)
            words = rest.split()
            if len(words) >= 3:
                yield options, words[0], [words[1]], words[2:]


def deb822_entries(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for stanza in re.split(r"\n\s*\n", text):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith("#") or ":" not in line:
                continue
            name, value = line.split(":", 1)
            fields[name.strip().lower()] = value.strip()
        if "deb" not in fields.get("types", "").split():
            continue
        if fields.get("enabled", "yes").lower() == "no":
            continue
        options = ""
        if "signed-by" in fields:
            options = "[signed-by=%s]" % fields["signed-by"]
        for uri in fields.get("uris", "").split():
            yield options, uri, fields.get("suites", "").split(), fields.get("components", "").split()


entries = []
for path in [APT + "/sources.list"] + sorted(glob.glob(APT + "/sources.list.d/*.list")):
    try:
        entries += list(one_line_entries(path))
    except FileNotFoundError:
        pass
for path in sorted(glob.glob(APT + "/sources.list.d/*.sources")):
    entries += list(deb822_entries(path))

for options, uri, suites, components in entries:
    if "debian" not in uri:
        continue
    for suite in suites:
        print(" ".join(part for part in ["deb-src", options, uri, suite] + components if part))
