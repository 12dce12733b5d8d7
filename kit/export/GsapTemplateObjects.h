#pragma once
// The model objects as the web page's templates see them: each class answers its values by
// name from one getter table (the browser-runtime values of GsapValues, and the plain model
// properties the templates need). All objects of one page share its GsapPage.
#include "kit/export/GsapNames.h"
#include "kit/export/GsapValues.h"
#include "platform/text/TemplateValue.h"

#include <memory>
#include <vector>

class ZLAnimation;
class ZLElement;
class ZLElementTimelines;
class ZLKeyedPropertyTimeline;
class ZLPropertyKeyframe;

// What the values of one page share: its variable names, in the page's element order.
class GsapPage {
public:
    explicit GsapPage(const ZLElement& canvas) : m_names(canvas), m_values(&m_names) {}
    GsapPage(const GsapPage&) = delete;
    GsapPage& operator=(const GsapPage&) = delete;
    const GsapVariableNames& names() const { return m_names; }
    const GsapValues& values() const { return m_values; }

private:
    GsapVariableNames m_names;
    GsapValues m_values;
};

namespace gsaptemplate {

using platform::text::Value;
using PagePtr = std::shared_ptr<const GsapPage>;

Value element(const std::shared_ptr<ZLElement>& element, const PagePtr& page);
Value keyframe(const std::shared_ptr<ZLPropertyKeyframe>& keyframe, const PagePtr& page);
Value timeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline, const PagePtr& page);
Value elementTimelines(const std::shared_ptr<ZLElementTimelines>& bundle, const PagePtr& page);
// `elementOrder` orders the animation's "timelines" list (the page's elements in walk order).
Value animation(const std::shared_ptr<ZLAnimation>& animation, const PagePtr& page,
                const std::vector<std::shared_ptr<ZLElement>>& elementOrder);

} // namespace gsaptemplate
