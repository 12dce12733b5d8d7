#pragma once
// The translation of a 3-D transform along x, y and z (the entries of its fourth row in the
// row-vector convention, the fourth column of QMatrix4x4).
#include <QMatrix4x4>

inline double qf_transformX(const QMatrix4x4& transform) { return double(transform(0, 3)); }
inline double qf_transformY(const QMatrix4x4& transform) { return double(transform(1, 3)); }
inline double qf_transformZ(const QMatrix4x4& transform) { return double(transform(2, 3)); }
