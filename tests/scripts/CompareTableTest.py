"""The table logic of bench/compare on recorded samples: the bench programs' output read into rows,
medians, ratios, the mark of a build more than 10 % slower, and the comparison of results.

Usage: python3 CompareTableTest.py <source folder>"""
import sys
import unittest

# No __pycache__ folder in bench/: every folder there is taken for a benchmark program.
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv.pop(1) + "/bench")
import compare_table as table  # noqa: E402
from compare_table import Sample  # noqa: E402

# Recorded output of the programs, cut short.
RECOVERY_SAVE = """\
cores available: 2
Save, flat canvas of 20000 elements (ms)
  edit    main wall   main cpu  before wall   before cpu  writer wall  writer cpu
  1           196.2      130.4        150.0        120.3        410.0       395.2
  2            52.0       50.1         40.2         39.8        400.1       390.0
  3            55.5       54.9         43.0         42.7        405.3       399.9
"""

INTERACTION = """\
20000 elements flat
  open into a painted window           1840.22 ms
 after run 1 of 1:
  (median of runs, ms)                    call     shown   to idle  main CPU   max CPU     later
  [event] first Ctrl+A of the session    88.10     90.20    140.50     95.25     95.25      0.00
  [event] Duplicate (Ctrl+D), all selected   210.00    230.00    310.75    250.50    250.50      4.00
  select-all memory per element            1.21 KiB (largest 1.30 KiB)
  sheet Swift  to its end             progress shown  0.031 s, longest main-thread hold  0.058 s (CPU 0.041 s, ending at 1.20 s), main-thread CPU  0.95 s, ended 3.40 s, delivered
  sheet Swift  Cancel pressed         progress shown  0.030 s, longest main-thread hold  0.060 s (CPU 0.040 s, ending at 0.40 s), main-thread CPU  0.20 s, asked at 0.34 s, to its end 0.120 s, nothing delivered
"""

COMMANDS = """\
 after run 1 of 1:
  (median of runs, ms)                     shown   to idle  main CPU   max CPU     later
  Ctrl+D duplicate all                     329.1     560.9     333.3     333.3      43.0
    undo duplicate                         230.4     301.5     137.2     137.2      71.2
  block pools with the document open: 384 MiB, 192 MiB of it spare
"""

FREEZES = """\
first Ctrl+A of the session                  ping_max_ms=90     main_cpu_ms=80     settled_ms=120      busy_until_ms=100
  a second later                             ping_max_ms=12     main_cpu_ms=30     settled_ms=-1       busy_until_ms=0
Group                                        ping_max_ms=60     main_cpu_ms=50     settled_ms=70       busy_until_ms=60
  Undo                                       ping_max_ms=40     main_cpu_ms=30     settled_ms=50       busy_until_ms=40
  Undo                                       ping_max_ms=44     main_cpu_ms=-1     settled_ms=50       busy_until_ms=40
Paste                                        ping_max_ms=       main_cpu_ms=       settled_ms=         busy_until_ms=
"""

OPEN = """\
read                         first  1698.3 ms   later: median   498.0 ms (min 202.1, max 592.9, 6 runs)
read                         first: processor   662.6 ms, page faults 9522
"""

FRAMES = """\
png round 1: export 9.10 s, ffmpeg 6.00 s
png round 2: export 8.80 s, ffmpeg 6.20 s
png round 3: export 12.00 s, ffmpeg 5.90 s
gif round 1: export 1.50 s, our GIF writer on the frames 0.90 s, ffmpeg 2.10 s
"""

BAND = "80" * 32  # the top rows of a 16 x 9 thumbnail: the frame's band
REST = "40" * 112
SEEK = f"""\
fresh 4000 ms: wall 12.50 ms, cpu 11.00 ms, picture {BAND + REST}
fresh 8000 ms: wall 30.00 ms, cpu 28.00 ms, picture {BAND + REST}
fresh 12000 ms: wall 20.00 ms, cpu 19.00 ms, picture {BAND + REST}
scrub picture 12066 ms: {BAND + REST}
scrub picture 12132 ms: {BAND + REST}
scrub 30 steps of 66 ms: wall 150.00 ms, cpu 140.00 ms
"""

LARGETEXT = """\
one paint of a 1600 x 1000 window of a text layer, 5 paints each (load average 3.1):
  Add New Text at 5000 points, zoomed to 400 %                    12.500 ms wall,   11.000 ms CPU of the painting thread
one paint of a 1000 x 700 window of the long-text scene, median of 5, interleaved (ms of the painting thread's CPU):
  one line zoom 0.24: text layers   105.97 ms, drawText of every line   594.29 ms
  wrapped  zoom 0.25: text layers    80.00 ms, drawText of every line   300.00 ms
the line of a million characters at 18 pt, shown (ms of the painting thread's CPU):
  a key typed at its start: measured, sized and painted               42.0 ms (median of 3)
"""


class Parsing(unittest.TestCase):
    def test_each_program_output_reads_into_its_rows(self):
        cases = [
            ("save: the first", table.parse_recovery_save(RECOVERY_SAVE), "first save, main thread", 196.2, 130.4),
            ("save: the median of the later ones", table.parse_recovery_save(RECOVERY_SAVE), "later saves, main thread", 53.75, 52.5),
            ("open: the first", table.parse_open(OPEN), "read: first", 1698.3, 662.6),
            ("open: the later ones", table.parse_open(OPEN), "read: later (median)", 498.0, None),
            ("frames: the median of the rounds", table.parse_frames(FRAMES), "PNG sequence, 300 frames of 1920 x 1080: whole export",
             9100.0, None),
            ("frames: the tool beside it", table.parse_frames(FRAMES), "GIF, 10 s of 480 x 270 at 15 fps: ffmpeg on the same frames",
             2100.0, None),
            ("interaction: to idle and main CPU", table.parse_interaction(INTERACTION),
             "[event] Duplicate (Ctrl+D), all selected", 310.75, 250.5),
            ("commands: its own columns", table.parse_interaction(COMMANDS), "undo duplicate", 301.5, 137.2),
            ("interaction: an export's hold", table.parse_interaction(INTERACTION), "sheet Swift, to its end: longest hold", 58.0, 41.0),
            ("interaction: an export's whole", table.parse_interaction(INTERACTION), "sheet Swift, to its end: whole", 3400.0, 950.0),
            ("freezes: a step under its parent", table.parse_freezes(FREEZES), "Group / Undo", 40.0, 30.0),
            ("freezes: a repeated step numbered", table.parse_freezes(FREEZES), "Group / Undo #2", 44.0, None),
            ("freezes: an empty figure", table.parse_freezes(FREEZES), "Paste", None, None),
            ("seek: the median of the fresh seeks", table.parse_seek(SEEK), "fresh seek", 20.0, 19.0),
            ("seek: the scrub", table.parse_seek(SEEK), "scrub", 150.0, 140.0),
            ("largetext: a paint", table.parse_largetext(LARGETEXT),
             "one paint of a 1600 x 1000 window of a text layer: Add New Text at 5000 points, zoomed to 400 %", 12.5, 11.0),
            ("largetext: the scene", table.parse_largetext(LARGETEXT),
             "one paint of a 1000 x 700 window of the long-text scene: wrapped zoom 0.25, text layers", None, 80.0),
            ("largetext: a scene named in words", table.parse_largetext(LARGETEXT),
             "one paint of a 1000 x 700 window of the long-text scene: one line zoom 0.24, text layers", None, 105.97),
            ("largetext: typing", table.parse_largetext(LARGETEXT),
             "the line of a million characters at 18 pt: a key typed at its start: measured, sized and painted", None, 42.0),
        ]
        for what, rows, name, wall, cpu in cases:
            with self.subTest(what):
                self.assertIn(name, rows, sorted(rows))
                self.assertEqual((rows[name].wall_ms, rows[name].cpu_ms), (wall, cpu))

    def test_a_failed_or_cut_short_run_gives_no_row(self):
        self.assertEqual(table.parse_recovery_save(RECOVERY_SAVE + "  NOT SAVED\n"), {})
        self.assertEqual(table.parse_recovery_save("Usage: bench_recovery flat N\n"), {})
        self.assertNotIn("[event] first Ctrl+A of the session", table.parse_interaction(INTERACTION.split(" after run")[0]))
        self.assertEqual(table.parse_seek("cannot read x.ts: no video\n"), {})

    def test_an_export_that_delivered_nothing_says_so_in_its_result(self):
        rows = table.parse_interaction(INTERACTION)
        self.assertEqual(rows["sheet Swift, to its end: whole"].result, {"delivered": True, "ended": True})
        self.assertEqual(rows["sheet Swift, Cancel pressed #1: whole"].result, {"delivered": False, "ended": True})


def samples(walls, cpus=None, result=None):
    return [Sample(w, c, dict(result or {})) for w, c in zip(walls, cpus or [None] * len(walls))]


class Marks(unittest.TestCase):
    def test_medians_ratios_and_the_slower_mark(self):
        # old walls, new walls, old cpus, new cpus, marks expected
        cases = [
            ("the same", [100, 101, 99], [100, 99, 102], None, None, []),
            ("10 % slower is within", [100, 100, 100], [110, 110, 110], None, None, []),
            ("11 % slower is marked", [100, 100, 100], [111, 111, 111], None, None, ["SLOWER wall"]),
            ("an outlier does not move the median", [100, 100, 100], [100, 900, 101], None, None, []),
            ("slower in most runs is marked", [37, 40, 35], [196, 30, 160], None, None, ["SLOWER wall"]),
            ("faster is not marked", [757, 800, 700], [131, 140, 120], None, None, []),
            ("a fraction of a millisecond is noise", [0.3, 0.3, 0.3], [0.6, 0.6, 0.6], None, None, []),
            ("the processor time alone", [100, 100, 100], [100, 100, 100], [50, 50, 50], [80, 80, 80], ["SLOWER cpu"]),
            ("both", [100, 100, 100], [200, 200, 200], [50, 50, 50], [80, 80, 80], ["SLOWER wall+cpu"]),
        ]
        for what, old_walls, new_walls, old_cpus, new_cpus, marks in cases:
            with self.subTest(what):
                line = table.compare_row(what, samples(old_walls, old_cpus), samples(new_walls, new_cpus))
                self.assertEqual(line.marks, marks)
                self.assertEqual(line.old_wall, sorted(old_walls)[1])
                self.assertEqual(line.new_wall, sorted(new_walls)[1])

    def test_a_coarse_measure_takes_its_own_floor(self):
        # The window's processor time comes in ticks of 10 ms: one tick more is not a mark there.
        tick = table.compare_row("Lock", samples([14, 14, 14], [20, 20, 20]), samples([12, 12, 12], [30, 30, 30]),
                                 floor_ms=table.WINDOW_FLOOR_MS)
        self.assertEqual(tick.marks, [])
        freeze = table.compare_row("Paste", samples([157, 150, 160], [130, 130, 130]), samples([392, 380, 400], [210, 210, 210]),
                                   floor_ms=table.WINDOW_FLOOR_MS)
        self.assertEqual(freeze.marks, ["SLOWER wall+cpu"])

    def test_the_printed_line_gives_medians_and_ratios(self):
        line = table.compare_row("save 20,000", samples([37, 40, 35], [30, 35, 28]), samples([196, 190, 200], [130, 120, 140]))
        text = table.format_line(line)
        self.assertRegex(text, r"save 20,000\s+37\.0\s+196\.0\s+5\.30 \|\s+30\.0\s+130\.0\s+4\.33\s+SLOWER wall\+cpu$")

    def test_a_build_without_the_row_shows_na_and_no_mark(self):
        line = table.compare_row("seek .ts", [], samples([50, 50, 50], [40, 40, 40]), old_missing="n/a")
        self.assertEqual(line.marks, [])
        text = table.format_line(line)
        self.assertRegex(text, r"seek \.ts\s+n/a\s+50\.0\s+- \|\s+n/a\s+40\.0\s+-$")

    def test_a_new_build_that_failed_is_marked_whatever_its_figures(self):
        cut_short = table.compare_row("save 20,000", samples([196, 190, 200], [130, 120, 140]), samples([96], [30]),
                                      new_missing="exit 1: save failed: NOT SAVED")
        self.assertEqual(cut_short.marks, ["FAILED on the new build: exit 1: save failed: NOT SAVED"])
        nothing = table.compare_row("save 20,000", samples([196, 190, 200], [130, 120, 140]), [], new_missing="timed out")
        self.assertEqual(nothing.marks, ["FAILED on the new build: timed out"])
        both = table.compare_row("seek .ts", [], [], old_missing="not in that revision", new_missing="timed out")
        self.assertEqual(both.marks, [])


class Results(unittest.TestCase):
    def test_export_results_are_compared(self):
        movie = {"bytes": 620000, "frames": 300}
        cases = [
            ("the same", movie, dict(movie), []),
            ("a size within a percent", movie, {"bytes": 623000, "frames": 300}, []),
            ("a size beyond it", movie, {"bytes": 700000, "frames": 300}, ["size 620.0 KB -> 700.0 KB"]),
            ("a frame fewer", movie, {"bytes": 620000, "frames": 299}, ["frames 300 -> 299"]),
            ("nothing made", movie, {"bytes": None, "frames": None}, ["size 620.0 KB -> none", "frames 300 -> none"]),
            ("nothing delivered", {"delivered": True}, {"delivered": False}, ["delivered true -> false"]),
        ]
        for what, old, new, phrases in cases:
            with self.subTest(what):
                self.assertEqual(table.result_differences(old, new), phrases)
                line = table.compare_row(what, samples([1, 1, 1], result=old), samples([1, 1, 1], result=new))
                self.assertEqual(line.marks, ["RESULT DIFFERS: " + "; ".join(phrases)] if phrases else [])

    def test_pictures_differ_only_beyond_the_rounding_of_two_decoders(self):
        picture = BAND + REST
        rounded = "81" * 32 + "3f" * 112
        one_frame_off = "e1" * 32 + REST  # the band's grey jumps from frame to frame
        grey = bytes.fromhex(REST)
        speck = bytes([grey[0] + 30]) + grey[1:]
        cases = [
            ("the same", picture, False),
            ("rounded", rounded, False),
            ("one frame off", one_frame_off, True),
            ("one spot far off", BAND + speck.hex(), True),
            ("no picture", "failed", True),
            ("a damaged line", "zz" * 144, True),
            ("a shorter picture", picture[:-2], True),
        ]
        for what, new, differs in cases:
            with self.subTest(what):
                phrases = table.result_differences({"pictures": {"4000": picture}}, {"pictures": {"4000": new}})
                self.assertEqual(phrases, ["picture at 4000 ms"] if differs else [])

    def test_what_the_new_build_no_longer_gives_is_a_failure(self):
        hung = INTERACTION.replace("asked at 0.34 s, to its end 0.120 s", "asked at 0.34 s, to its end -1.000 s").replace(
            "progress shown  0.030 s", "progress shown -1.000 s")
        old_rows, new_rows = table.parse_interaction(INTERACTION), table.parse_interaction(hung)
        cancelled = "sheet Swift, Cancel pressed #1"
        cases = [
            ("a row gone", samples([50, 50, 50], [40, 40, 40]), [], ["FAILED on the new build: the row is no longer given"]),
            ("a wait that ran out: no figure, and it did not end", [old_rows[cancelled + ": whole"]] * 3,
             [new_rows[cancelled + ": whole"]] * 3, ["RESULT DIFFERS: ended true -> false"]),
            ("a panel never shown", [old_rows[cancelled + ": progress shown"]] * 3, [new_rows[cancelled + ": progress shown"]] * 3,
             []),
            ("no file on either", samples([1, 1, 1], result={"bytes": None}), samples([1, 1, 1], result={"bytes": None}), []),
            ("a picture wrong in one run", samples([1, 1, 1], result={"pictures": {"4000": BAND + REST}}),
             samples([1, 1], result={"pictures": {"4000": BAND + REST}}) + samples([1], result={"pictures": {"4000": "e1" * 32 + REST}}),
             ["RESULT DIFFERS in 1 of 3 runs: picture at 4000 ms"]),
        ]
        for what, old, new, marks in cases:
            with self.subTest(what):
                self.assertEqual(table.compare_row(what, old, new).marks, marks)
        self.assertIsNone(new_rows[cancelled + ": progress shown"].wall_ms)
        self.assertIsNone(new_rows[cancelled + ": whole"].wall_ms)

    def test_the_scrubs_pictures_are_compared_step_by_step(self):
        scrub = table.parse_seek(SEEK)["scrub"]
        self.assertEqual(scrub.result["pictures"], {"12066": BAND + REST, "12132": BAND + REST})
        moved = table.parse_seek(SEEK.replace(f"12132 ms: {BAND + REST}", f"12132 ms: {'e1' * 32 + REST}"))["scrub"]
        self.assertEqual(table.compare_row("scrub", [scrub] * 3, [moved] * 3).marks, ["RESULT DIFFERS: picture at 12132 ms"])
        self.assertEqual(table.compare_row("scrub", [scrub] * 3, [scrub] * 3).marks, [])

    def test_the_result_most_runs_gave_stands_for_the_build(self):
        old = samples([1, 1, 1], result={"frames": 300})
        new = [Sample(1, None, {"frames": 300}), Sample(1, None, {"frames": 299}), Sample(1, None, {"frames": 299})]
        self.assertEqual(table.compare_row("movie", old, new).marks, ["RESULT DIFFERS: frames 300 -> 299"])
        self.assertEqual(table.compare_row("movie", new[:1] * 2 + new[1:2], old).marks, [])


if __name__ == "__main__":
    unittest.main(verbosity=1)
