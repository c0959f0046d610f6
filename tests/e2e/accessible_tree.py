"""The real launcher read as a screen reader reads it: its accessible tree through AT-SPI.

Three runs, each on a data folder of its own:
- five companies: the screen is a frame named "Nuvro"; the list is named by the caption above
  it; each entry is named by its text as it reads, without the marks that isolate the name on
  the screen; the logo is named; the first entry is selected and has the focus (the last focus
  report names it); Down moves both; "Conectar" pressed through its action starts the company
  of the second entry.
- a damaged company file: the error box is an alert captioned with the program title, its text
  is readable and its OK button, pressed through its action, closes it; the screen follows.
- a company file that never answers (its connect trigger never ends): the progress window is a frame named by the
  program title with its heading, the count "N de M", a progress bar of value N out of M, and
  the name of the slow file.

Every tree read is written to TREE_FILE.

usage: accessible_tree.py LAUNCHER ROOT SOURCE_DIR TREE_FILE
Runs inside an X session with a session bus (tests/e2e/accessibility_e2e.sh).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unicodedata

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

# Bounds for what the launcher does in its own time; generous, as the machine may be busy.
APPEARS_WITHIN = 60
REACTS_WITHIN = 30

# The sample companies of scripts/make-sample-data, by file, as the list shows them.
SAMPLE_ENTRIES = {
    "PadariaModelo.Nuvro": "Padaria Modelo CNPJ: 12.345.678/0001-95",
    "PadariaSaoJoao.Nuvro": "Padaria São João CNPJ: 11.222.333/0001-81",
    "OficinaDoBairro.Nuvro": "Oficina do Bairro CNPJ: 123.456.789-09",
    "CafeAcai.Nuvro": "Café Açaí Ltda CNPJ: 45.987.321/0001-10",
    "MercadoCentral.Nuvro": "Mercado Central CNPJ: 98.765.432/0001-98",
}


def log(message):
    print(f"e2e: {message}", file=sys.stderr, flush=True)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def readable(text):
    """The text with its invisible format characters (direction marks) spelt out."""
    return "".join(f"\\u{ord(c):04x}" if unicodedata.category(c) == "Cf" else c for c in text)


REPORTED_STATES = [
    (pyatspi.STATE_ACTIVE, "active"),
    (pyatspi.STATE_FOCUSED, "focused"),
    (pyatspi.STATE_SELECTED, "selected"),
]


def states_of(node):
    state = node.getState()
    return [name for value, name in REPORTED_STATES if state.contains(value)]


def value_of(node):
    """(current, maximum) of a node with a value, or None."""
    try:
        value = node.queryValue()
    except NotImplementedError:
        return None
    return value.currentValue, value.maximumValue


def tree_text(node, depth=0):
    line = f"{'  ' * depth}{node.getRoleName()} '{readable(node.name)}'"
    states = states_of(node)
    if states:
        line += f" [{', '.join(states)}]"
    value = value_of(node)
    if value is not None:
        line += f" value {value[0]:g} of {value[1]:g}"
    return "\n".join([line] + [tree_text(child, depth + 1) for child in children(node)])


def children(node):
    nodes = [node.getChildAtIndex(i) for i in range(node.childCount)]
    if None in nodes:
        raise IndexError("a child went while the children were read")
    return nodes


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def only(nodes, what):
    nodes = list(nodes)
    check(len(nodes) == 1, f"expected one {what}, found {len(nodes)}")
    return nodes[0]


def press(node):
    """Does the node's press action, as a screen reader's "activate" does."""
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    check("press" in names, f"'{node.name}' has no press action, only {names}")
    action.doAction(names.index("press"))


class Launcher:
    """One run of the launcher, its accessible application and the focus reports it sends."""

    def __init__(self, program):
        self.output = tempfile.TemporaryFile()
        self.process = subprocess.Popen([program], stdout=self.output, stderr=subprocess.STDOUT)
        self.application = None
        self.focus_reports = []

    def running(self):
        return self.process.poll() is None

    def end(self, ask=True):
        """Waits for it to end, asked first with SIGTERM (as the system asks a program to end)
        when ask is true; gives its exit code. One that does not end in time is killed."""
        if ask and self.running():
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=REACTS_WITHIN)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure(f"the launcher did not end within {REACTS_WITHIN} s")

    def show_output(self):
        self.output.seek(0)
        text = self.output.read().decode(errors="replace").strip()
        if text:
            log("launcher output:\n    " + text.replace("\n", "\n    "))


class Session:
    """The AT-SPI side: the desktop, the focus reports, and waits that keep events flowing."""

    def __init__(self):
        self.launcher = None
        self.listener = Atspi.EventListener.new(self.on_focus)
        # Registered before any launcher starts, so that the first report is not missed.
        self.listener.register("focus:")

    def on_focus(self, event):
        launcher = self.launcher
        try:
            if launcher and event.source.get_process_id() == launcher.process.pid:
                launcher.focus_reports.append((event.source.getRole(), event.source.name))
        except GLib.Error:
            pass

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def wait_until(self, seconds, what, probe):
        """Runs probe every 50 ms, handling the events that came meanwhile, until it gives a
        true value, which it returns; fails after seconds, or when the launcher has ended."""
        deadline = time.monotonic() + seconds
        while True:
            self.pump()
            try:
                result = probe()
            except (GLib.Error, NotImplementedError, IndexError):
                # The tree changed while it was read (a window came or went).
                result = None
            if result:
                return result
            if self.launcher and not self.launcher.running():
                raise Failure(f"the launcher ended (exit code {self.launcher.process.returncode}) "
                              f"while waiting for {what}")
            if time.monotonic() > deadline:
                raise Failure(f"no {what} within {seconds} s")
            time.sleep(0.05)

    def start(self, program):
        self.launcher = Launcher(program)

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for candidate in children(desktop):
                if candidate is not None and candidate.get_process_id() == self.launcher.process.pid:
                    return candidate
            return None

        app = self.wait_until(APPEARS_WITHIN, "accessible application of the launcher", application)
        # Every question goes to the launcher itself, never to a copy kept on this side.
        app.set_cache_mask(Atspi.Cache.NONE)
        self.launcher.application = app
        return self.launcher

    def window(self, role, name, what):
        """The launcher's showing top-level window of role and name, once there is one."""

        def shown():
            for node in children(self.launcher.application):
                if (node.getRole() == role and node.name == name
                        and node.getState().contains(pyatspi.STATE_SHOWING)):
                    return node
            return None

        return self.wait_until(APPEARS_WITHIN, f"{what} '{name}'", shown)

    def finish(self, ask=False):
        """Checks that the launcher ends (asked with SIGTERM when ask is true) with exit code 0."""
        launcher, self.launcher = self.launcher, None
        code = launcher.end(ask)
        check(code == 0, f"the launcher ended with exit code {code}")


def program_title(launcher):
    """The error box's and the progress window's caption: the executable's name cut before its
    first "." with every character after the first in lower case."""
    name = os.path.basename(launcher).split(".")[0]
    return name[:1] + name[1:].lower()


class Runs:
    def __init__(self, launcher, root, source_dir, tree_file):
        self.program = launcher
        self.root = root
        self.data = os.path.join(root, "Dados")
        self.source_dir = source_dir
        self.tree_file = tree_file
        self.record = os.path.join(root, "Windows", "started.log")
        self.session = Session()
        self.samples = tempfile.mkdtemp()

    def write_tree(self, moment, node):
        text = self.session.wait_until(REACTS_WITHIN, f"whole tree of {moment}",
                                       lambda: tree_text(node))
        with open(self.tree_file, "a", encoding="utf-8") as out:
            out.write(f"# {moment}\n{text}\n\n")

    def fill_data_folder(self, samples=(), damaged=(), never_answering=()):
        for name in os.listdir(self.data):
            os.remove(os.path.join(self.data, name))
        if samples and not os.listdir(self.samples):
            subprocess.run([os.path.join(self.source_dir, "scripts", "make-sample-data"),
                            self.samples], check=True, stdout=subprocess.DEVNULL)
        for name in samples:
            shutil.copy(os.path.join(self.samples, name), self.data)
        for name in damaged:
            with open(os.path.join(self.data, name), "wb") as out:
                out.write(b"This is no database.\n" * 400)
        for name in never_answering:
            # A database whose connect trigger never ends: the reader stays inside the engine
            # until the launcher ends it.
            subprocess.run([os.path.join(self.source_dir, "tests", "support", "make-hostile-db"),
                            "--endless-read", os.path.join(self.data, name)],
                           check=True, stdout=subprocess.DEVNULL)
        # The launcher lists the files in the order the folder gives them.
        return [name for name in os.listdir(self.data) if name.endswith(".Nuvro")]

    def run(self):
        try:
            self.connection_screen()
            self.error_box()
            self.progress_window()
            return 0
        except Failure as failure:
            log(f"FAIL: {failure}")
            return 1
        finally:
            launcher = self.session.launcher
            if launcher:
                if launcher.application is not None and launcher.running():
                    try:
                        self.write_tree("at the failure", launcher.application)
                    except Failure:
                        pass
                launcher.end()
                launcher.show_output()
            shutil.rmtree(self.samples, ignore_errors=True)

    def connection_screen(self):
        listed = self.fill_data_folder(samples=SAMPLE_ENTRIES)
        entries = [SAMPLE_ENTRIES[name] for name in listed]
        if os.path.exists(self.record):
            os.remove(self.record)
        session = self.session
        launcher = session.start(self.program)
        frame = session.window(pyatspi.ROLE_FRAME, "Nuvro", "frame")

        def screen_parts():
            parts = {node.getRole(): node for node in children(frame)}
            company_list = parts.get(pyatspi.ROLE_LIST)
            return parts if company_list and company_list.childCount == len(entries) else None

        parts = session.wait_until(APPEARS_WITHIN, "list of five companies", screen_parts)
        check([node.getRoleName() for node in children(frame)]
              == ["label", "list", "image", "push button"],
              f"the screen holds {[node.getRoleName() for node in children(frame)]}")
        check(parts[pyatspi.ROLE_LABEL].name == "Selecione a empresa",
              f"the caption reads '{parts[pyatspi.ROLE_LABEL].name}'")
        company_list = parts[pyatspi.ROLE_LIST]
        check(company_list.name == "Selecione a empresa",
              f"the list is named '{company_list.name}', not by the caption above it")
        check(parts[pyatspi.ROLE_IMAGE].name == "Nuvro",
              f"the logo is named '{parts[pyatspi.ROLE_IMAGE].name}'")
        button = parts[pyatspi.ROLE_PUSH_BUTTON]
        check(button.name == "Conectar", f"the button is named '{button.name}'")

        items = children(company_list)
        names = [item.name for item in items]
        check(all(item.getRole() == pyatspi.ROLE_LIST_ITEM for item in items),
              "an entry is no list item")
        check(names == entries,
              "the entries read\n    " + "\n    ".join(readable(name) for name in names)
              + "\n  instead of\n    " + "\n    ".join(entries))

        def focused_entry(index):
            """The entry is the only one selected and has the focus: its state says so, and
            the launcher's last focus report named it."""

            def probe():
                selected = [i for i, item in enumerate(items)
                            if item.getState().contains(pyatspi.STATE_SELECTED)]
                focused = [i for i, item in enumerate(items)
                           if item.getState().contains(pyatspi.STATE_FOCUSED)]
                reports = launcher.focus_reports
                return (selected == [index] and focused == [index] and reports
                        and reports[-1] == (pyatspi.ROLE_LIST_ITEM, entries[index]))

            return probe

        session.wait_until(REACTS_WITHIN, f"entry 0 selected and focused ('{entries[0]}')",
                           focused_entry(0))
        self.write_tree("the connection screen after the scan", launcher.application)
        log("ok: the screen, its list named by its caption, the entries, the logo and the button "
            "read as they should; entry 0 selected and focused")

        check(company_list.getState().contains(pyatspi.STATE_FOCUSED),
              "the list does not have the focus")
        subprocess.run(["xdotool", "key", "Down"], check=True)
        session.wait_until(REACTS_WITHIN, f"entry 1 selected and focused after Down ('{entries[1]}')",
                           focused_entry(1))
        self.write_tree("after Down", launcher.application)
        log("ok: Down moved the selection and the focus to entry 1")

        press(button)
        session.finish()
        self.check_started(listed[1])
        log(f"ok: \"Conectar\" pressed through its action started the company of {listed[1]}")

    def check_started(self, database):
        """The stand-in business application recorded one start, for database."""
        deadline = time.monotonic() + REACTS_WITHIN
        text = ""
        while time.monotonic() < deadline:
            if os.path.exists(self.record):
                with open(self.record, encoding="utf-8") as record:
                    text = record.read()
                if text.endswith("--\n"):
                    break
            time.sleep(0.05)
        check(text.endswith("--\n"), f"no start of the business application within {REACTS_WITHIN} s")
        program = os.path.join(self.root, "Windows", "Nuvro.exe")
        expected = (f"program: {program}\n"
                    f"directory: {os.path.realpath(os.path.dirname(program))}\n"
                    f"arguments: 2\nargument: /Database\n"
                    f"argument: {os.path.join(self.data, database)}\n--\n")
        check(text == expected, f"the business application recorded\n{text}\ninstead of\n{expected}")

    def error_box(self):
        self.fill_data_folder(damaged=["Danificada.Nuvro"])
        session = self.session
        launcher = session.start(self.program)
        box = session.window(pyatspi.ROLE_ALERT, program_title(self.program), "alert")
        self.write_tree("the error box", launcher.application)
        expected = f"file {os.path.join(self.data, 'Danificada.Nuvro')} is not a valid database."

        def box_parts():
            parts = list(descendants(box))
            texts = [node.name for node in parts if node.getRole() == pyatspi.ROLE_LABEL]
            buttons = [node for node in parts if node.getRole() == pyatspi.ROLE_PUSH_BUTTON]
            return (texts, buttons) if texts and buttons else None

        texts, buttons = session.wait_until(REACTS_WITHIN, "error box's parts", box_parts)
        check(texts == [expected], f"the error box reads {texts}, not ['{expected}']")
        ok = only(buttons, "button in the error box")
        check(ok.name == "OK", f"the error box's button is named '{ok.name}'")
        press(ok)
        session.wait_until(REACTS_WITHIN, "end of the error box",
                           lambda: all(node.getRole() != pyatspi.ROLE_ALERT
                                       for node in children(launcher.application)))
        frame = session.window(pyatspi.ROLE_FRAME, "Nuvro", "frame")
        company_list = only((node for node in children(frame) if node.getRole() == pyatspi.ROLE_LIST),
                            "list")
        check(company_list.childCount == 0, "the list has entries after a failed scan")
        session.finish(ask=True)
        log("ok: the error box, its text and its OK button read as they should; OK closed it")

    def progress_window(self):
        self.fill_data_folder(samples=["PadariaModelo.Nuvro"], never_answering=["Lenta.Nuvro"])
        if os.path.exists(self.record):
            os.remove(self.record)
        slow_file = os.path.join(self.data, "Lenta.Nuvro")
        session = self.session
        launcher = session.start(self.program)
        window = session.window(pyatspi.ROLE_FRAME, program_title(self.program), "frame")

        def progress():
            """(logo, heading, count, bar) once the slow file is named and the count and the bar
            agree."""
            parts = children(window)
            roles = [node.getRoleName() for node in parts]
            check(roles == ["image", "label", "label", "progress bar", "label"],
                  f"the progress window holds {roles}")
            logo, heading, count, bar, slow = parts
            counted = re.fullmatch(r"(\d+) de (\d+)", count.name)
            if slow.name != slow_file or not counted:
                return None
            # The bar is read in between two reads of the count, so that both belong together.
            value = value_of(bar)
            if count.name != counted.group(0):
                return None
            answered, total = int(counted.group(1)), int(counted.group(2))
            if total != 2 or value != (answered, total):
                return None
            return logo, heading, count, bar

        logo, heading, count, bar = session.wait_until(
            APPEARS_WITHIN, "progress window naming the slow file, with count and bar agreeing",
            progress)
        self.write_tree("the progress window", launcher.application)
        check(logo.name == "Nuvro", f"the logo is named '{logo.name}'")
        check(heading.name == "Lendo empresas…", f"the heading reads '{heading.name}'")
        check(bar.name == heading.name, f"the progress bar is named '{bar.name}'")
        shown_count = count.name
        session.finish(ask=True)
        check(not os.path.exists(self.record), "a company was started")
        log(f"ok: the progress window read '{shown_count}', its bar agreed, and it named the slow file")


def main():
    if len(sys.argv) != 5:
        print(__doc__.split("usage: ")[1].splitlines()[0], file=sys.stderr)
        return 2
    launcher, root, source_dir, tree_file = sys.argv[1:]
    status = Runs(os.path.abspath(launcher), os.path.abspath(root), source_dir, tree_file).run()
    log(f"the trees read: {tree_file}")
    return status


if __name__ == "__main__":
    sys.exit(main())
