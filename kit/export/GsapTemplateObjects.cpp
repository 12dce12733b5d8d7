/*
 * Turns model objects into values that a page template reads by name. The functions at the end
 * pair a shared model object with the page in an adapter, whose attribute lookup goes to one
 * static getter table for that kind of object. A getter reads the model directly or asks the
 * page's GsapValues. Getters that lead to further objects call the same functions again with the
 * same page, so a template can walk from an animation to its timelines and on to keyframes and
 * elements, wrapping objects as it goes. Element names agree along the way because the page is
 * shared.
 */
#include "kit/export/GsapTemplateObjects.h"

#include "kit/model/ZLElement.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/layers/TextLayer.h"

namespace gsaptemplate {

namespace {

using platform::text::GetterTable;
using platform::text::List;
using platform::text::Map;
using platform::text::Object;

// An adapter of one model object: its getter table reads the object with the page's values.
template <class T>
struct Bound {
    // Shared ownership, so the model object lives as long as a template value still holds its
    // adapter.
    std::shared_ptr<T> object;
    // Kept alive for the same span, because the page's GsapValues points at the names stored in
    // that page.
    PagePtr page;
    std::vector<std::shared_ptr<ZLElement>> elementOrder; // animations only
    // Reads the page without a check, so a getter that comes through here needs a page that is not
    // null.
    const GsapValues& values() const { return page->values(); }
};

template <class T>
class Adapter : public Object {
public:
    Adapter(Bound<T> bound, const GetterTable<Bound<T>>& table, QString kind)
        : m_bound(std::move(bound)), m_table(table), m_kind(std::move(kind))
    {
    }
    std::optional<Value> attribute(const QString& name) const override { return m_table.get(m_bound, name); }
    QString displayName() const override { return QStringLiteral("<%1>").arg(m_kind); }
    // The model object's address, not the adapter's: two timelines of one element wrap it
    // separately, yet both wrappers report the same identity.
    const void* identity() const override { return m_bound.object.get(); }

private:
    Bound<T> m_bound;
    // Held by reference, which works because the tables are function-local statics; a table built
    // on the stack would dangle.
    const GetterTable<Bound<T>>& m_table;
    QString m_kind;
};

template <class T>
Value adapt(Bound<T> bound, const GetterTable<Bound<T>>& table, const char* kind)
{
    // Null objects become the none value here, so the getters can dereference the object without
    // testing it.
    if (!bound.object)
        return Value::none();
    return Value(std::shared_ptr<const Object>(std::make_shared<Adapter<T>>(std::move(bound), table, QString::fromLatin1(kind))));
}

using E = Bound<ZLElement>;
using K = Bound<ZLPropertyKeyframe>;
using T = Bound<ZLKeyedPropertyTimeline>;
using B = Bound<ZLElementTimelines>;
using A = Bound<ZLAnimation>;

QString elementKind(const ZLElement& element)
{
    switch (element.elementType()) {
    case ZLElement::ZLType::canvas: return QStringLiteral("canvas");
    case ZLElement::ZLType::image: return QStringLiteral("image");
    case ZLElement::ZLType::text: return QStringLiteral("text");
    case ZLElement::ZLType::group: return QStringLiteral("group");
    default: return QStringLiteral("undefined");
    }
}

// The font the editor draws a text element with; none for other elements.
std::optional<platform::Font> drawingFontOf(const E& e)
{
    // The cast gives null for an element that is not a text, and the font lookup may itself find
    // nothing; fontAscent and lineHeight answer none in both cases.
    const auto* text = dynamic_cast<const ZLTextElement*>(e.object.get());
    return text ? platform::TextLayer::drawingFont(text->font(), text->fontSize()) : std::nullopt;
}

const GetterTable<E>& elementTable()
{
    // Built on the first call and then shared by the element adapters; the getters capture nothing
    // and reach their object and page through e. The pivot is the anchor point scaled by the size,
    // so an anchor x of 0.5 on a width of 200 gives an xPivot of 100.
    static const GetterTable<E> table = {
        {"identifier", [](const E& e) { return Value(e.object->identifier()); }},
        {"name", [](const E& e) { return Value(e.object->name()); }},
        {"elementType", [](const E& e) { return Value(elementKind(*e.object)); }},
        {"isMask", [](const E& e) { return Value(e.object->isMask()); }},
        {"gsap_codeFriendlyName", [](const E& e) { return Value(e.values().codeFriendlyName(*e.object)); }},
        {"xScale", [](const E& e) { return Value(e.object->scale().x()); }},
        {"yScale", [](const E& e) { return Value(e.object->scale().y()); }},
        {"width", [](const E& e) { return Value(e.object->size().width()); }},
        {"height", [](const E& e) { return Value(e.object->size().height()); }},
        {"rotation", [](const E& e) { return Value(e.object->zRotation()); }},
        {"opacity", [](const E& e) { return Value(e.object->opacity()); }},
        {"xAnchorPoint", [](const E& e) { return Value(e.object->anchorPoint().x()); }},
        {"yAnchorPoint", [](const E& e) { return Value(e.object->anchorPoint().y()); }},
        {"xPosition", [](const E& e) { return Value(e.object->position().x()); }},
        {"yPosition", [](const E& e) { return Value(e.object->position().y()); }},
        {"xPivot", [](const E& e) { return Value(e.object->anchorPoint().x() * e.object->size().width()); }},
        {"yPivot", [](const E& e) { return Value(e.object->anchorPoint().y() * e.object->size().height()); }},
        {"hasBackgroundColor", [](const E& e) { return Value(e.object->backgroundColor().has_value()); }},
        {"backgroundAlpha", [](const E& e) {
             // Without a colour the alpha is 0 while gsap_backgroundColor still answers white, so
             // the pair describes a fully transparent background; hasBackgroundColor tells this
             // from a colour whose own alpha is 0.
             const auto color = e.object->backgroundColor();
             return Value(color ? color->alpha : 0.0);
         }},
        {"gsap_backgroundColor", [](const E& e) { return Value(e.values().backgroundColor(*e.object)); }},
        {"childrenArrayAsString", [](const E& e) { return Value(e.values().childrenArrayAsString(*e.object)); }},
        {"imagePath", [](const E& e) { return Value::optionalText(e.values().imagePath(*e.object)); }},
        {"text", [](const E& e) { return Value::optionalText(e.values().text(*e.object)); }},
        {"fontFamily", [](const E& e) { return Value::optionalText(e.values().fontValue(*e.object, QStringLiteral("fontFamily"))); }},
        {"fontStyle", [](const E& e) { return Value::optionalText(e.values().fontValue(*e.object, QStringLiteral("fontStyle"))); }},
        {"fontWeight", [](const E& e) { return Value::optionalText(e.values().fontValue(*e.object, QStringLiteral("fontWeight"))); }},
        {"fontSize", [](const E& e) {
             const auto* text = dynamic_cast<const ZLTextElement*>(e.object.get());
             return text ? Value(text->fontSize()) : Value::none();
         }},
        // How far below the top of the box the editor puts the line's baseline: its font's ascent.
        {"fontAscent", [](const E& e) {
             const auto font = drawingFontOf(e);
             return font ? Value(font->ascent()) : Value::none();
         }},
        // How far apart the editor sets the lines of a text.
        {"lineHeight", [](const E& e) {
             const auto font = drawingFontOf(e);
             return font ? Value(font->lineHeight()) : Value::none();
         }},
        {"fill", [](const E& e) { return Value::optionalText(e.values().fill(*e.object)); }},
        {"fillAlpha", [](const E& e) {
             // The fill text holds red, green and blue only, so the foreground's alpha has to be
             // read separately.
             const auto* text = dynamic_cast<const ZLTextElement*>(e.object.get());
             return text ? Value(text->foregroundColor().alpha) : Value::none();
         }},
        {"align", [](const E& e) { return Value::optionalText(e.values().align(*e.object)); }},
    };
    return table;
}

const GetterTable<K>& keyframeTable()
{
    // timeInMS is the position on the timeline, while gsap_time is the gap to the previous
    // keyframe in seconds.
    static const GetterTable<K> table = {
        {"timeInMS", [](const K& k) { return Value(int64_t(k.object->timeInMS())); }},
        {"easingMode", [](const K& k) { return Value(int64_t(k.object->easingMode())); }},
        {"gsap_isInstant", [](const K& k) { return Value(k.values().isInstant(*k.object)); }},
        {"gsap_time", [](const K& k) { return Value(k.values().time(*k.object)); }},
        {"gsap_propertyValue", [](const K& k) { return Value(k.values().propertyValue(*k.object)); }},
        {"gsap_easeName", [](const K& k) { return Value(k.values().easeName(*k.object)); }},
    };
    return table;
}

const GetterTable<T>& timelineTable()
{
    // The enum values go out as plain integers, so renumbering an enum changes what a template
    // compares against. A timeline whose element is null answers none for it, through the check in
    // adapt.
    static const GetterTable<T> table = {
        {"propertyType", [](const T& t) { return Value(int64_t(t.object->propertyType())); }},
        {"repeatBehavior", [](const T& t) { return Value(int64_t(t.object->repeatBehavior())); }},
        {"isImageContentsTimeline", [](const T& t) { return Value(GsapValues::isImageContentsTimeline(*t.object)); }},
        {"gsap_repeat", [](const T& t) { return Value(GsapValues::repeat(*t.object)); }},
        {"gsap_yoyo", [](const T& t) { return Value(GsapValues::yoyo(*t.object)); }},
        {"gsap_setupValue", [](const T& t) { return Value(t.values().setupValue(*t.object)); }},
        {"gsap_propertyName", [](const T& t) { return Value(GsapValues::propertyName(*t.object)); }},
        {"element", [](const T& t) { return element(t.object->element(), t.page); }},
        {"keyframesSortedByTime", [](const T& t) {
             // Time order matters because gsap_time is relative: keyframes at 0, 500 and 1200 ms
             // read 0, 0.5 and 0.7, which add up to the right times when taken in this order.
             List list;
             for (const auto& frame : t.object->keyframesSortedByTime())
                 list.push_back(keyframe(frame, t.page));
             return Value(std::move(list));
         }},
    };
    return table;
}

// Shared by the bundle's own list and the animation's flat list, so both give the timelines of one
// element in the same order.
List timelinesOf(const ZLElementTimelines& bundle, const PagePtr& page)
{
    List list;
    for (const auto& line : bundle.allNonNilTimelines())
        list.push_back(timeline(line, page));
    return list;
}

const GetterTable<B>& bundleTable()
{
    static const GetterTable<B> table = {
        {"allNonNilTimelines", [](const B& b) { return Value(timelinesOf(*b.object, b.page)); }},
    };
    return table;
}

const GetterTable<A>& animationTable()
{
    // The page's variable names cover the canvas, elements and masks, so an animation's name gets
    // the plain conversion, with no suffix for a duplicate.
    static const GetterTable<A> table = {
        {"name", [](const A& a) { return Value(a.object->name()); }},
        {"identifier", [](const A& a) { return Value(a.object->identifier()); }},
        {"gsap_codeFriendlyName", [](const A& a) { return Value(gsap_codeFriendlyString(a.object->name())); }},
        {"exportDurationInMS", [](const A& a) { return Value(int64_t(a.object->exportDurationInMS())); }},
        {"elementTimelinesByElementIdentifier", [](const A& a) {
             Map map;
             for (const QString& identifier : a.object->identifiersForElementsWithTimelines())
                 map.emplace_back(identifier, elementTimelines(a.object->timelinesForElementIdentifier(identifier), a.page));
             return Value(std::move(map));
         }},
        // Every timeline of the page's elements, in the page's element order.
        {"timelines", [](const A& a) {
             List list;
             // elementOrder decides both order and membership: with two timelines on the first
             // element and one on the second, the list holds the first element's two and then the
             // second's one. An identifier absent from elementOrder adds nothing here, though the
             // map above still has it.
             for (const auto& member : a.elementOrder) {
                 if (const auto bundle = a.object->timelinesForElementIdentifier(member->identifier())) {
                     const List lines = timelinesOf(*bundle, a.page);
                     list.insert(list.end(), lines.begin(), lines.end());
                 }
             }
             return Value(std::move(list));
         }},
    };
    return table;
}

} // namespace

Value element(const std::shared_ptr<ZLElement>& element, const PagePtr& page)
{
    return adapt(E{element, page, {}}, elementTable(), "element");
}

Value keyframe(const std::shared_ptr<ZLPropertyKeyframe>& keyframe, const PagePtr& page)
{
    return adapt(K{keyframe, page, {}}, keyframeTable(), "keyframe");
}

Value timeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline, const PagePtr& page)
{
    return adapt(T{timeline, page, {}}, timelineTable(), "timeline");
}

Value elementTimelines(const std::shared_ptr<ZLElementTimelines>& bundle, const PagePtr& page)
{
    return adapt(B{bundle, page, {}}, bundleTable(), "elementTimelines");
}

Value animation(const std::shared_ptr<ZLAnimation>& animation, const PagePtr& page,
                const std::vector<std::shared_ptr<ZLElement>>& elementOrder)
{
    // The order is copied into the adapter, so the caller's vector may go away after the call, and
    // later changes to it are not seen.
    return adapt(A{animation, page, elementOrder}, animationTable(), "animation");
}

} // namespace gsaptemplate
