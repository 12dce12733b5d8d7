/*
 * Lays out, paints and hit-tests a row of equal segments. updatePaths turns the widget's size and
 * the segment list into one outline per segment, and painting, title placement and mouse hits all
 * read those outlines. It therefore has to run again when the size or the list changes, which
 * setSegments and resizeEvent see to. Changes of selection, colour or enabled state only ask for a
 * repaint.
 */
#include "app/ui/controls/ZLDSegmentedControl.h"

#include "app/ui/support/ZLDColor.h"

#include <QMouseEvent>
#include <QPainter>

ZLDSegmentedControl::ZLDSegmentedControl(QWidget* parent)
    : QWidget(parent)
    , m_unselectedColor(ZLDColor::controlColor())
{
}

void ZLDSegmentedControl::setSegments(std::vector<ZLDSegmentItem> segments)
{
    m_segments = std::move(segments);
    updatePaths();
}

void ZLDSegmentedControl::setSelectedSegment(uint64_t index)
{
    m_selectedSegment = index;
    update();
}

void ZLDSegmentedControl::setUnselectedColor(const QColor& color)
{
    m_unselectedColor = color;
    update();
}

void ZLDSegmentedControl::setControlEnabled(bool enabled)
{
    m_controlEnabled = enabled;
    update();
}

void ZLDSegmentedControl::updatePaths()
{
    const size_t count = m_segments.size();
    std::vector<ZLBezierPath> paths;
    paths.reserve(count);
    // A width of 300 with 3 segments gives outlines 100 wide, starting at 0, 100 and 200. An empty
    // list skips the division and leaves no outlines.
    const float segmentWidth = count ? float(width()) / float(count) : 0.0f;
    float x = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const QRectF rect(x, 0, segmentWidth, height());
        if (i == 0)
            paths.push_back(ZLBezierPath::bezierPathWithRoundedRect(rect, 8, 0, 0, 8));
        else if (i == count - 1)
            paths.push_back(ZLBezierPath::bezierPathWithRoundedRect(rect, 0, 8, 8, 0));
        else
            paths.push_back(ZLBezierPath::bezierPathWithRoundedRect(rect, 0, 0, 0, 0));
        x = x + segmentWidth;
    }
    m_segmentPaths = std::move(paths);
    update();
}

QColor ZLDSegmentedControl::fillColorOfSegment(size_t index) const
{
    // setSelectedSegment stores its index unchecked, so the bounds test comes before the lookup;
    // an index past the end gets the unselected colour.
    const QColor fill = index == m_selectedSegment && index < m_segments.size() ? m_segments[index].selectedColor
                                                                                : m_unselectedColor;
    return m_controlEnabled ? fill : ZLDColor::blended(fill, 0.5, ZLDColor::clear());
}

QColor ZLDSegmentedControl::textColorOfSegment(size_t index) const
{
    // An unselected title stands out from its fill: light on a dark fill (the dark theme), dark on a light one.
    const QColor unselected = m_unselectedColor.alphaF() > 0.5f && m_unselectedColor.lightnessF() < 0.5f
        ? QColor::fromRgbF(1, 1, 1, 0.85f)
        : ZLDColor::controlTextColor();
    // The selected title is white whatever the item's selectedColor is.
    const QColor text = index == m_selectedSegment ? ZLDColor::white() : unselected;
    return m_controlEnabled ? text : ZLDColor::shadowed(text, 0.2);
}

QRectF ZLDSegmentedControl::titleRectOfSegment(size_t index) const
{
    if (index >= m_segmentPaths.size())
        return {};
    const QRectF bounds = m_segmentPaths[index].path.boundingRect();
    // Centres a band 17 high: in a segment 25 high the inset is 4, so the title's band runs from 4
    // to 21.
    const double inset = (bounds.height() - 17.0) / 2.0;
    return bounds.adjusted(0, inset, 0, -inset);
}

void ZLDSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const size_t count = std::min(m_segments.size(), m_segmentPaths.size());
    for (size_t i = 0; i < count; ++i) {
        painter.fillPath(m_segmentPaths[i].path, fillColorOfSegment(i));
        painter.setPen(textColorOfSegment(i));
        painter.drawText(titleRectOfSegment(i), Qt::AlignHCenter | Qt::AlignTop, m_segments[i].title);
    }
}

void ZLDSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    for (size_t i = 0; i < m_segmentPaths.size(); ++i) {
        // The loop goes on after a hit, so if two outlines contain the point, the later segment
        // stays selected.
        if (m_segmentPaths[i].path.contains(point))
            setSelectedSegment(i);
    }
    // Queuing lets this handler return before any receiver runs. With the control as context
    // object, Qt drops the call if the control is destroyed first.
    QMetaObject::invokeMethod(this, [this] { emit action(this); }, Qt::QueuedConnection);
}

void ZLDSegmentedControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePaths();
}
