#include "kit/codegen/ZLCanvasTextCache.h"

#include "kit/codegen/ZLProjectSnapshot.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "platform/foundation/JsonWriter.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Where an object written at `depth` holds its empty "subelements" array: the member sits on a
// line of its own at the object's member indent (text inside strings has no raw line break, and
// the members of a nested object, the mask, are indented further).
qsizetype emptySubelementsAt(const QByteArray& text, int depth)
{
    const QByteArray member = '\n' + QByteArray((depth + 1) * 2, ' ') + "\"subelements\" : ";
    const qsizetype at = text.indexOf(member + "[]");
    if (at < 0)
        throw std::logic_error("an element object without subelements");
    return at + member.size();
}

void appendLineBreak(QByteArray& out, int depth)
{
    out.append('\n');
    out.append(QByteArray::size_type(depth) * 2, ' ');
}

} // namespace

// The tree's text written element by element in the tree's order, as the writer of the whole
// tree would: each subelement on a line of its own in its parent's "subelements" array.
class ZLCanvasTextCache::Assembly {
public:
    explicit Assembly(qsizetype expectedSize) { m_out.reserve(expectedSize); }

    void open(const Text& text, int depth, std::size_t subelements)
    {
        if (subelements == 0) {
            m_out.append(text.text);
            return;
        }
        m_out.append(text.text.constData(), text.subelementsAt);
        m_out.append('[');
        m_open.push_back(Open {depth, subelements, 0, text.text, text.subelementsAt + 2});
    }
    // The depth of the next subelement, after the line break that puts it in place.
    int placeNext()
    {
        if (m_open.empty() || m_open.back().written == m_open.back().subelements)
            throw std::logic_error("more elements than their parents hold");
        Open& parent = m_open.back();
        if (parent.written++ > 0)
            m_out.append(',');
        appendLineBreak(m_out, parent.depth + 2);
        return parent.depth + 2;
    }
    // Closes the parents whose subelements are all written (all of them at the end).
    void closeFinished(bool atEnd = false)
    {
        while (!m_open.empty() && (atEnd || m_open.back().written == m_open.back().subelements)) {
            const Open& parent = m_open.back();
            appendLineBreak(m_out, parent.depth + 1);
            m_out.append(']');
            m_out.append(parent.text.constData() + parent.tailAt, parent.text.size() - parent.tailAt);
            m_open.pop_back();
        }
    }
    QByteArray take() { return std::move(m_out); }

private:
    struct Open {
        int depth;
        std::size_t subelements;
        std::size_t written;
        QByteArray text;
        qsizetype tailAt;
    };
    QByteArray m_out;
    std::vector<Open> m_open;
};

void ZLCanvasTextCache::forgetTexts()
{
    m_texts.clear();
    m_indexOfIdentifier.clear();
    m_indexed = false;
}

qsizetype ZLCanvasTextCache::keptTextOf(const QString& identifier)
{
    if (m_next < qsizetype(m_texts.size()) && m_texts[std::size_t(m_next)].record.identifier == identifier)
        return m_next;
    if (!m_indexed) {
        m_indexOfIdentifier.reserve(qsizetype(m_texts.size()));
        for (std::size_t i = 0; i < m_texts.size(); ++i)
            m_indexOfIdentifier.insert(m_texts[i].record.identifier, qsizetype(i));
        m_indexed = true;
    }
    return m_indexOfIdentifier.value(identifier, -1);
}

const ZLCanvasTextCache::Text& ZLCanvasTextCache::textOf(const ZLElementRecord& record, int depth, std::vector<Text>& next)
{
    if (const qsizetype found = keptTextOf(record.identifier); found >= 0) {
        m_next = found + 1;
        // Each kept text is taken once: of two elements that share an identifier, the second is encoded.
        Text& kept = m_texts[std::size_t(found)];
        if (!kept.text.isEmpty() && kept.depth == depth && kept.record.writesSameAs(record)) {
            ++m_reused;
            next.push_back(std::move(kept));
            kept.text.clear();
            return next.back();
        }
    }
    ++m_encoded;
    Text text;
    text.text = platform::JsonWriter::write(platform::JsonValue(ZLCanvasSerializer::serialize(record)), {.depth = depth});
    // Kept until the element changes: without the room the writer reserved for larger texts.
    text.text.squeeze();
    text.subelementsAt = emptySubelementsAt(text.text, depth);
    text.record = record.copy();
    text.depth = depth;
    next.push_back(std::move(text));
    return next.back();
}

QByteArray ZLCanvasTextCache::canvasText(const ZLProjectSnapshot& snapshot)
{
    m_encoded = 0;
    m_reused = 0;
    const std::vector<ZLProjectSnapshot::ReadElement>& elements = snapshot.elements();
    std::vector<Text> next;
    next.reserve(elements.size() + 1);
    m_next = 0;
    Assembly assembly(m_lastSize + m_lastSize / 8);
    try {
        // The canvas holds every element that is no other's subelement.
        assembly.open(textOf(snapshot.canvasRecord(), 0, next), 0, elements.empty() ? 0 : std::numeric_limits<std::size_t>::max());
        for (const ZLProjectSnapshot::ReadElement& read : elements) {
            const int depth = assembly.placeNext();
            assembly.open(textOf(read.record, depth, next), depth, read.subelementCount);
            assembly.closeFinished();
        }
        assembly.closeFinished(true);
    } catch (const platform::JsonError&) {
        forgetTexts();
        // The error names where the number is in the whole tree, as writing it at once does.
        platform::JsonWriter::write(platform::JsonValue(snapshot.canvasObject()));
        throw;
    }
    forgetTexts();
    m_texts = std::move(next);
    QByteArray text = assembly.take();
    m_lastSize = text.size();
    return text;
}
