#!/usr/bin/env python3
"""Signals and kills during a save, a Save As, a "Save Back Here" (of a package moved away or
deleted), an open or an export, or just after a save, through
the real application on a slow disk (slowfs), followed by a launch that accepts what it offers.

Each run: a fresh home and a fresh copy of the project on the slow mount; the application opens
it, an edit is made with a real key (Add Text), the action is started, a signal is
sent a set time later, the process is waited for, and the package, its siblings and the recovery
copies are looked at; then the application is launched again, every alert it shows is
photographed and answered with its default button, and the same places are looked at once more.
Every package is compared with the original file by file.

Usage: [SLOWFS_CHECK_ROOT=/tmp/slowfs-check] signal-check.py [--actions save,saveas,saveback,deleted,saved,open,export] [--signals TERM,INT,KILL]
                       [--moments 0.05,0.3,1,3] [--images 2000] [--display :36] [--out DIR]
Needs: build/release/app/zaltro and build/release/bench/.../bench_interaction (release build with
ZALTRO_BUILD_BENCH=ON), build/slowfs/slowfs (tools/slowfs/build.sh), Xvfb, xdotool, imagemagick.
"""
import argparse
import filecmp
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import uuid

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# Another folder (SLOWFS_CHECK_ROOT) lets two checks run side by side, each on a mount of its own.
ROOT = os.environ.get("SLOWFS_CHECK_ROOT", "/tmp/slowfs-check")
SRC = os.path.join(ROOT, "src")      # what the slow mount passes through to
MNT = os.path.join(ROOT, "mnt")      # the slow mount
BASE = os.path.join(ROOT, "base")    # the original projects, on an ordinary disk
PROJECT = "P.zaltro"
OTHER = "O.zaltro"                   # the project opened second in "open" runs


def find_program(name):
    for folder, _, files in os.walk(os.path.join(REPO, "build", "release")):
        if name in files and os.access(os.path.join(folder, name), os.X_OK):
            return os.path.join(folder, name)
    sys.exit(f"{name} not found under build/release")


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


# ---------------------------------------------------------------------------------------------
# The projects

def make_project(path, images):
    """A flat project whose elements each show an image of their own (`images` of them)."""
    bench = find_program("bench_interaction")
    run([bench, "write", str(images), "flat", path], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    with open(os.path.join(path, "images.json")) as f:
        table = json.load(f)
    (key, entry), = table.items()
    source = os.path.join(path, "images", key)
    with open(source, "rb") as f:
        png = f.read()
    with open(os.path.join(path, "canvas.json")) as f:
        canvas = json.load(f)
    new_table = {}
    for i, element in enumerate(canvas["subelements"]):
        identifier = str(uuid.UUID(int=(0x1B << 120) | (0x4 << 76) | (0x8 << 60) | i)).upper()
        name = f"{identifier}.{entry['format']}"
        # Distinct bytes per file (a trailing chunk after IEND is ignored by readers).
        with open(os.path.join(path, "images", name), "wb") as f:
            f.write(png + i.to_bytes(4, "big"))
        new_table[name] = dict(entry, identifier=identifier, name=f"image {i}")
        element["image_identifier"] = identifier
    os.remove(source)
    with open(os.path.join(path, "images.json"), "w") as f:
        json.dump(new_table, f, indent=2)
    with open(os.path.join(path, "canvas.json"), "w") as f:
        json.dump(canvas, f, indent=2)


def package_files(path):
    found = {}
    for folder, _, files in os.walk(path):
        for name in files:
            full = os.path.join(folder, name)
            found[os.path.relpath(full, path)] = full
    return found


# Files a save carries over as they are (the images); the rest it writes anew each time.
def carried_over(rel):
    return rel.startswith("images/")


def classify(path, original, images_may_be_gone=False):
    """'original', 'edited' (every image the original's, the canvas changed), 'partial', or None.
    With `images_may_be_gone` (a recovery copy of a deleted package), images the copy left out
    do not make it partial; those it has must be the original's."""
    if not os.path.isdir(path):
        return None
    have = package_files(path)
    want = package_files(original)
    images = {k for k in want if carried_over(k)}
    for rel in images:
        if rel not in have and images_may_be_gone:
            continue
        if rel not in have or not filecmp.cmp(have[rel], want[rel], shallow=False):
            return "partial"
    if not {"canvas.json", "images.json", "version"} <= have.keys():
        return "partial"
    if len(images) != sum(map(carried_over, have)) and not images_may_be_gone:
        return "partial"
    try:
        with open(have["canvas.json"]) as f:
            canvas = json.load(f)
        with open(want["canvas.json"]) as f:
            canvas_before = json.load(f)
    except (OSError, ValueError):
        return "partial"
    return "original" if canvas == canvas_before else "edited"


RANK = {None: 0, "partial": 0, "original": 1, "edited": 2}

# What the application prints once each action has begun.
STARTED_MARKS = {"save": ["Saving "], "saveas": ["Saving "], "saveback": ["Saving "], "deleted": ["Saving "], "saved": ["Saving "],
                 "open": ["automation: open"], "export": ["progress:", "automation: command exportHTML"]}


# ---------------------------------------------------------------------------------------------
# The window system

class Display:
    def __init__(self, name):
        self.name = name
        self.xvfb = None

    def start(self):
        self.xvfb = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1600x1000x24", "-noreset"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)

    def stop(self):
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def xdotool(self, *args, check=False):
        r = subprocess.run(["xdotool", *args], capture_output=True, text=True, env=self.env())
        return r.stdout.strip() if (r.returncode == 0 or not check) else None

    def windows(self, pid):
        out = self.xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "")
        result = []
        for wid in out.split():
            name = self.xdotool("getwindowname", wid)
            geometry = self.xdotool("getwindowgeometry", "--shell", wid)
            size = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
            result.append((wid, name, int(size.get("WIDTH", 0)), int(size.get("HEIGHT", 0))))
        return result

    def shot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), capture_output=True)

    def keys(self, wid, *keys):
        self.xdotool("windowfocus", wid)
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.05)

    def type(self, wid, text):
        self.xdotool("windowfocus", wid)
        self.xdotool("type", "--delay", "5", text)


def is_alert(window):
    _, name, width, height = window
    return width < 900 and height < 600


# ---------------------------------------------------------------------------------------------
# One run

class Run:
    def __init__(self, args, display, action, sig, moment, index):
        self.args = args
        self.display = display
        self.action = action
        self.sig = sig
        self.moment = moment
        self.id = f"{index:03d}-{action}-{sig}-{moment}"
        self.folder = os.path.join(args.out, self.id)
        self.home = os.path.join(self.folder, "home")
        self.place_src = os.path.join(SRC, self.id)
        self.place = os.path.join(MNT, self.id)
        self.tmp = os.path.join(self.place, "tmp")
        self.go = os.path.join(self.folder, "go")
        self.notes = []
        self.times = {}   # when each step happened (wall clock), for reading the logs beside it
        self.app = None

    def env(self, automation=None):
        env = self.display.env()
        env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.home, "run"), TMPDIR=self.tmp,
                   QT_QPA_PLATFORM="xcb")
        env.pop("ZALTRO_AUTOMATION_SCRIPT", None)
        if automation:
            env["ZALTRO_AUTOMATION_SCRIPT"] = automation
        return env

    def prepare(self):
        os.makedirs(self.folder)
        os.makedirs(os.path.join(self.home, "run"), mode=0o700)
        os.makedirs(self.place_src)
        # Fresh times: no run's copy looks like another's (a package moved elsewhere).
        shutil.copytree(os.path.join(BASE, PROJECT), os.path.join(self.place_src, PROJECT), copy_function=shutil.copy)
        if self.action == "open":
            shutil.copytree(os.path.join(BASE, OTHER), os.path.join(self.place_src, OTHER), copy_function=shutil.copy)
        os.makedirs(os.path.join(self.place_src, "tmp"))
        os.makedirs(os.path.join(self.place_src, "out"))

    def launch(self, paths, automation=None, log="first"):
        out = open(os.path.join(self.folder, f"{log}.log"), "w")
        program = find_program("zaltro")
        # SIGINT as a terminal delivers it: a shell starting this in the background ignores it,
        # and the application keeps a signal ignored at its start.
        self.app = subprocess.Popen([program, *paths], env=self.env(automation), stdout=out, stderr=subprocess.STDOUT,
                                    cwd=self.folder, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        return self.app

    def wait_for_window(self, name, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for window in self.display.windows(self.app.pid):
                if name in window[1]:
                    return window[0]
            if self.app.poll() is not None:
                return None
            time.sleep(0.25)
        return None

    def automation(self):
        lines = [f"wait-file {self.go}"]
        if self.action == "open":
            lines.append(f"open {os.path.join(self.place, OTHER)}")
        elif self.action == "export":
            lines += [f"folder {os.path.join(self.place, 'out')}", "command exportHTML"]
        path = os.path.join(self.folder, "automation.txt")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def package_path(self):
        name = "Q.zaltro" if self.action == "saveas" else PROJECT
        return os.path.join(self.place_src, name)

    def state(self):
        """The package at its place, its siblings and the recovery copies, each classified."""
        original = os.path.join(BASE, PROJECT)
        entries = {}
        for name in sorted(os.listdir(self.place_src)):
            if name in ("tmp", "out", OTHER):
                continue
            entries[name] = classify(os.path.join(self.place_src, name), original)
        copies = {}
        removing = []   # copies moved aside under a hidden name to be removed: never offered
        for folder in (os.path.join(self.home, ".local/share"), os.path.join(self.home, "run"), self.tmp.replace(MNT, SRC)):
            for top, dirs, _ in os.walk(folder):
                for d in dirs:
                    if d.endswith(".zaltro") and "Recovery" in top:
                        full = os.path.join(top, d)
                        name = os.path.relpath(full, self.home) if full.startswith(self.home) else full
                        if os.path.basename(top).startswith("."):
                            removing.append(name)
                            continue
                        copies[name] = classify(full, original, images_may_be_gone=self.action == "deleted")
                        if copies[name] == "partial":
                            lacking = sorted(set(package_files(original)) - set(package_files(full)))
                            self.notes.append(f"{name} lacks {len(lacking)} files: {', '.join(lacking[:5])}")
        tmp_src = self.tmp.replace(MNT, SRC)
        # Empty asset folders of documents open at the end are not leftovers of a save or export.
        tmp = sorted(n for n in os.listdir(tmp_src)
                     if n != "AssetManager" or any(os.listdir(os.path.join(tmp_src, n, d)) for d in os.listdir(os.path.join(tmp_src, n))))
        out = sorted(os.listdir(os.path.join(self.place_src, "out")))
        return {"entries": entries, "copies": copies, "removing": removing, "tmp": tmp, "out": out}

    def answer_alerts(self, seconds, shots_prefix):
        """Photographs and answers (Return) every alert shown within `seconds`; their count."""
        answered = 0
        deadline = time.time() + seconds
        while time.time() < deadline and self.app.poll() is None:
            alerts = [w for w in self.display.windows(self.app.pid) if is_alert(w)]
            if alerts:
                answered += 1
                self.display.shot(os.path.join(self.folder, f"{shots_prefix}-alert{answered}.png"))
                self.display.keys(alerts[0][0], "Return")
                time.sleep(0.5)
                deadline = max(deadline, time.time() + 3)
            else:
                time.sleep(0.3)
        return answered

    def perform(self):
        self.prepare()
        paths = [os.path.join(self.place, PROJECT)]
        self.launch(paths, self.automation() if self.action in ("open", "export") else None)
        wid = self.wait_for_window("P")
        if not wid:
            self.notes.append("no window")
            return self.finish(None)
        time.sleep(2)
        # The edit: a text element added (its menu key).
        self.display.keys(wid, "ctrl+t")
        self.times["edit"] = time.time()
        time.sleep(self.args.rest)
        if self.action == "deleted":
            # Deleted beneath the mount: the files the application holds open stay readable
            # through it (as on a local disk), the others are gone.
            shutil.rmtree(os.path.join(self.place_src, PROJECT))
        if self.action == "saveback":
            # Gone as if deleted, its open files still readable: moved away beneath the mount
            # (FUSE does not see it go; a move through the mount is followed by the
            # application, and a deletion through it breaks the files held open), to where no
            # search for a moved copy looks.
            gone = os.path.join(ROOT, "gone", self.id, "deep")
            os.makedirs(gone)
            os.rename(os.path.join(self.place_src, PROJECT), os.path.join(gone, PROJECT))
        started = time.time()
        if self.action in ("save", "saveback", "deleted", "saved"):
            self.display.keys(wid, "ctrl+s")
            if self.action == "saved":
                # The moment counts from the end of the save: the package at its place holds the
                # edit and the package it replaced is removed (the save's last step).
                package = os.path.join(self.place_src, PROJECT)

                def saved():
                    hidden = [n for n in os.listdir(self.place_src) if n.startswith(".")]
                    return not hidden and classify(package, os.path.join(BASE, PROJECT)) == "edited"
                deadline = time.time() + 120
                while time.time() < deadline and not saved():
                    time.sleep(0.02)
                if not saved():
                    self.notes.append("the save did not end within 120 s")
                started = time.time()
            if self.action in ("saveback", "deleted"):
                # "Cancel" is the default button; "Save Back Here" is the last one.
                alert = None
                for _ in range(40):
                    alerts = [w for w in self.display.windows(self.app.pid) if is_alert(w)]
                    if alerts:
                        alert, _, width, height = alerts[0]
                        break
                    time.sleep(0.1)
                if not alert:
                    self.notes.append("no vanished-package alert")
                else:
                    time.sleep(0.3)
                    self.display.shot(os.path.join(self.folder, "saveback-alert.png"))
                    # The last button, at the bottom right.
                    self.display.xdotool("mousemove", "--window", alert, str(width - 70), str(height - 28), "click", "1")
                    time.sleep(0.5)
                    if any(w[0] == alert for w in self.display.windows(self.app.pid)):
                        self.notes.append("the vanished-package alert stayed up")
                started = time.time()
        elif self.action == "saveas":
            self.display.keys(wid, "ctrl+shift+s")
            dialog = None
            for _ in range(60):
                others = [w for w in self.display.windows(self.app.pid) if w[0] != wid]
                if others:
                    dialog = others[0][0]
                    break
                time.sleep(0.1)
            if not dialog:
                self.notes.append("no save dialog")
            else:
                time.sleep(0.5)
                self.display.keys(dialog, "ctrl+a")
                self.display.type(dialog, os.path.join(self.place, "Q.zaltro"))
                self.display.shot(os.path.join(self.folder, "saveas-dialog.png"))
                self.display.keys(dialog, "Return")
                started = time.time()
                time.sleep(0.3)
                if any(w[0] == dialog for w in self.display.windows(self.app.pid)):
                    self.notes.append("the save dialog stayed up")
        else:
            open(self.go, "w").close()
        time.sleep(self.moment - (time.time() - started) if self.moment > time.time() - started else 0)
        sent = time.time() - started
        self.times["started"] = started
        os.kill(self.app.pid, getattr(signal, "SIG" + self.sig))
        self.times["signal"] = time.time()
        try:
            status = self.app.wait(timeout=180)
        except subprocess.TimeoutExpired:
            self.notes.append("did not end within 180 s")
            self.app.kill()
            status = self.app.wait()
        ended = time.time() - started
        with open(os.path.join(self.folder, "first.log")) as f:
            log = f.read()
        if not any(mark in log for mark in STARTED_MARKS[self.action]):
            self.notes.append("not exercised: the action had not started when the signal came")
        before = self.state()
        # The next launch: everything it offers is accepted.
        self.launch([], log="second")
        self.wait_for_window("", timeout=60)
        time.sleep(1)
        alerts = self.answer_alerts(self.args.settle, "second")
        self.display.shot(os.path.join(self.folder, "second.png"))
        after = self.state()
        # Ended as a logout would: what it leaves in TMPDIR is then a leftover.
        self.app.terminate()
        try:
            self.app.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.notes.append("the second launch did not end on SIGTERM")
            self.app.kill()
            self.app.wait()
        after["tmp"] = self.state()["tmp"]
        shutil.rmtree(self.place_src, ignore_errors=True)
        shutil.rmtree(os.path.join(ROOT, "gone", self.id), ignore_errors=True)
        return self.finish({"sent": round(sent, 2), "ended": round(ended, 2), "status": status, "before": before,
                            "after": after, "alerts": alerts})

    def finish(self, result):
        verdict = self.judge(result) if result else ["FAIL: " + "; ".join(self.notes)]
        record = {"run": self.id, "action": self.action, "signal": self.sig, "moment": self.moment,
                  "result": result, "notes": self.notes, "verdict": verdict,
                  "times": {k: time.strftime("%H:%M:%S", time.gmtime(v)) + f"{v % 1:.3f}"[1:] for k, v in self.times.items()}}
        with open(os.path.join(self.folder, "record.json"), "w") as f:
            json.dump(record, f, indent=2)
        return record

    def judge(self, r):
        faults = []
        name = "Q.zaltro" if self.action == "saveas" else PROJECT
        before, after = r["before"], r["after"]
        newest_before = max([RANK[v] for k, v in before["entries"].items()] or [0])
        at_place = after["entries"].get(name)
        # A Save As, or a "Save Back Here" of a package already gone, may end before its package
        # is finished: then none is at the place.
        may_be_absent = self.action == "saveas" or (self.action in ("saveback", "deleted") and newest_before == 0)
        if not may_be_absent or at_place is not None:
            if at_place in (None, "partial"):
                faults.append(f"package at its place is {at_place}")
            elif RANK[at_place] < newest_before:
                kept = [k for k, v in after["entries"].items() if v == "edited" and not k.startswith(".")]
                if not kept:
                    faults.append(f"package at its place is {at_place}, a newer copy was beside it")
        if self.action == "saveas" and RANK[after["entries"].get(PROJECT)] < 1:
            faults.append(f"the original package is {after['entries'].get(PROJECT)}")
        edit_kept = ("edited" in after["entries"].values()) or ("edited" in before["copies"].values())
        if not edit_kept:
            faults.append("the edit is lost")
        if at_place == "edited" and "edited" in before["copies"].values() and r["alerts"]:
            faults.append("a recovery copy of saved edits was offered")
        if self.action == "saved" and (before["copies"] or r["alerts"]):
            faults.append(f"after a finished save: {len(before['copies'])} recovery copies left, {r['alerts']} alerts at the next launch")
        if after["removing"]:
            # Never offered; the launch sweeps them once it has reopened its session.
            self.notes.append("copies being removed still there after the next launch was watched: " + ", ".join(after["removing"]))
        hidden = [k for k in after["entries"] if k.startswith(".")]
        if hidden:
            faults.append("leftovers beside the package: " + ", ".join(hidden))
        if after["tmp"]:
            faults.append("leftovers in TMPDIR: " + ", ".join(after["tmp"]))
        if any(n.startswith(".") for n in after["out"]):
            faults.append("leftovers in the export folder: " + ", ".join(after["out"]))
        if any(n.startswith("not exercised") for n in self.notes):
            faults.append("not exercised")
        return faults or ["ok"]


def mount_slowfs(args):
    os.makedirs(SRC, exist_ok=True)
    os.makedirs(MNT, exist_ok=True)
    subprocess.run(["umount", MNT], capture_output=True)
    slowfs = os.path.join(REPO, "build", "slowfs", "slowfs")
    run([slowfs, SRC, MNT, f"--write-ms={args.write_ms}", f"--fsync-ms={args.fsync_ms}",
         f"--rename-ms={args.rename_ms}", f"--meta-ms={args.meta_ms}"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--actions", default="save,saveas,saveback,deleted,saved,open,export")
    parser.add_argument("--signals", default="TERM,INT,KILL")
    parser.add_argument("--moments", default="0.05,0.3,1,3")
    parser.add_argument("--images", type=int, default=2000)
    parser.add_argument("--display", default=":36")
    parser.add_argument("--out", default=os.path.join(ROOT, "runs"))
    parser.add_argument("--write-ms", type=int, default=2)
    parser.add_argument("--meta-ms", type=int, default=2)
    parser.add_argument("--fsync-ms", type=int, default=200)
    parser.add_argument("--rename-ms", type=int, default=5)
    parser.add_argument("--rest", type=float, default=3.0, help="seconds between the edit and the action")
    parser.add_argument("--settle", type=float, default=8.0, help="seconds the second launch is watched")
    args = parser.parse_args()

    if not os.path.isdir(os.path.join(BASE, PROJECT)):
        os.makedirs(BASE, exist_ok=True)
        make_project(os.path.join(BASE, PROJECT), args.images)
        make_project(os.path.join(BASE, OTHER), args.images)
    mount_slowfs(args)
    display = Display(args.display)
    display.start()
    os.makedirs(args.out, exist_ok=True)
    index = len(os.listdir(args.out))
    records = []
    try:
        for action in args.actions.split(","):
            if action in ("saveas", "saveback") and "KILL" not in args.signals:
                pass
            for sig in args.signals.split(","):
                for moment in [float(m) for m in args.moments.split(",")]:
                    index += 1
                    record = Run(args, display, action, sig, moment, index).perform()
                    records.append(record)
                    r = record["result"] or {}
                    print(f"{action:9} {sig:5} {moment:5} sent {r.get('sent')} ended {r.get('ended')} "
                          f"status {r.get('status')} -> {'; '.join(record['verdict'])}", flush=True)
    finally:
        display.stop()
        subprocess.run(["umount", MNT], capture_output=True)
    return 0 if all(r["verdict"] == ["ok"] for r in records) else 1


if __name__ == "__main__":
    sys.exit(main())
