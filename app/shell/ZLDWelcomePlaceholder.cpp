/*
 * Shows a small window with buttons for a new project, the open command and one for each recent
 * document; a click runs its action on the shared document controller, then closes the window.
 */
#include "app/shell/ZLDWelcomePlaceholder.h"

#include "app/shell/ZLDocumentController.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ZLDWelcomePlaceholder::ZLDWelcomePlaceholder(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OnboardWindowController"));
    setWindowTitle(QStringLiteral("Welcome to Zaltro"));
    // Closing destroys the widget, so it must be created with new, and a plain pointer to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Zaltro"), this));
    auto addButton = [this, layout](const QString& title, std::function<void()> action) {
        auto* button = new QPushButton(title, this);
        connect(button, &QPushButton::clicked, this, [this, action] {
            action();
            close();
        });
        layout->addWidget(button);
    };
    addButton(QStringLiteral("New Project"), [] { ZLDocumentController::shared().newDocument(); });
    addButton(QStringLiteral("Open…"), [] { ZLDocumentController::shared().openDocumentOverride(); });
    // The recent documents are read once, here; a window already open does not follow later
    // changes.
    for (const QString& path : ZLDocumentController::shared().recentDocumentURLs())
        addButton(QFileInfo(path).completeBaseName(), [path] { ZLDocumentController::shared().openDocumentWithContentsOfURL(path, true); });
    resize(360, 240);
}
