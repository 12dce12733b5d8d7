#pragma once
// The text of "canvas.json" made from a snapshot of the element tree (ZLProjectSnapshot), the
// same bytes as the whole tree's element object written at once, with where each element's own
// text is in it kept for the next snapshot: an element whose stored values are the same as then,
// at the same depth, is copied from the text before instead of encoded again. A copy kept current
// in the background thus encodes only the elements changed since the copy before. The texts are
// written straight into the one text made, and the records kept are the snapshot's own, so that
// even the first text touches little memory beyond its own. On one thread at a time.
#include "kit/codegen/ZLProjectSnapshot.h"
#include "kit/document/ZLElementRecord.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

class ZLCanvasTextCache {
public:
    // The text of the snapshot's "canvas.json" (complete snapshot, whose elements it takes to
    // compare the next snapshot's with). Throws platform::JsonError as writing the whole tree at
    // once would (a number that cannot be written); nothing is kept then.
    QByteArray canvasText(ZLProjectSnapshot& snapshot);
    // How many elements the last canvasText encoded, and how many it took as they were kept.
    int encodedCount() const { return m_encoded; }
    int reusedCount() const { return m_reused; }

private:
    // Where an element's text is in the text made: its object written at its depth with an empty
    // "subelements" array is `head` "[]" `tail`; the head and the tail are apart in the text when
    // the element has subelements.
    struct Place {
        qsizetype head = 0;
        qsizetype headSize = 0;
        qsizetype tail = 0;
        qsizetype tailSize = 0;
        int depth = 0;
    };
    class Assembly;
    // Writes the element's head at the end of `out` and answers its tail's text: the kept one
    // when its record and depth are the same, else encoded now. `kept` is its index in the
    // records kept, or -1 (the canvas's: -2).
    struct Tail {
        const char* data;
        qsizetype size;
    };
    Tail writeHead(const ZLElementRecord& record, qsizetype kept, int depth, QByteArray& out, Place& place);
    // Where the record kept for the element is: mostly right after the one found before, as the
    // tree's order rarely changes; else looked up by identifier. -1 when none is kept.
    qsizetype keptIndexOf(const QString& identifier);
    void forget();

    // The last text made, the records it was made from and where each one's text is in it.
    QByteArray m_text;
    ZLElementRecord m_canvas;
    Place m_canvasPlace;
    std::vector<ZLProjectSnapshot::ReadElement> m_elements;
    std::vector<Place> m_places;
    bool m_kept = false;
    QHash<QString, qsizetype> m_indexOfIdentifier;   // of m_elements, made at the first miss
    bool m_indexed = false;
    qsizetype m_next = 0;        // where the next element's record is looked for first
    QByteArray m_scratch;        // an element encoded anew
    int m_encoded = 0;
    int m_reused = 0;
};
