#include "app/shell/ZLDAlertPresenter.h"

#include "kit/document/ZLDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The width the texts of an alert wrap at: a sentence reads on one or two lines, not in a
// narrow column of single words.
constexpr int kTextWidth = 420;

void keepTextsReadable(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(kTextWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

QWidget* ZLDAlertPresenter::parentFor(const platform::Alert& alert)
{
    QWidget* window = qobject_cast<QWidget*>(alert.window);
    if (!window || !window->isVisible())
        return QApplication::activeWindow();
    // A question about a document is asked over that document, wherever the user was.
    window = window->window();
    window->raise();
    window->activateWindow();
    return window;
}

platform::AlertResponse ZLDAlertPresenter::present(const platform::Alert& alert)
{
    QMessageBox box(parentFor(alert));
    box.setIcon(QMessageBox::Warning);
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    keepTextsReadable(box);
    const QStringList titles = alert.buttons.isEmpty() ? QStringList {QStringLiteral("OK")} : alert.buttons;
    QList<QAbstractButton*> buttons;
    for (const QString& title : titles)
        buttons.append(box.addButton(title, QMessageBox::ActionRole));
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    QCheckBox* suppression = nullptr;
    if (alert.showsSuppressionButton) {
        suppression = new QCheckBox(alert.effectiveSuppressionTitle());
        box.setCheckBox(suppression);
    }
    box.exec();
    // The box also returns when the application quits under it (a signal) or it is closed
    // with no button clicked: that is no answer, never the first button.
    platform::AlertResponse response;
    const qsizetype clicked = buttons.indexOf(box.clickedButton());
    response.button = clicked < 0 ? platform::AlertResponse::noAnswer : int(clicked);
    response.suppressionButtonChecked = clicked >= 0 && suppression && suppression->isChecked();
    return response;
}

void ZLDAlertPresenter::install()
{
    platform::alerts::setPresenter(&ZLDAlertPresenter::present);
    routeDocumentAlerts();
}

void ZLDAlertPresenter::routeDocumentAlerts()
{
    ZLDocument::setAlertPresenter([](const ZLDocumentAlert& question) {
        platform::Alert alert;
        alert.messageText = question.messageText;
        alert.informativeText = question.informativeText;
        alert.buttons = question.buttons;
        // The document's questions put the answer that changes nothing last ("No", "Ok").
        alert.cancelButton = int(question.buttons.size()) - 1;
        return platform::alerts::runModal(alert).button;
    });
}
