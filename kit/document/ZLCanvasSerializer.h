#pragma once
// Converts an element tree to and from the JSON object of the package entry "canvas.json":
// one element object per element, children nested under "subelements", the mask under "mask".
// The writer only reads the elements; the reader only makes new, unattached elements and fails
// with SerializationError at the first fault anywhere in the tree, so the caller gets either a
// complete tree or an error.
#include "kit/document/SerializationError.h"
#include "kit/document/ZLElementRecord.h"
#include "platform/foundation/JsonValue.h"

#include <QByteArray>
#include <memory>

class ZLElement;

class ZLCanvasSerializer {
public:
    // The element object of `element` and its whole subtree. Text elements always carry
    // "string" (empty when the element has none) and "textForegroundColor".
    static platform::JsonObject serialize(const ZLElement& element);
    // The element object of `element` alone, with no subelements (its mask is included).
    static platform::JsonObject serializeWithoutSubelements(const ZLElement& element);
    // The values serialize() writes for `element` and its subtree, read now; and the element
    // object of such a record, on any thread: what serialize() gives for the elements as they
    // were when read.
    static ZLElementRecord record(const ZLElement& element);
    // The record of `element` alone, without its subelements (its mask is included).
    static ZLElementRecord recordWithoutSubelements(const ZLElement& element);
    static platform::JsonObject serialize(const ZLElementRecord& record);
    // The pretty-printed JSON text of serialize(); empty bytes (after the console line
    // "Got an error: ...") when the text cannot be made. Callers that store the bytes must
    // treat empty bytes as a failed write and keep what they had.
    static QByteArray jsonDataFor(const ZLElement& element);
    // A new element of the stored kind with its subtree. Throws SerializationError; every level
    // of the tree that a failure passes through prints it on the console first. Throws
    // platform::Cancelled when the job reading it on this thread is cancelled.
    static std::shared_ptr<ZLElement> deserialize(const platform::JsonObject& json);
    // A new element tree from a record: what deserialize(serialize(record)) gives when every
    // value of the record is written as it stands (finite numbers, text of whole characters).
    // Throws SerializationError where deserialize() would refuse the record's tree.
    static std::shared_ptr<ZLElement> elementFromRecord(const ZLElementRecord& record);

    // Elements nested deeper than this are refused with `invalid`.
    static constexpr int maximumDepth = 200;

private:
    static ZLElementRecord record(const ZLElement& element, bool withSubelements);
    static void fillRecord(const ZLElement& element, bool withSubelements, ZLElementRecord& record);
    static std::shared_ptr<ZLElement> deserialize(const platform::JsonObject& json, int depth);
    static std::shared_ptr<ZLElement> elementFromRecord(const ZLElementRecord& record, int depth);
};
