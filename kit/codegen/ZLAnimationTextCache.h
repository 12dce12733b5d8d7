#pragma once
// The text of an animation's file made from a snapshot's reading of it (ZLProjectSnapshot), the
// same bytes as the animation object written at once (ZLProjectSnapshot::animationObject), with
// the text of its head (name, master timeline) and of each element's entry kept for the next
// snapshot: a part whose values are the same as then is not encoded again. A copy kept current
// in the background thus encodes only the timelines changed since the copy before. On one thread
// at a time.
#include "kit/codegen/ZLProjectSnapshot.h"
#include "platform/foundation/JsonValue.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

class ZLAnimationTextCache {
public:
    // The text of the animation's file. Throws platform::JsonError as writing the animation at
    // once would (a number that cannot be written).
    QByteArray animationText(ZLProjectSnapshot::Animation animation);
    // Ends a copy: the texts kept from now on are those of the animations it asked for.
    void endCopy();
    // How many parts (heads and element entries) the last animationText encoded, and how many it
    // took as they were kept.
    int encodedCount() const { return m_encoded; }
    int reusedCount() const { return m_reused; }

private:
    // A part of an animation's object, with the text it is written as at its depth.
    struct Text {
        platform::JsonObject values;
        QByteArray text;
    };
    struct Kept {
        Text head;
        QHash<QString, Text> entries;   // by element identifier
    };
    // The text of `values` at `depth`: the one kept when its values write the same, else encoded
    // now (without its values, which the caller adds once every text is made).
    Text textOf(const platform::JsonObject& values, Text* kept, int depth);
    QByteArray assembled(ZLProjectSnapshot::Animation& animation, Kept& kept, Kept& made);

    QHash<QString, Kept> m_kept;   // by animation identifier, from the copy before
    QHash<QString, Kept> m_made;   // this copy's
    int m_encoded = 0;
    int m_reused = 0;
};
