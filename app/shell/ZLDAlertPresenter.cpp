#include "app/shell/ZLDAlertPresenter.h"

#include "app/ui/support/ZLDAlerts.h"

#include "kit/document/ZLDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The width the texts of an alert wrap at: a sentence reads on one or two lines, not in a
// narrow column of single words.
constexpr int kTextWidth = 420;
// The height of the list of detail lines: some ten lines, whatever the screen.
constexpr int kDetailListHeight = 180;

void keepTextsReadable(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(kTextWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The lines a list shows, so that building it stays quick whatever the caller hands over.
QString listedText(const QStringList& lines)
{
    if (lines.size() <= ZLDAlertPresenter::kMostListedLines)
        return lines.join(QLatin1Char('\n'));
    QStringList shown = lines.mid(0, ZLDAlertPresenter::kMostListedLines);
    shown.append(QStringLiteral("… and %1 more.").arg(QLocale(QLocale::English).toString(lines.size() - ZLDAlertPresenter::kMostListedLines)));
    return shown.join(QLatin1Char('\n'));
}

// Puts the list of detail lines between the texts and the buttons: a read-only text of fixed
// height that scrolls, so the box keeps its buttons on the screen however long the list is. A
// line longer than the list is wide wraps: the list scrolls only up and down.
void addDetailList(QMessageBox& box, const QStringList& lines)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttonBox = box.findChild<QDialogButtonBox*>();
    if (!grid || !buttonBox || grid->indexOf(buttonBox) < 0)
        return;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(buttonBox), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(buttonBox);
    auto* list = new QPlainTextEdit(&box);
    list->setObjectName(ZLDAlertPresenter::detailListName());
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setPlainText(listedText(lines));
    list->setMinimumWidth(kTextWidth);
    list->setFixedHeight(kDetailListHeight);
    const int textColumn = grid->columnCount() > 2 ? 2 : grid->columnCount() - 1;
    grid->addWidget(list, row, textColumn, 1, grid->columnCount() - textColumn);
    grid->addWidget(buttonBox, row + 1, 0, 1, grid->columnCount());
}

} // namespace

const QString& ZLDAlertPresenter::detailListName()
{
    static const QString name = QStringLiteral("zl_alert_detail_list");
    return name;
}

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
    ZLDSetAlertTexts(box, alert.messageText, alert.informativeText);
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
    // Last: the box lays itself out anew when its texts or check box are set.
    if (!alert.detailLines.isEmpty())
        addDetailList(box, alert.detailLines);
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
