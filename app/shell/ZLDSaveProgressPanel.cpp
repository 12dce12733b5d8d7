#include "app/shell/ZLDSaveProgressPanel.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace {

constexpr int kMargin = 16;
constexpr int kBarHeight = 8;
constexpr int kGap = 10;

} // namespace

ZLDSaveProgressPanel::ZLDSaveProgressPanel(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("savingPanel"));
    setWindowTitle(QStringLiteral("Saving"));
    // It only tells: the window beneath keeps the activation and the keyboard, so that a field
    // being typed in keeps its focus, and keys pressed meanwhile (held until the save ends) are
    // that window's, its application keys among them. Input is held while it shows anyway.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setProgress(0, 0);
    resize(sizeHint());
}

void ZLDSaveProgressPanel::setProgress(qint64 done, qint64 total)
{
    const QString text = done < total ? QStringLiteral("Saving the project… %1 of %2 files written").arg(done).arg(total)
                                      : QStringLiteral("Saving the project… making sure every file is on disk");
    const double fraction = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
    if (text == m_text && fraction == m_fraction)
        return;
    m_text = text;
    m_fraction = fraction;
    update();
}

QSize ZLDSaveProgressPanel::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(QStringLiteral("Saving the project… making sure every file is on disk"));
    return {std::max(360, textWidth + 2 * kMargin), 2 * kMargin + fontMetrics().height() + kGap + kBarHeight};
}

void ZLDSaveProgressPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect textArea(kMargin, kMargin, width() - 2 * kMargin, fontMetrics().height());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(m_text, Qt::ElideRight, textArea.width()));
    const QRect bar(kMargin, textArea.bottom() + kGap, width() - 2 * kMargin, kBarHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Mid));
    painter.drawRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * m_fraction, bar.height()), kBarHeight / 2.0, kBarHeight / 2.0);
}
