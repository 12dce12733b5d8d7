/*
 * Turns the dialog's show and hide events into the content's viewWillAppear() and
 * viewDidDisappear(), so a sheet that is kept between uses is set up again at each showing.
 */
#include "app/shell/export/ExportWindow.h"

#include "app/shell/export/ExportViewController.h"

#include <QHideEvent>
#include <QVBoxLayout>

// Only a weak reference to the document is stored, so document() can become null.
ExportWindow::ExportWindow(std::shared_ptr<ZLDocument> document, QWidget* parent)
    : QDialog(parent)
    , m_document(document)
    , m_content(new ExportViewController(this))
{
    setObjectName(QStringLiteral("ExportWindowIdentifier"));
    setWindowTitle(QStringLiteral("Export"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    resize(820, 520);
}

void ExportWindow::showEvent(QShowEvent* event)
{
    m_content->viewWillAppear();
    QDialog::showEvent(event);
}

void ExportWindow::hideEvent(QHideEvent* event)
{
    // Closed, not only hidden with its window by the window system (minimised).
    if (!event->spontaneous())
        m_content->viewDidDisappear();
    QDialog::hideEvent(event);
}
