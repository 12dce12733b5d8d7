#pragma once
// The palette that customises the document toolbar: the allowed items on the left, the
// toolbar's items in order on the right. Items are added, removed and moved; "Use Default Set"
// puts the default items back. Spaces may be added any number of times, every other item once.
#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class ZLDToolbarCustomizationDialog : public QDialog {
    Q_OBJECT
public:
    ZLDToolbarCustomizationDialog(const QStringList& itemIdentifiers, QWidget* parent = nullptr);

    // The toolbar's items as the palette shows them now.
    QStringList itemIdentifiers() const;

    // The palette's commands; each acts on the current row of its list.
    void addItem(const QString& identifier);
    void removeItemAt(int row);
    void moveItem(int row, int offset);
    void useDefaultSet();

    QListWidget* allowedList() const { return m_allowed; }
    QListWidget* toolbarList() const { return m_toolbar; }

private:
    void showItems(const QStringList& identifiers);
    void updateButtons();

    QListWidget* m_allowed;
    QListWidget* m_toolbar;
    QPushButton* m_addButton;
    QPushButton* m_removeButton;
    QPushButton* m_upButton;
    QPushButton* m_downButton;
    QPushButton* m_okButton = nullptr;
};
