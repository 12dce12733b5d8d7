#include "kit/codegen/ZLCanvasTextCache.h"

#include "kit/document/ZLCanvasSerializer.h"
#include "platform/foundation/JsonWriter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Room for an element's text when no text was made before: reserving the whole text at once
// spares copying megabytes as it grows, and room never written to costs no memory.
constexpr qsizetype kRoomPerElement = 1024;

// Where an object written at `depth` holds its empty "subelements" array: the member sits on a
// line of its own at the object's member indent (text inside strings has no raw line break, and
// the members of a nested object, the mask, are indented further).
qsizetype emptySubelementsAt(const QByteArray& text, int depth)
{
    const QByteArray member = '\n' + QByteArray((depth + 1) * 2, ' ') + "\"subelements\" : []";
    const qsizetype at = text.indexOf(member);
    if (at < 0)
        throw std::logic_error("an element object without subelements");
    return at + member.size() - 2;
}

void appendLineBreak(QByteArray& out, int depth)
{
    out.append('\n');
    out.append(QByteArray::size_type(depth) * 2, ' ');
}

} // namespace

// The tree's text written element by element in the tree's order, as the writer of the whole
// tree would: each subelement on a line of its own in its parent's "subelements" array. Notes
// where each element's tail goes.
class ZLCanvasTextCache::Assembly {
public:
    explicit Assembly(QByteArray& out)
        : m_out(out)
    {
    }

    // After the element's head: its subelements follow, or its tail at once when it has none.
    void open(Tail tail, int depth, std::size_t subelements, Place& place)
    {
        if (subelements == 0) {
            m_out.append("[]", 2);
            appendTail(tail.data, tail.size, place);
            return;
        }
        m_out.append('[');
        m_open.push_back(Open {depth, subelements, 0, QByteArray(tail.data, tail.size), &place});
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
            appendTail(parent.tail.constData(), parent.tail.size(), *parent.place);
            m_open.pop_back();
        }
    }

private:
    struct Open {
        int depth;
        std::size_t subelements;
        std::size_t written;
        QByteArray tail;
        Place* place;
    };
    void appendTail(const char* data, qsizetype size, Place& place)
    {
        place.tail = m_out.size();
        place.tailSize = size;
        m_out.append(data, size);
    }
    QByteArray& m_out;
    std::vector<Open> m_open;
};

void ZLCanvasTextCache::forget()
{
    m_text.clear();
    m_elements.clear();
    m_places.clear();
    m_kept = false;
    m_indexOfIdentifier.clear();
    m_indexed = false;
}

qsizetype ZLCanvasTextCache::keptIndexOf(const QString& identifier)
{
    if (m_next < qsizetype(m_elements.size()) && m_elements[std::size_t(m_next)].record.identifier == identifier)
        return m_next;
    if (!m_indexed) {
        m_indexOfIdentifier.reserve(qsizetype(m_elements.size()));
        for (std::size_t i = 0; i < m_elements.size(); ++i)
            m_indexOfIdentifier.insert(m_elements[i].record.identifier, qsizetype(i));
        m_indexed = true;
    }
    return m_indexOfIdentifier.value(identifier, -1);
}

ZLCanvasTextCache::Tail ZLCanvasTextCache::writeHead(const ZLElementRecord& record, qsizetype kept, int depth, QByteArray& out,
                                                     Place& place)
{
    place.head = out.size();
    place.depth = depth;
    if (kept != -1) {
        const ZLElementRecord& keptRecord = kept == -2 ? m_canvas : m_elements[std::size_t(kept)].record;
        const Place& keptPlace = kept == -2 ? m_canvasPlace : m_places[std::size_t(kept)];
        if (keptPlace.depth == depth && keptRecord.writesSameAs(record)) {
            ++m_reused;
            place.headSize = keptPlace.headSize;
            out.append(m_text.constData() + keptPlace.head, keptPlace.headSize);
            return Tail {m_text.constData() + keptPlace.tail, keptPlace.tailSize};
        }
    }
    ++m_encoded;
    // Written with its empty "subelements" array, which is left out of the text made.
    m_scratch.resize(0);
    platform::JsonWriter::append(m_scratch, ZLCanvasSerializer::serialize(record), {.depth = depth});
    const qsizetype emptyArray = emptySubelementsAt(m_scratch, depth);
    place.headSize = emptyArray;
    out.append(m_scratch.constData(), emptyArray);
    return Tail {m_scratch.constData() + emptyArray + 2, m_scratch.size() - emptyArray - 2};
}

QByteArray ZLCanvasTextCache::canvasText(ZLProjectSnapshot& snapshot)
{
    m_encoded = 0;
    m_reused = 0;
    const std::vector<ZLProjectSnapshot::ReadElement>& elements = snapshot.elements();
    std::vector<Place> places(elements.size());
    Place canvasPlace;
    m_next = 0;
    QByteArray out;
    out.reserve(std::max(m_text.size() + m_text.size() / 8, qsizetype(elements.size() + 1) * kRoomPerElement));
    try {
        Assembly assembly(out);
        // The canvas holds every element that is no other's subelement.
        const Tail canvasTail = writeHead(snapshot.canvasRecord(), m_kept ? -2 : -1, 0, out, canvasPlace);
        assembly.open(canvasTail, 0, elements.empty() ? 0 : std::numeric_limits<std::size_t>::max(), canvasPlace);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const ZLProjectSnapshot::ReadElement& read = elements[i];
            const int depth = assembly.placeNext();
            const qsizetype kept = keptIndexOf(read.record.identifier);
            if (kept >= 0)
                m_next = kept + 1;
            assembly.open(writeHead(read.record, kept, depth, out, places[i]), depth, read.subelementCount, places[i]);
            assembly.closeFinished();
        }
        assembly.closeFinished(true);
    } catch (const platform::JsonError&) {
        forget();
        // The error names where the number is in the whole tree, as writing it at once does.
        platform::JsonWriter::write(platform::JsonValue(snapshot.canvasObject()));
        throw;
    }
    // What the next text is made from: this one (shared, not copied), and the snapshot's records.
    m_text = out;
    m_canvas = snapshot.canvasRecord().copy();
    m_canvasPlace = canvasPlace;
    m_elements = snapshot.takeElements();
    m_places = std::move(places);
    m_kept = true;
    m_indexOfIdentifier.clear();
    m_indexed = false;
    return out;
}
