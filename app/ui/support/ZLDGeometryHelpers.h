#pragma once
// Small geometry helpers of the editors: the keyframe diamond, the sign of a value, the corners
// of a rectangle, and look-ups of objects by identifier.
#include "app/ui/support/ZLBezierPath.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A closed diamond 0.75 s wide and s high in the box at (x, y), inset half a point on every side
// so that a one-point stroke stays inside; line width 1. Computed in single precision.
ZLBezierPath ZLKeyframeDiamondPath(float size, double x, double y);

// -1, 0 or 1; zero, negative zero and NaN give 0.
int ZLSignOfFloat(float value);

QPointF ZLRectMinPoint(const QRectF& rect);
QPointF ZLRectMaxXMinYPoint(const QRectF& rect);
QPointF ZLRectMinXMaxYPoint(const QRectF& rect);
QPointF ZLRectMaxPoint(const QRectF& rect);

// The first object whose identifier() equals `identifier`, else null.
template <typename T>
std::shared_ptr<T> ZLObjectWithIdentifier(const QString& identifier, const std::vector<std::shared_ptr<T>>& objects)
{
    for (const auto& object : objects) {
        if (object && object->identifier() == identifier)
            return object;
    }
    return nullptr;
}

// " A B": each found name preceded by a blank; an identifier without an object adds a blank only.
template <typename T>
QString ZLNamesForIdentifiers(const QStringList& identifiers, const std::vector<std::shared_ptr<T>>& objects)
{
    QString names;
    for (const QString& identifier : identifiers) {
        const auto object = ZLObjectWithIdentifier(identifier, objects);
        names += QLatin1Char(' ') + (object ? object->name() : QString());
    }
    return names;
}
