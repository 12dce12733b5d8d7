"""The table of bench/compare: reading the benchmark programs' output into samples, and turning the
samples of two builds into one line per row (medians, ratios, the marks).

A sample is what one run of one program says about one row: its wall time and the main thread's
processor time in milliseconds (either may be None where the program does not give it), and a
result (a dict of what the work made: an export's size and frame count, a seek's picture) that
the two builds should agree on."""

import json
import re
import statistics
from dataclasses import dataclass, field

# A build is "slower" on a measure when its median is more than this fraction above the old
# build's, and by at least FLOOR_MS (a difference of a few tenths of a millisecond is noise).
# Rows measured from outside the window take a floor of WINDOW_FLOOR_MS: the processor time there
# is counted in ticks of 10 ms, and a wait for the window's answer under 20 ms is not seen.
SLOWER_BY = 0.10
FLOOR_MS = 1.0
WINDOW_FLOOR_MS = 20.0
# Exports of the same work may differ in size by a little (a stamp, an encoder's rounding).
SIZE_TOLERANCE = 0.01
# Thumbnails of the same picture decoded by two builds differ by rounding at most.
PICTURE_MEAN_TOLERANCE = 2.0
PICTURE_MAX_TOLERANCE = 24


@dataclass
class Sample:
    wall_ms: float | None
    cpu_ms: float | None = None
    result: dict = field(default_factory=dict)


NUMBER = r"(-?\d+(?:\.\d+)?)"


# --- Parsers: each takes a program's output and answers {row name: Sample} -------------------

def parse_recovery_save(text):
    """bench_recovery save N|keyframes: a line per edit and save; the first save of the document
    is a row of its own, the later ones give their median."""
    saves = []
    for line in text.splitlines():
        m = re.match(r"^\s+\d+\s+" + r"\s+".join([NUMBER] * 6) + r"\s*$", line)
        if m:
            saves.append((float(m.group(1)), float(m.group(2))))
    if "NOT SAVED" in text or not saves:
        return {}
    rows = {"first save, main thread": Sample(*saves[0])}
    if len(saves) > 1:
        rows["later saves, main thread"] = Sample(statistics.median(s[0] for s in saves[1:]),
                                                  statistics.median(s[1] for s in saves[1:]))
    return rows


def parse_open(text):
    """bench_open read|window: the first open of the process (with its processor time where the
    program gives it) and the median of the later ones."""
    rows = {}
    for line in text.splitlines():
        m = re.match(r"^(\S.*?)\s+first\s+" + NUMBER + r" ms\s+later: median\s+" + NUMBER + " ms", line)
        if m:
            rows[m.group(1) + ": first"] = Sample(float(m.group(2)))
            rows[m.group(1) + ": later (median)"] = Sample(float(m.group(3)))
            continue
        m = re.match(r"^(\S.*?)\s+first: processor\s+" + NUMBER + " ms", line)
        if m and m.group(1) + ": first" in rows:
            rows[m.group(1) + ": first"].cpu_ms = float(m.group(2))
    return rows


def parse_frames(text):
    """bench_frames png|gif and bench_export movie: the median of the rounds' exports through the
    exporter, beside the ffmpeg tool's time on the same frames (a row of its own: it shows how
    loaded the cores were)."""
    rounds = {}
    for line in text.splitlines():
        m = re.match(r"^(png|gif|movie) round \d+: export " + NUMBER + r" s.*ffmpeg " + NUMBER + " s", line)
        if m:
            rounds.setdefault(m.group(1), []).append((float(m.group(2)), float(m.group(3))))
    names = {"png": "PNG sequence, 300 frames of 1920 x 1080", "gif": "GIF, 10 s of 480 x 270 at 15 fps",
             "movie": "movie, 10 s of 1920 x 1080 at 30 fps"}
    rows = {}
    for kind, times in rounds.items():
        rows[names[kind] + ": whole export"] = Sample(statistics.median(t[0] for t in times) * 1e3)
        rows[names[kind] + ": ffmpeg on the same frames"] = Sample(statistics.median(t[1] for t in times) * 1e3)
    return rows


EXPORT_ROW = re.compile(
    r"^  (\S+(?: \S+)?)\s+(to its end|Cancel pressed|sheet closed \(Escape\))\s+progress shown\s+" + NUMBER
    + r" s, longest main-thread hold\s+" + NUMBER + r" s \(CPU\s+" + NUMBER + r" s.*?main-thread CPU\s+" + NUMBER
    + r" s, (.*)$")


def parse_interaction(text):
    """bench_interaction N LAYOUT [events|commands|gestures|...] and bench_commands N: the last
    table printed (the median of its runs): "to idle" as the wall time, "main CPU" beside it. The export rows
    (`exports`) give the time to the progress panel, the longest hold of the main thread and
    the whole export, and whether anything was delivered."""
    rows = {}
    last_table = text.rsplit("(median of runs, ms)", 1)
    if len(last_table) == 2:
        header, _, body = last_table[1].partition("\n")
        columns = re.split(r"\s{2,}", header.strip())
        if "to idle" in columns and "main CPU" in columns:
            wall, cpu = columns.index("to idle"), columns.index("main CPU")
            row = re.compile(r"^ {2,}(\S.*?)" + r"\s+" + r"\s+".join([NUMBER] * len(columns)) + r"\s*$")
            for line in body.splitlines():
                m = row.match(line)
                if m:
                    rows[m.group(1).strip()] = Sample(float(m.group(2 + wall)), float(m.group(2 + cpu)))
    seen = {}
    for line in text.splitlines():
        m = EXPORT_ROW.match(line)
        if not m:
            continue
        kind, end = m.group(1), m.group(2)
        seen[(kind, end)] = seen.get((kind, end), 0) + 1
        name = f"{kind}, {end}" + (f" #{seen[(kind, end)]}" if end != "to its end" else "")
        delivered = "nothing delivered" not in m.group(7)
        # A time the program never took (its wait ran out) is printed negative: no figure, and the
        # export did not end.
        shown = float(m.group(3))
        rows[name + ": progress shown"] = Sample(shown * 1e3 if shown >= 0 else None)
        rows[name + ": longest hold"] = Sample(float(m.group(4)) * 1e3, float(m.group(5)) * 1e3)
        whole = re.search(r"ended " + NUMBER + " s", m.group(7)) or re.search(r"to its end " + NUMBER + " s", m.group(7))
        whole_ms = float(whole.group(1)) * 1e3 if whole else None
        ended = whole_ms is not None and whole_ms >= 0
        rows[name + ": whole"] = Sample(whole_ms if ended else None, float(m.group(6)) * 1e3,
                                        {"delivered": delivered, "ended": ended})
    return rows


def parse_largetext(text):
    """bench_largetext: the paints of a text layer (wall and CPU of the painting thread), the
    scenes' paints by the text layers (CPU), the first paints and the typing in the long line."""
    rows = {}
    section = ""
    for line in text.splitlines():
        if not line.startswith("  "):
            section = line.split(",")[0].split("(")[0].strip()
            continue
        m = re.match(r"^  (\S.*?)\s+" + NUMBER + r" ms wall,\s+" + NUMBER + r" ms CPU", line)
        if m:
            rows[f"{section}: {m.group(1).strip()}"] = Sample(float(m.group(2)), float(m.group(3)))
            continue
        m = re.match(r"^  (\S.*?)\s+zoom " + NUMBER + r": text layers\s+" + NUMBER + " ms", line)
        if m:
            rows[f"{section}: {m.group(1)} zoom {m.group(2)}, text layers"] = Sample(None, float(m.group(3)))
            continue
        m = re.match(r"^\s+(\S.*?)\s+" + NUMBER + r" ms \(median", line)
        if m:
            rows[f"{section}: {m.group(1).strip()}"] = Sample(None, float(m.group(2)))
    return rows


def parse_seek(text):
    """bench_seekfile FILE SECONDS: the median of the fresh seeks and the scrub, with the
    pictures of the fresh seeks and of the scrub's steps as their results."""
    walls, cpus, pictures, scrubbed = [], [], {}, {}
    rows = {}
    for line in text.splitlines():
        m = re.match(r"^fresh (\d+) ms: wall " + NUMBER + r" ms, cpu " + NUMBER + r" ms, picture (\S+)", line)
        if m:
            walls.append(float(m.group(2)))
            cpus.append(float(m.group(3)))
            pictures[m.group(1)] = m.group(4)
            continue
        m = re.match(r"^scrub picture (\d+) ms: (\S+)", line)
        if m:
            scrubbed[m.group(1)] = m.group(2)
            continue
        m = re.match(r"^scrub .*: wall " + NUMBER + r" ms, cpu " + NUMBER + r" ms(, failed)?", line)
        if m:
            result = {"failed": bool(m.group(3))}
            if scrubbed:
                result["pictures"] = scrubbed
            rows["scrub"] = Sample(float(m.group(1)), float(m.group(2)), result)
    if walls:
        rows["fresh seek"] = Sample(statistics.median(walls), statistics.median(cpus), {"pictures": pictures})
    return rows


def parse_freezes(text):
    """bench/window/freezes.sh: the longest wait for the window's answer as the wall time, the
    main thread's processor time beside it. An indented step is named after the step above it."""
    rows = {}
    parent = ""
    for line in text.splitlines():
        m = re.match(r"^(\s*)(\S.*?)\s+ping_max_ms=(\S*)\s+main_cpu_ms=(\S*)", line)
        if not m:
            continue
        indent, name = m.group(1), m.group(2)
        if indent:
            name = f"{parent} / {name}"
        else:
            parent = name
        base, n = name, 2
        while name in rows:
            name, n = f"{base} #{n}", n + 1
        rows[name] = Sample(_number(m.group(3)), _number(m.group(4)))
    return rows


def parse_window(text):
    """The window rows of bench/compare itself: JSON lines {"row", "wall_ms", "cpu_ms", "result"}."""
    rows = {}
    for line in text.splitlines():
        if line.startswith("{"):
            item = json.loads(line)
            rows[item["row"]] = Sample(item.get("wall_ms"), item.get("cpu_ms"), item.get("result") or {})
    return rows


def _number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return None if value < 0 else value


# --- Comparing two builds ------------------------------------------------------------------

def median_of(values):
    present = [v for v in values if v is not None]
    return statistics.median(present) if present else None


def usual_result(samples):
    """The result most runs of a build gave (the first of them on a tie)."""
    counts = {}
    for sample in samples:
        key = json.dumps(sample.result, sort_keys=True)
        counts[key] = counts.get(key, 0) + 1
    if not counts:
        return {}
    return json.loads(max(counts, key=counts.get))


def ratio(old, new):
    if old is None or new is None or old <= 0:
        return None
    return new / old


def is_slower(old, new, floor_ms=FLOOR_MS):
    return old is not None and new is not None and new > old * (1 + SLOWER_BY) and new - old >= floor_ms


def pictures_differ(old, new):
    """Two thumbnails (hexadecimal grey values) differ beyond the rounding of two decoders."""
    if old == new:
        return False
    try:
        a = bytes.fromhex(old)
        b = bytes.fromhex(new)
    except ValueError:  # "none", "failed" or a damaged line
        return True
    if len(a) != len(b) or not a:
        return True
    differences = [abs(x - y) for x, y in zip(a, b)]
    return max(differences) > PICTURE_MAX_TOLERANCE or sum(differences) / len(differences) > PICTURE_MEAN_TOLERANCE


def result_differences(old, new):
    """What of the new build's result differs from the old build's, as short phrases."""
    phrases = []
    for key in sorted(set(old) | set(new)):
        a, b = old.get(key), new.get(key)
        if key == "pictures":
            a, b = a or {}, b or {}
            moved = [t for t in sorted(set(a) | set(b), key=int) if pictures_differ(a.get(t, "none"), b.get(t, "none"))]
            if moved:
                phrases.append("picture at " + ", ".join(f"{t} ms" for t in moved))
        elif key == "bytes":
            if a is None and b is None:
                continue
            if a is None or b is None or abs(a - b) > SIZE_TOLERANCE * max(a, b, 1):
                phrases.append(f"size {_bytes(a)} -> {_bytes(b)}")
        elif a != b:
            phrases.append(f"{key} {_plain(a)} -> {_plain(b)}")
    return phrases


def _bytes(value):
    if value is None:
        return "none"
    return f"{value / 1e6:.2f} MB" if value >= 1e6 else f"{value / 1e3:.1f} KB"


def _plain(value):
    return "none" if value is None else str(value).lower() if isinstance(value, bool) else str(value)


@dataclass
class Line:
    name: str
    old_wall: float | None
    new_wall: float | None
    old_cpu: float | None
    new_cpu: float | None
    old_missing: str | None = None  # why the old build has no figure ("n/a")
    new_missing: str | None = None
    marks: list = field(default_factory=list)


def compare_row(name, old_samples, new_samples, old_missing=None, new_missing=None, floor_ms=FLOOR_MS):
    """One line of the table from the samples of both builds (an empty list where a build has
    none, with the reason in *_missing); a difference under floor_ms is not marked."""
    line = Line(name,
                median_of(s.wall_ms for s in old_samples), median_of(s.wall_ms for s in new_samples),
                median_of(s.cpu_ms for s in old_samples), median_of(s.cpu_ms for s in new_samples),
                old_missing if not old_samples else None, new_missing if not new_samples else None)
    if not old_samples and not line.old_missing:
        line.old_missing = "n/a"
    if not new_samples and not line.new_missing:
        line.new_missing = "n/a"
    slower = [what for what, old, new in (("wall", line.old_wall, line.new_wall), ("cpu", line.old_cpu, line.new_cpu))
              if is_slower(old, new, floor_ms)]
    if slower:
        line.marks.append("SLOWER " + "+".join(slower))
    if new_missing and not old_missing:
        line.marks.append("FAILED on the new build: " + new_missing)
    elif old_samples and not new_samples and not new_missing:
        line.marks.append("FAILED on the new build: the row is no longer given")
    if old_samples and new_samples:
        expected = usual_result(old_samples)
        differences = result_differences(expected, usual_result(new_samples))
        if differences:
            line.marks.append("RESULT DIFFERS: " + "; ".join(differences))
        else:
            # A result wrong in a run or two (a picture now and then) is marked too.
            odd = [found for found in (result_differences(expected, sample.result) for sample in new_samples) if found]
            if odd:
                line.marks.append(f"RESULT DIFFERS in {len(odd)} of {len(new_samples)} runs: " + "; ".join(odd[0]))
    return line


def _figure(value, missing):
    if missing:
        return "n/a"
    return "-" if value is None else f"{value:.1f}"


def _ratio_text(old, new):
    r = ratio(old, new)
    return "-" if r is None else f"{r:.2f}"


NAME_WIDTH = 58


def header(old_label, new_label):
    return (f"{'row (ms; median of runs)':<{NAME_WIDTH}} {'wall ' + old_label:>14} {'wall ' + new_label:>14} {'ratio':>6}"
            f" | {'cpu ' + old_label:>13} {'cpu ' + new_label:>13} {'ratio':>6}")


def format_line(line):
    name = line.name if len(line.name) <= NAME_WIDTH else line.name[:NAME_WIDTH - 1] + "…"
    text = (f"{name:<{NAME_WIDTH}} {_figure(line.old_wall, line.old_missing):>14} {_figure(line.new_wall, line.new_missing):>14}"
            f" {_ratio_text(line.old_wall, line.new_wall):>6} | {_figure(line.old_cpu, line.old_missing):>13}"
            f" {_figure(line.new_cpu, line.new_missing):>13} {_ratio_text(line.old_cpu, line.new_cpu):>6}")
    if line.marks:
        text += "  " + "  ".join(line.marks)
    return text.rstrip()
