#include "app/shell/export/ExportProgressViewController.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

ExportProgressViewController::ExportProgressViewController(QWidget* parent)
    : QWidget(parent)
    , m_colorView(new QWidget(this))
    , m_label(new QLabel(this))
    , m_indicator(new QProgressBar(this))
{
    setObjectName(QStringLiteral("ExportProgressViewController"));
    // The dark grey backdrop at half opacity, under the text and the bar.
    m_colorView->setAttribute(Qt::WA_StyledBackground);
    m_colorView->setStyleSheet(QStringLiteral("background-color: rgba(85, 85, 85, 128);"));
    m_indicator->setRange(0, 100);
    m_indicator->setTextVisible(false);
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_label);
    layout->addWidget(m_indicator);
    layout->addStretch();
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
    m_colorView->setGeometry(rect());
    m_colorView->lower();
}
