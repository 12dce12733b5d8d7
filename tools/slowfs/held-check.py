#!/usr/bin/env python3
"""A package removed beneath the real application on a mount that lets a removed file be read only
through the descriptors already open on it (slowfs --forget-removed, as network and FUSE mounts
behave), at the default open-file limit or a lower one.

`copy` runs: the project (2,000 images) is opened from the mount, a text element is added (Ctrl+T),
and once the recovery copy of that edit is being written (its images folder filling) the package is
removed beneath the mount; once the copy is whole on disk the application gets SIGTERM (then
SIGKILL if still there) or SIGKILL. The recovery copy must hold every image of the project, byte for byte,
every image record and the edit; the next launch's alerts are accepted, and its window is
photographed beside the first one's.
`saveas` runs: the package is removed after the edit, then Save As (Ctrl+Shift+S) writes it
beside where it was; the new package must be whole and hold the edit.
`saveas-nfs` and `saveanyway-nfs` run on a second mount that keeps a removed file as NFS does
(slowfs --nfs-removed: under a hidden ".nfs" name in its folder while it is open, so the folders
stay): the package is removed through the mount after the edit, leaving only those names, then Save
As writes it beside, or Save (Ctrl+S) answered "Save Anyway" writes it back in its place; every
image must be the project's, byte for byte, and the edit in.

Usage: [HELD_CHECK_ROOT=/tmp/held-check] held-check.py [--runs copy,saveas,saveas-nfs,saveanyway-nfs] [--signals TERM,KILL] [--nofile 0,1024]
                     [--display :77]
Needs what signal-check.py needs (release build, build/slowfs/slowfs, Xvfb, xdotool, imagemagick).
"""
import argparse
import importlib.util
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("signal_check", os.path.join(HERE, "signal-check.py"))
sc = importlib.util.module_from_spec(spec)
spec.loader.exec_module(sc)

ROOT = os.environ.get("HELD_CHECK_ROOT", "/tmp/held-check")
SRC = os.path.join(ROOT, "src")
MNT = os.path.join(ROOT, "mnt")
# The mount that keeps removed files under ".nfs" names, and the folder it shows.
SRC_NFS = os.path.join(ROOT, "src-nfs")
MNT_NFS = os.path.join(ROOT, "mnt-nfs")
BASE = os.path.join(ROOT, "base")
PROJECT = "P.zaltro"


def image_records(package):
    try:
        with open(os.path.join(package, "images.json")) as f:
            return len(json.load(f))
    except (OSError, ValueError):
        return -1


def images_in(package):
    folder = os.path.join(package, "images")
    return len(os.listdir(folder)) if os.path.isdir(folder) else 0


def recovery_packages(home):
    """Every package folder below the recovery copies' folders, hidden ones (being written) too."""
    found = []
    for top, dirs, _ in os.walk(os.path.join(home, ".local/share")):
        for d in dirs:
            if ".zaltro" in d and "Recovery" in top:
                found.append(os.path.join(top, d))
    return found


class HeldRun:
    def __init__(self, args, display, kind, sig, nofile, index):
        self.args, self.display, self.kind, self.sig, self.nofile = args, display, kind, sig, nofile
        self.id = f"{index:03d}-{kind}-{sig}-nofile{nofile or 'default'}"
        self.folder = os.path.join(args.out, self.id)
        self.home = os.path.join(self.folder, "home")
        self.nfs = kind.endswith("-nfs")
        self.place_src = os.path.join(SRC_NFS if self.nfs else SRC, self.id)
        self.place = os.path.join(MNT_NFS if self.nfs else MNT, self.id)
        self.notes = []
        self.app = None

    def env(self):
        env = self.display.env()
        env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"), XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.home, "run"), TMPDIR=os.path.join(self.folder, "tmp"),
                   QT_QPA_PLATFORM="xcb")
        return env

    def launch(self, paths, log):
        out = open(os.path.join(self.folder, f"{log}.log"), "w")
        nofile = self.nofile

        def limit():
            if nofile:
                resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
        self.app = subprocess.Popen([sc.find_program("zaltro"), *paths], env=self.env(), stdout=out, stderr=subprocess.STDOUT,
                                    cwd=self.folder, preexec_fn=limit)

    def wait_for_window(self, name, timeout=180):
        deadline = time.time() + timeout
        while time.time() < deadline and self.app.poll() is None:
            for window in self.display.windows(self.app.pid):
                if name in window[1] and not sc.is_alert(window):
                    return window[0]
            time.sleep(0.25)
        return None

    def end(self, sig="TERM"):
        """The signal, then SIGKILL when it is still there a moment later."""
        os.kill(self.app.pid, getattr(signal, "SIG" + sig))
        try:
            return self.app.wait(timeout=self.args.term_wait)
        except subprocess.TimeoutExpired:
            os.kill(self.app.pid, signal.SIGKILL)
            return self.app.wait()

    def perform(self):
        os.makedirs(os.path.join(self.home, "run"), mode=0o700)
        os.makedirs(os.path.join(self.folder, "tmp"))
        os.makedirs(self.place_src)
        shutil.copytree(os.path.join(BASE, PROJECT), os.path.join(self.place_src, PROJECT), copy_function=shutil.copy)
        original = os.path.join(BASE, PROJECT)
        result = {"run": self.id}
        self.launch([os.path.join(self.place, PROJECT)], "first")
        wid = self.wait_for_window("P")
        if not wid:
            self.notes.append("no window")
            return self.finish(result)
        time.sleep(3)
        self.display.shot(os.path.join(self.folder, "first-opened.png"))
        self.display.keys(wid, "ctrl+t")
        edited = time.time()
        if self.kind == "copy":
            self.remove_during_copy(result, edited)
            time.sleep(1)
            self.display.shot(os.path.join(self.folder, "first-before-signal.png"))
            result["status"] = self.end(self.sig)
            copies = {p: sc.classify(p, original) for p in recovery_packages(self.home) if not os.path.basename(p).startswith(".")}
            result["copies"] = {os.path.relpath(p, self.home): {"state": v, "images": images_in(p), "records": image_records(p)}
                                for p, v in copies.items()}
            if "edited" not in copies.values():
                self.notes.append("no recovery copy holds every image, every record and the edit")
            self.launch([], "second")
            self.wait_for_window("", timeout=120)
            time.sleep(2)
            result["alerts"] = self.answer_alerts()
            window = self.wait_for_window("P", timeout=120)
            time.sleep(4)
            self.display.shot(os.path.join(self.folder, "second.png"))
            # The window as the first launch showed it before the signal: pixels that differ.
            compared = subprocess.run(["compare", "-metric", "AE", os.path.join(self.folder, "first-before-signal.png"),
                                       os.path.join(self.folder, "second.png"), os.path.join(self.folder, "difference.png")],
                                      capture_output=True, text=True)
            result["pixels_differing_from_first_window"] = compared.stderr.strip()
            if not window:
                self.notes.append("the next launch shows no project window")
            with open(os.path.join(self.folder, "second.log")) as f:
                lost = [line.strip() for line in f if "lost" in line or "left out" in line or "not in its recovery copy" in line]
            result["second_log_losses"] = lost[:5]
            self.end()
        else:
            time.sleep(self.args.rest)
            if self.nfs:
                self.remove_through_mount(result)
            else:
                shutil.rmtree(os.path.join(self.place_src, PROJECT))
            anyway = self.kind == "saveanyway-nfs"
            saved = os.path.join(self.place_src, PROJECT if anyway else "Q.zaltro")
            started = time.time()
            if anyway:
                self.save_anyway(wid)
            else:
                self.save_as(wid, os.path.join(self.place, "Q.zaltro"))
            while time.time() - started < self.args.save_wait and sc.classify(saved, original) != "edited":
                time.sleep(0.5)
            result[self.kind] = {"state": sc.classify(saved, original), "images": images_in(saved), "records": image_records(saved),
                                 "seconds": round(time.time() - started, 1)}
            if result[self.kind]["state"] != "edited":
                self.notes.append(("Save Anyway" if anyway else "Save As") + " did not write the whole edited project, "
                                  "every image byte for byte")
            time.sleep(1)
            self.display.shot(os.path.join(self.folder, f"after-{self.kind}.png"))
            result["status"] = self.end()
        shutil.rmtree(self.place_src, ignore_errors=True)
        return self.finish(result)

    def remove_during_copy(self, result, edited):
        """Removes the package once the recovery copy's images folder is filling; waits until a
        copy is whole."""
        removed = None
        deadline = time.time() + self.args.copy_wait
        while time.time() < deadline:
            packages = recovery_packages(self.home)
            counts = [images_in(p) for p in packages]
            if removed is None and any(0 < c < self.args.images for c in counts):
                shutil.rmtree(os.path.join(self.place_src, PROJECT))
                removed = time.time()
                result["removed_after_s"] = round(removed - edited, 2)
                result["images_copied_at_removal"] = max(counts)
            whole = [p for p in packages if not os.path.basename(p).startswith(".") and images_in(p) >= self.args.images
                     and image_records(p) >= self.args.images]
            if removed is not None and whole:
                result["copy_whole_after_s"] = round(time.time() - edited, 2)
                return
            time.sleep(0.02)
        if removed is None:
            self.notes.append("the package was not removed: no copy was seen filling")
        else:
            self.notes.append(f"no whole recovery copy within {self.args.copy_wait} s")

    def remove_through_mount(self, result):
        """Removes the package through the mount, as a user on this machine does: the files the
        application holds open stay as ".nfs" names, and their folders with them."""
        shutil.rmtree(os.path.join(self.place, PROJECT), ignore_errors=True)
        left = []
        for _, _, files in os.walk(os.path.join(self.place_src, PROJECT)):
            left += files
        result["left_after_removal"] = {"files": len(left), "nfs_names": sum(f.startswith(".nfs") for f in left)}
        if not left or any(not f.startswith(".nfs") for f in left):
            self.notes.append("the removal did not leave only .nfs names")

    def save_anyway(self, wid):
        """Save, and "Save Anyway" in the alert that the package changed (its third button)."""
        self.display.keys(wid, "ctrl+s")
        for _ in range(100):
            alerts = [w for w in self.display.windows(self.app.pid) if sc.is_alert(w) and w[0] != wid]
            if alerts:
                time.sleep(0.5)
                self.display.shot(os.path.join(self.folder, "save-alert.png"))
                # Cancel has the focus; the third button is two along.
                self.display.keys(alerts[0][0], "Tab", "Tab", "space")
                return
            time.sleep(0.1)
        self.notes.append("no alert that the package changed")

    def save_as(self, wid, target):
        self.display.keys(wid, "ctrl+shift+s")
        for _ in range(100):
            others = [w for w in self.display.windows(self.app.pid) if w[0] != wid]
            if others:
                dialog = others[0][0]
                time.sleep(0.5)
                self.display.keys(dialog, "ctrl+a")
                self.display.type(dialog, target)
                self.display.shot(os.path.join(self.folder, "saveas-dialog.png"))
                # The first Return may only take the completion the typed path showed.
                for _ in range(3):
                    self.display.keys(dialog, "Return")
                    time.sleep(1.5)
                    if not any(w[0] == dialog for w in self.display.windows(self.app.pid)):
                        return
                self.notes.append("the save dialog stayed up")
                return
            time.sleep(0.1)
        self.notes.append("no save dialog")

    def answer_alerts(self):
        # The same as signal-check's runs: it reads only the application, display and folder.
        return sc.Run.answer_alerts(self, self.args.settle, "second")

    def finish(self, result):
        result["notes"] = self.notes
        result["verdict"] = "ok" if not self.notes else "FAIL"
        with open(os.path.join(self.folder, "record.json"), "w") as f:
            json.dump(result, f, indent=2)
        return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", default="copy,saveas,saveas-nfs,saveanyway-nfs")
    parser.add_argument("--signals", default="TERM,KILL", help="what ends the first launch of copy runs")
    parser.add_argument("--nofile", default="0,1024", help="open-file limits to run at (0: as inherited)")
    parser.add_argument("--images", type=int, default=2000)
    parser.add_argument("--display", default=":77")
    parser.add_argument("--out", default=os.path.join(ROOT, "runs"))
    parser.add_argument("--read-ms", type=int, default=2, help="delay of each read on the mount")
    parser.add_argument("--rest", type=float, default=3.0, help="seconds between the edit and the removal (saveas)")
    parser.add_argument("--copy-wait", type=float, default=300.0)
    parser.add_argument("--save-wait", type=float, default=300.0)
    parser.add_argument("--term-wait", type=float, default=5.0)
    parser.add_argument("--settle", type=float, default=10.0)
    args = parser.parse_args()
    if not os.path.isdir(os.path.join(BASE, PROJECT)):
        os.makedirs(BASE, exist_ok=True)
        sc.make_project(os.path.join(BASE, PROJECT), args.images)
    for folder in (SRC, MNT, SRC_NFS, MNT_NFS, args.out):
        os.makedirs(folder, exist_ok=True)
    for source, mount, keeping in ((SRC, MNT, "--forget-removed"), (SRC_NFS, MNT_NFS, "--nfs-removed")):
        subprocess.run(["umount", mount], capture_output=True)
        sc.run([os.path.join(sc.REPO, "build", "slowfs", "slowfs"), source, mount, keeping, "--write-ms=0",
                f"--read-ms={args.read_ms}"])
    display = sc.Display(args.display)
    display.start()
    index = len(os.listdir(args.out))
    results = []
    try:
        for kind in args.runs.split(","):
            for sig in args.signals.split(",") if kind == "copy" else ["TERM"]:
                for nofile in [int(n) for n in args.nofile.split(",")]:
                    index += 1
                    r = HeldRun(args, display, kind, sig, nofile, index).perform()
                    results.append(r)
                    print(json.dumps(r), flush=True)
    finally:
        display.stop()
        for mount in (MNT, MNT_NFS):
            subprocess.run(["umount", "-l", mount], capture_output=True)
    return 0 if all(r["verdict"] == "ok" for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
