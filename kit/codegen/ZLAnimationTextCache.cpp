#include "kit/codegen/ZLAnimationTextCache.h"

#include "platform/foundation/JsonWriter.h"

#include <algorithm>
#include <bit>
#include <cstdint>

using platform::JsonObject;
using platform::JsonValue;

namespace {

bool writesSame(const JsonValue& a, const JsonValue& b);

bool writesSame(const JsonObject& a, const JsonObject& b)
{
    if (a.size() != b.size())
        return false;
    return std::equal(a.begin(), a.end(), b.begin(), [](const JsonObject::Member& x, const JsonObject::Member& y) {
        return x.key == y.key && writesSame(x.value, y.value);
    });
}

// Whether both are written as the same text: the same members in the same order, numbers bit for
// bit (0 and -0 are written apart), an integer never the same as a double.
bool writesSame(const JsonValue& a, const JsonValue& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case JsonValue::Type::Null:
        return true;
    case JsonValue::Type::Bool:
        return a.boolean() == b.boolean();
    case JsonValue::Type::Integer:
        return a.integer() == b.integer();
    case JsonValue::Type::Double:
        return std::bit_cast<std::uint64_t>(*a.number()) == std::bit_cast<std::uint64_t>(*b.number());
    case JsonValue::Type::String:
        return *a.stringPointer() == *b.stringPointer();
    case JsonValue::Type::RawNumber:
        return *a.rawNumberText() == *b.rawNumberText();
    case JsonValue::Type::Array:
        return std::equal(a.array()->begin(), a.array()->end(), b.array()->begin(), b.array()->end(),
                          [](const JsonValue& x, const JsonValue& y) { return writesSame(x, y); });
    case JsonValue::Type::Object:
        return writesSame(*a.object(), *b.object());
    }
    return false;
}

using ElementEntry = std::pair<QString, JsonObject>;

} // namespace

ZLAnimationTextCache::Text ZLAnimationTextCache::textOf(const JsonObject& values, Text* kept, int depth)
{
    if (kept && !kept->text.isEmpty() && writesSame(kept->values, values)) {
        ++m_reused;
        return std::move(*kept);
    }
    ++m_encoded;
    Text made;
    made.text = platform::JsonWriter::write(values, {.depth = depth});
    // Kept until the part changes: without the room the writer reserved for larger texts.
    made.text.squeeze();
    return made;
}

// The object written at once: its head's members, then "element_timelines" holding each entry in
// identifier order, the entries' texts written two levels deep. Every text is made before the
// reading's values are taken, so that one that cannot be written leaves the reading whole.
QByteArray ZLAnimationTextCache::assembled(ZLProjectSnapshot::Animation& animation, Kept& kept, Kept& made)
{
    const std::vector<ElementEntry>& entries = animation.entries;
    std::vector<Text> texts;
    texts.reserve(entries.size() + 1);
    std::vector<bool> encoded;
    encoded.reserve(entries.size() + 1);
    const auto add = [&](const JsonObject& values, Text* keptText, int depth) {
        const int before = m_encoded;
        texts.push_back(textOf(values, keptText, depth));
        encoded.push_back(m_encoded != before);
    };
    add(animation.head, &kept.head, 0);
    for (const ElementEntry& entry : entries) {
        const auto found = kept.entries.find(entry.first);
        add(entry.second, found == kept.entries.end() ? nullptr : &*found, 2);
    }

    QByteArray text;
    qsizetype size = texts.front().text.size() + 32;
    for (std::size_t i = 0; i < entries.size(); ++i)
        size += texts[i + 1].text.size() + entries[i].first.size() + 16;
    text.reserve(size);
    // The head's text without its closing line break and brace.
    text.append(texts.front().text.constData(), texts.front().text.size() - 2);
    text.append(",\n  \"element_timelines\" : ");
    if (entries.empty()) {
        text.append("{}");
    } else {
        text.append('{');
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0)
                text.append(',');
            text.append("\n    ");
            text.append(platform::JsonWriter::write(JsonValue(entries[i].first)));
            text.append(" : ");
            text.append(texts[i + 1].text);
        }
        text.append("\n  }");
    }
    text.append("\n}");

    // What the texts were made from, for the next reading to be compared with.
    if (encoded.front())
        texts.front().values = std::move(animation.head);
    made.head = std::move(texts.front());
    made.entries.reserve(qsizetype(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (encoded[i + 1])
            texts[i + 1].values = std::move(animation.entries[i].second);
        made.entries.insert(entries[i].first, std::move(texts[i + 1]));
    }
    return text;
}

QByteArray ZLAnimationTextCache::animationText(ZLProjectSnapshot::Animation animation)
{
    m_encoded = 0;
    m_reused = 0;
    std::vector<ElementEntry>& entries = animation.entries;
    std::sort(entries.begin(), entries.end(), [](const ElementEntry& a, const ElementEntry& b) { return a.first < b.first; });
    const bool oneEntryEach = std::adjacent_find(entries.begin(), entries.end(), [](const ElementEntry& a, const ElementEntry& b) {
                                  return a.first == b.first;
                              }) == entries.end();
    // A head holds the animation's identifier at least. Two entries of one element are written as
    // the whole object is, the second's values in the first one's place; nothing is kept of them.
    const QString identifier = animation.head.string(u"identifier").value_or(QString());
    if (!oneEntryEach || animation.head.empty()) {
        ++m_encoded;
        return platform::JsonWriter::write(ZLProjectSnapshot::animationObject(animation));
    }
    Kept kept = m_kept.take(identifier);
    Kept made;
    QByteArray text;
    try {
        text = assembled(animation, kept, made);
    } catch (const platform::JsonError&) {
        // The error names where the number is in the whole object, as writing it at once does.
        platform::JsonWriter::write(ZLProjectSnapshot::animationObject(animation));
        throw;
    }
    m_made.insert(identifier, std::move(made));
    return text;
}

void ZLAnimationTextCache::endCopy()
{
    m_kept = std::move(m_made);
    m_made.clear();
}
