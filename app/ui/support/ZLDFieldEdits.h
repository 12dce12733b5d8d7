#pragma once
// Values typed into the fields of a window and not committed yet (no Return, no Tab, the focus
// still in the field). A command that reads the document (save, export, close, quit) first
// commits them as Return would, so that it acts on what the window shows; Escape instead puts
// back what the field showed before the typing, and nothing of the typing is applied later.
class QLineEdit;
class QWidget;

class ZLDFieldEdits {
public:
    ZLDFieldEdits() = delete;

    // Whether the field holds typed text that was not committed.
    static bool holdsTypedValue(const QLineEdit& field);
    // Commits every typed value held by a field of `window` (fields of the windows it holds, a
    // sheet or a dialog, are theirs), each as Return in that field would, but without the Return
    // reaching the window itself (where it would start playback). Answers whether any was.
    static bool commitTypedValuesIn(QWidget& window);
    // Puts back the text the field showed before the typing began; nothing of it stays to be
    // committed. False when the field held no typed text.
    static bool revertTypedValue(QLineEdit& field);
    // Escape in the field reverts its typed value (and goes no further); with nothing typed it
    // goes on to the window as before.
    static void revertOnEscape(QLineEdit& field);
};
