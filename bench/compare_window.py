#!/usr/bin/env python3
"""The real-window rows of bench/compare that bench/window/freezes.sh does not take: the
application started under Xvfb, pinned to CORES, in a home of its own, and watched from outside
(xdotool, the freeze probe, the main thread's processor time from /proc). Prints one JSON line per
row: {"row", "wall_ms", "cpu_ms", "result"}.

  compare_window.py launch BIN CORES PROBE
      launch to the first window (the welcome window, no document)
  compare_window.py open BIN CORES PROBE PACKAGE
      the package opened at launch: to its window, to a quiet window; then Close (Ctrl+W)
  compare_window.py keys BIN CORES PROBE PACKAGE
      the package opened, then Select All, a move of all by the arrow key, Save, Undo, Delete,
      Undo and Save again, each by its keys
  compare_window.py exports BIN CORES PROBE PACKAGE ANIMATION
      the movie of ANIMATION from the export sheet (Mov) and the page ("Export HTML…"), each
      started by the window's automation hook: the longest wait for the window's answer from the
      start (the probe's pings), the main thread's processor time then, the whole export to its
      file, and the output's size and frame count
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

CLOCK_TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")


def cpu_since(pid, before):
    now = main_thread_cpu_ms(pid)
    return None if now is None or before is None else now - before


def main_thread_cpu_ms(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) * CLOCK_TICK_MS


def emit(row, wall_ms, cpu_ms=None, result=None):
    print(json.dumps({"row": row, "wall_ms": wall_ms, "cpu_ms": cpu_ms, "result": result or {}}), flush=True)


class Session:
    """Xvfb on a display it picks itself, and the application on it in a home of its own."""

    def __init__(self, binary, cores, probe):
        self.binary, self.cores, self.probe = binary, cores, probe
        self.work = tempfile.mkdtemp(prefix="zaltro-compare-window-")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.app = None
        self.window = None
        self.geometry = None

    def environment(self, extra=None):
        home = os.path.join(self.work, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, DISPLAY=self.display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra or {})
        return env

    def start(self, arguments, extra_env=None):
        self.log = open(os.path.join(self.work, "app.log"), "w")
        self.started = time.monotonic()
        self.app = subprocess.Popen(["taskset", "-c", self.cores, self.binary, *arguments], env=self.environment(extra_env),
                                    stdout=self.log, stderr=subprocess.STDOUT)

    def xdotool(self, *arguments):
        done = subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True)
        return done.stdout.strip()

    def wait_window(self, name=None, timeout=120):
        """Polls for a visible window of the application (of that title when given); answers the
        milliseconds since the start."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.app.poll() is not None:
                raise RuntimeError("the application ended: " + self.app_log())
            found = self.xdotool("search", "--onlyvisible", "--name", f"^{name}$") if name else \
                self.xdotool("search", "--onlyvisible", "--pid", str(self.app.pid))
            if found:
                self.window = found.splitlines()[0]
                shown = (time.monotonic() - self.started) * 1e3
                geometry = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", self.window).splitlines()
                                if "=" in line)
                self.geometry = ",".join(geometry.get(k, "0") for k in ("X", "Y", "WIDTH", "HEIGHT"))
                return shown
            time.sleep(0.02)
        raise RuntimeError("no window within %d s" % timeout)

    def run_probe(self, *action, timeout_ms=5000):
        command = ["taskset", "-c", self.cores, self.probe, "-p", str(self.app.pid), "-w", self.window, "-r", self.geometry,
                   "-t", str(timeout_ms), *action]
        output = subprocess.run(command, env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True).stdout
        line = output.strip().splitlines()[-1] if output.strip() else ""
        return {k: float(v) for k, v in re.findall(r"(\w+)=(-?[\d.]+)", line)}

    def wait_quiet(self, timeout=120, busy_ms=150):
        """Watches until a second passes with every ping answered at once and the main thread
        nearly idle (busy_ms of processor time at most, None: any); answers the milliseconds since
        the start at the beginning of that second."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.app.poll() is not None:
                raise RuntimeError("the application ended: " + self.app_log())
            at = (time.monotonic() - self.started) * 1e3
            watched = self.run_probe("watch", "1000", timeout_ms=3000)
            if watched.get("ping_late", 1) == 0 and (busy_ms is None or watched.get("main_cpu_ms", 1e9) < busy_ms):
                return at
        raise RuntimeError("the window did not come to rest")

    def app_log(self):
        try:
            with open(os.path.join(self.work, "app.log")) as log:
                lines = [line for line in log.read().splitlines() if line.strip()]
                return " / ".join(lines[-3:])
        except OSError:
            return ""

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(10)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def copy_package(session, package):
    target = os.path.join(session.work, "Big.zaltro")
    shutil.copytree(package, target, symlinks=True)
    return target


def launch(session):
    session.start([])
    shown = session.wait_window()
    emit("launch to the first window", shown, main_thread_cpu_ms(session.app.pid))


def open_and_close(session, package):
    session.start([copy_package(session, package)])
    shown = session.wait_window("Big")
    cpu_shown = main_thread_cpu_ms(session.app.pid)
    emit("open: to the window", shown, cpu_shown)
    quiet = session.wait_quiet()
    emit("open: to a quiet window", quiet, main_thread_cpu_ms(session.app.pid))
    cpu_before = main_thread_cpu_ms(session.app.pid)
    started = time.monotonic()
    session.xdotool("key", "--window", session.window, "ctrl+w")
    deadline = started + 60
    while time.monotonic() < deadline and session.xdotool("search", "--onlyvisible", "--name", "^Big$"):
        time.sleep(0.01)
    emit("close (Ctrl+W): to the window gone", (time.monotonic() - started) * 1e3, cpu_since(session.app.pid, cpu_before))


# The keys of the keyframes project's rows: its elements show nothing to press on, so the
# gestures of freezes.sh cannot be made there.
KEY_ROWS = [("Select All (Ctrl+A)", "ctrl+a"), ("move all right (Right)", "Right"), ("Save (Ctrl+S) after the move", "ctrl+s"),
            ("Undo of the move", "ctrl+z"), ("Delete all", "Delete"), ("Undo of the delete", "ctrl+z"),
            ("Save (Ctrl+S) again", "ctrl+s")]


def keys(session, package):
    """The package opened, then each of KEY_ROWS: the longest wait for the window's answer and
    the main thread's processor time until it settles."""
    session.start([copy_package(session, package)])
    session.wait_window("Big")
    session.wait_quiet()
    for name, key in KEY_ROWS:
        answered = session.run_probe("key", key, timeout_ms=5000)
        emit(name, answered.get("ping_max_ms"), answered.get("main_cpu_ms"))
        session.wait_quiet(timeout=60)


def movie_frames(path):
    done = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                           "stream=nb_read_frames", "-of", "csv=p=0", path], capture_output=True, text=True)
    text = done.stdout.strip().split(",")[0]
    return int(text) if text.isdigit() else None


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(root, name)) for root, _, names in os.walk(folder) for name in names
               if not os.path.islink(os.path.join(root, name)))


def wait_for_file(folder, pattern, session, timeout):
    """The path of the first file in the folder (or a folder in it) whose name matches, once
    there; None when the application ends or the time runs out first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for root, _, names in os.walk(folder):
            for name in names:
                if re.fullmatch(pattern, name):
                    return os.path.join(root, name)
        if session.app.poll() is not None:
            return None
        time.sleep(0.02)
    return None


def exports(session, package, animation):
    movies = os.path.join(session.work, "movies")
    page = os.path.join(session.work, "page")
    os.makedirs(movies)
    os.makedirs(page)
    go = {step: os.path.join(session.work, "go-" + step) for step in ("page", "sheet", "movie")}
    script = os.path.join(session.work, "automation.txt")
    # Each step waits for its file (the hook gives up after a minute of waiting).
    with open(script, "w") as lines:
        lines.write(f"folder {page}\nwait-file {go['page']}\ncommand exportHTML\n"
                    f"wait-file {go['sheet']}\nfolder {movies}\ncommand exportGeneratedCode:\n"
                    f"wait-file {go['movie']}\nmovie {animation}\n")
    session.start([copy_package(session, package)], {"ZALTRO_AUTOMATION_SCRIPT": script})
    session.wait_window("Big")
    session.wait_quiet()
    export_rows(session, "page export (Export HTML…)", go["page"], page, r"index\.html")
    cpu_before = main_thread_cpu_ms(session.app.pid)
    open(go["sheet"], "w").close()
    opened = session.run_probe("watch", "1500", timeout_ms=4000)
    emit("export sheet opened (File > Export…)", opened.get("ping_max_ms"), cpu_since(session.app.pid, cpu_before))
    # The sheet's preview may play on: answered pings are rest enough (and the hook waits a minute
    # at most for the next step).
    session.wait_quiet(timeout=40, busy_ms=None)
    export_rows(session, "movie export (Mov in the export sheet)", go["movie"], movies, r"[^.].*\.mov")


def export_rows(session, name, trigger, folder, pattern):
    """Starts an export by its trigger file: the start (the probe's longest wait for the window
    and the main thread's processor time over 1.5 s), then the whole export to its file in the
    folder (a movie: its size and frame count; a page: the size of all it wrote)."""
    cpu_before = main_thread_cpu_ms(session.app.pid)
    started = time.monotonic()
    open(trigger, "w").close()
    start = session.run_probe("watch", "1500", timeout_ms=4000)
    emit(name + ": start", start.get("ping_max_ms"), start.get("main_cpu_ms"))
    made = wait_for_file(folder, pattern, session, 300)
    whole = (time.monotonic() - started) * 1e3
    if made and made.endswith(".mov"):
        result = {"bytes": os.path.getsize(made), "frames": movie_frames(made)}
    elif made:
        time.sleep(1)  # the page's other files are written beside index.html
        result = {"bytes": folder_bytes(folder)}
    else:
        result = {"bytes": None}
    emit(name + ": whole", whole if made else None, cpu_since(session.app.pid, cpu_before), result)
    if made:
        session.wait_quiet(timeout=40, busy_ms=None)
    elif session.app.poll() is not None:
        raise RuntimeError("the application ended: " + session.app_log())


def main():
    kind, binary, cores, probe = sys.argv[1:5]
    session = Session(binary, cores, probe)
    try:
        if kind == "launch":
            launch(session)
        elif kind == "open":
            open_and_close(session, sys.argv[5])
        elif kind == "keys":
            keys(session, sys.argv[5])
        elif kind == "exports":
            exports(session, sys.argv[5], sys.argv[6])
        else:
            sys.exit("unknown kind " + kind)
    except RuntimeError as error:
        sys.exit(f"{kind}: {error}")
    finally:
        session.close()


if __name__ == "__main__":
    main()
