#include "app/ui/support/ZLDAlerts.h"

#include <QMessageBox>
#include <QPushButton>

int ZLDRunAlert(QWidget* parent, const ZLDocumentAlert& alert)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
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
