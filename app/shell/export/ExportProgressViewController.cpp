#include "app/shell/export/ExportProgressViewController.h"

#include "platform/graphics/RasterTarget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

ExportProgressViewController::ExportProgressViewController(QWidget* parent)
    : QWidget(parent)
    , m_colorView(new QWidget(this))
    , m_panel(new QWidget(this))
    , m_label(new QLabel(m_panel))
    , m_indicator(new QProgressBar(m_panel))
    , m_cancelButton(new QPushButton(tr("Cancel"), m_panel))
{
    setObjectName(QStringLiteral("ExportProgressViewController"));
    // The dark grey backdrop at half opacity, under the panel.
    m_colorView->setAttribute(Qt::WA_StyledBackground);
    m_colorView->setStyleSheet(QStringLiteral("background-color: rgba(85, 85, 85, 128);"));
    // The panel is opaque in the window's own colour, so that the text reads on any preview.
    m_panel->setObjectName(QStringLiteral("exportProgressPanel"));
    m_panel->setAutoFillBackground(true);
    m_panel->setBackgroundRole(QPalette::Window);
    m_indicator->setRange(0, 100);
    m_indicator->setTextVisible(false);
    m_indicator->setMinimumWidth(240);
    m_label->setAlignment(Qt::AlignCenter);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(20, 16, 20, 16);
    panelLayout->addWidget(m_label);
    panelLayout->addWidget(m_indicator);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    panelLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_panel, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_cancelButton->setEnabled(false);
        emit cancelRequested();
    });
    m_colorView->lower();
    setProgress(0.0f);
}

int ExportProgressViewController::wholePercent(float progress)
{
    if (std::isnan(progress))
        progress = 0.0f;
    return int(std::clamp(progress, 0.0f, 1.0f) * 100.0f);
}

QString ExportProgressViewController::progressText(float progress)
{
    return QStringLiteral("Export is %1% complete").arg(wholePercent(progress));
}

void ExportProgressViewController::setProgress(float progress)
{
    m_progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    m_indicator->setValue(wholePercent(m_progress));
    m_label->setText(progressText(m_progress));
}

void ExportProgressViewController::resetCancel() { m_cancelButton->setEnabled(true); }

void ExportProgressViewController::showOverFrozenBackdrop()
{
    // Shown already, the overlay covers the pixels it would keep: it stays as it is.
    if (isVisible())
        return;
    m_backdrop.forgetKeepingMemory();
    // Drawing all of its area, the overlay hides what lies beneath from the repaints.
    m_freezesBackdrop = parentWidget() != nullptr;
    setAttribute(Qt::WA_OpaquePaintEvent, m_freezesBackdrop);
    show();
    raise();
}

bool ExportProgressViewController::keepBackdrop(QPainter& painter, const QRegion& region)
{
    // A window image with an alpha channel is cleared before each paint: its pixels beneath the
    // overlay are gone by now.
    const QImage* shown = platform::rasterTarget(painter);
    if (!shown || shown->hasAlphaChannel())
        return false;
    m_backdrop.keep(painter, rect());
    return (region - m_backdrop.region()).isEmpty();
}

void ExportProgressViewController::dropFrozenBackdrop()
{
    if (!m_freezesBackdrop)
        return;
    m_freezesBackdrop = false;
    // The next export's picture is as large: its memory is touched once, not at each export.
    m_backdrop.forgetKeepingMemory();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

void ExportProgressViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_colorView->setGeometry(rect());
    if (event->oldSize().isValid() && event->oldSize() != event->size())
        dropFrozenBackdrop();
}

void ExportProgressViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    dropFrozenBackdrop();
}

void ExportProgressViewController::paintEvent(QPaintEvent* event)
{
    if (!m_freezesBackdrop) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The first paint after showing: the window's pixels beneath are still those of its last frame.
    if (m_backdrop.region().isEmpty() && !keepBackdrop(painter, event->region())) {
        // They cannot be kept: this once the window's colour, then what lies beneath shows through.
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
        dropFrozenBackdrop();
        if (QWidget* beneath = parentWidget())
            beneath->update(geometry());
        return;
    }
    const QRegion restored = m_backdrop.restore(painter, event->region());
    for (const QRect& uncovered : event->region() - restored)
        painter.fillRect(uncovered, palette().color(QPalette::Window));
}
