#pragma once
// The text of "canvas.json" made from a snapshot of the element tree (ZLProjectSnapshot), the
// same bytes as the whole tree's element object written at once, with each element's own text
// kept for the next snapshot: an element whose stored values are the same as then, at the same
// depth, is not encoded again. A copy kept current in the background thus encodes only the
// elements changed since the copy before. On one thread at a time.
#include "kit/document/ZLElementRecord.h"

#include <QByteArray>
#include <QHash>
#include <vector>
#include <QString>

class ZLProjectSnapshot;

class ZLCanvasTextCache {
public:
    // The text of the snapshot's "canvas.json" (complete snapshot). Throws platform::JsonError as
    // writing the whole tree at once would (a number that cannot be written); nothing is kept then.
    QByteArray canvasText(const ZLProjectSnapshot& snapshot);
    // How many elements the last canvasText encoded, and how many it took as they were kept.
    int encodedCount() const { return m_encoded; }
    int reusedCount() const { return m_reused; }

private:
    // An element's object written at its depth with an empty "subelements" array, split where
    // the subelements go in.
    struct Text {
        ZLElementRecord record;
        int depth = 0;
        QByteArray text;               // empty once taken for the next snapshot
        qsizetype subelementsAt = 0;   // where "[]" begins
    };
    class Assembly;
    // The element's text: the one kept when its record and depth are the same, else encoded now;
    // added to `next` either way.
    const Text& textOf(const ZLElementRecord& record, int depth, std::vector<Text>& next);
    // Where the text kept for the element is: mostly right after the one found before, as the
    // tree's order rarely changes; else looked up by identifier. -1 when none is kept.
    qsizetype keptTextOf(const QString& identifier);
    void forgetTexts();

    std::vector<Text> m_texts;   // in the tree's order, the canvas first
    QHash<QString, qsizetype> m_indexOfIdentifier;   // of m_texts, made at the first miss
    bool m_indexed = false;
    qsizetype m_next = 0;        // where the next element's text is looked for first
    qsizetype m_lastSize = 0;
    int m_encoded = 0;
    int m_reused = 0;
};
