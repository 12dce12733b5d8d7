#include "app/inspector/ZLSharedFieldValue.h"

#include <QLineEdit>
#include <cmath>

QString ZLSharedFieldValue::textOf(double number, Format format)
{
    if (format == Format::wholeNumber)
        return std::isfinite(number) ? QString::number(int64_t(number)) : QString();
    return QString::number(double(float(number)), 'g', 6);
}

void ZLSharedFieldValue::add(double number)
{
    if (!m_any) {
        m_any = true;
        m_first = m_last = number;
        m_firstText = textOf(number, m_format);
        return;
    }
    // Equal numbers show equal texts; only a different number needs its text (two numbers can
    // still read the same). A large selection mostly compares numbers.
    if (!m_shared || number == m_last)
        return;
    m_last = number;
    m_shared = textOf(number, m_format) == m_firstText;
}

void ZLSharedFieldValue::showIn(QLineEdit& field) const
{
    if (!m_shared) {
        showMixedIn(field);
        return;
    }
    field.setText(m_any ? m_firstText : textOf(0.0, m_format));
    field.setPlaceholderText(QString());
}

void ZLSharedFieldValue::showMixedIn(QLineEdit& field)
{
    field.setText(QString());
    field.setPlaceholderText(mixedValueMark());
}
