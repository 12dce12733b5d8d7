#include "app/ui/support/ZLDAlerts.h"

#include <QMessageBox>
#include <QLabel>
#include <QPushButton>

int ZLDRunAlert(QWidget* parent, const ZLDocumentAlert& alert)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    ZLDSetAlertTexts(box, alert.messageText, alert.informativeText);
    std::vector<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.push_back(box.addButton(title, buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box.exec();
    // The box also returns with no button clicked when it is closed or the application quits
    // under it (a signal): that counts as the last button, the one that changes nothing.
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i])
            return int(i);
    }
    return alert.buttons.isEmpty() ? 0 : int(alert.buttons.size()) - 1;
}

void ZLDSetAlertTexts(QMessageBox& box, const QString& messageText, const QString& informativeText)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(messageText);
    box.setInformativeText(informativeText);
    for (const QString& name : {QStringLiteral("qt_msgbox_label"), QStringLiteral("qt_msgbox_informativelabel")}) {
        if (auto* label = box.findChild<QLabel*>(name)) {
            label->setTextFormat(Qt::PlainText);
            label->setOpenExternalLinks(false);
        }
    }
}
