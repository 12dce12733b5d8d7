#pragma once
// The steps of a fuzzed session as lines of text: what a user does, one thing a line, made from a
// seed before the application starts, so that a sequence can be stored, shortened and replayed
// step for step. Every line ends with " @N": the seed of the answers given to whatever asks
// during that step (alerts, folder and save panels), so that a step answers the same wherever it
// stands in a sequence.
//
//   launch NAME                 (first line only) the application starts with projects/NAME open
//   click PANE X Y [MODS]       a click at (X, Y), fractions of the pane's rectangle
//   quick PANE X Y              two clicks at one place, one right after the other
//   dclick PANE X Y             a double click
//   rclick PANE X Y             a right click (a context menu)
//   drag PANE X1 Y1 X2 Y2 [MODS] press, moves, release
//   press PANE X Y / release PANE X Y   a press or a release on its own (a drag left half-done);
//                               a release on a pane not on show lets the held button go where
//                               it was pressed
//   button PANE I | button PANE NAME   a click on the I-th (modulo) visible enabled button of the
//                               pane, or on the first one named or titled NAME
//   segment PANE I              a click on the I-th (modulo) segment of the pane's first visible
//                               segmented control (the export sheet's Options and Animations)
//   key SEQUENCE                a key with its modifiers ("Ctrl+Z", "Left", "Ctrl+Alt+1")
//   type TEXT                   characters typed into what has the keyboard
//   paste TEXT                  TEXT put on the clipboard and pasted (Ctrl+V) into what has the
//                               keyboard
//   field PANE I END TEXT       a click into the I-th (modulo) visible enabled text field of the pane
//   field PANE NAME END TEXT    (or the first one of that name or class), TEXT typed over what it
//                               holds, then the key END (Return, Tab, Escape; "-" for none)
//   menu SELECTOR | menu title:TITLE   a menu item chosen (validated as its menu opens); for a
//                               submenu (Open Recent), one of its items as it opens
//   mode                        the toolbar's setup/animate switch pressed
//   undoall                     Undo until there is nothing to undo, then Redo until nothing
//   wait MS                     the application runs on its own
//   settle                      waits for every export to end
//   drawing MS                  waits, at most MS ms, until the canvas preview of the document in
//                               front is being drawn in the background
//   cancel                      Cancel on the progress panel of a running export, if one is up
//   touch                       another program changes the open package on disk
//   window                      the next document window is brought forward
//   signal NAME                 the process gets SIGTERM, SIGINT or SIGHUP
//   kill MS                     the process is killed (SIGKILL) MS milliseconds later, while the
//                               steps after this one play on (in the middle of a save, say)
//   relaunch                    the application starts again in the same folders (home, settings,
//                               data, temporary) once the process before has ended, with no
//                               project named, and plays the steps after it; a process still
//                               running waits here for a kill under way, else goes on
// Panes: canvas, element (X: the element's index, Y unused, near its centre), newest (the
// canvas's front-most element, where an addition puts it, near its centre), keyframe (X: the
// index of a keyframe on show in the timeline, Y unused, near its diamond), outline,
// timeline, inspector, toolbar, window, popup (the popover or menu on show), sheet (a sheet or
// dialog on show). MODS is a '+'-joined list of shift, ctrl, alt.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace sessionfuzz {

// `count` lines made from `seed`.
QStringList generateSteps(std::uint32_t seed, int count);
// The lines of a sequence file; blank lines and lines starting with '#' (notes) left out.
QStringList readScript(const QString& path);
// The answer seed of a line (after " @"), 0 when none.
std::uint32_t answerSeedOf(const QString& line);
// The line without its answer seed.
QString commandOf(const QString& line);

} // namespace sessionfuzz
