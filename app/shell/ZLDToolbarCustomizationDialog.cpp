/*
 * Edits a working copy of the toolbar's item list, without touching the toolbar or the user
 * defaults: whoever opened the palette reads itemIdentifiers() for the result. The rows of the
 * right-hand list are the only record of the choice, each carrying its identifier as data, and the
 * list is read back from them whenever it is needed. The commands that change it end in
 * updateButtons(), which works out afresh from both lists which buttons apply.
 */
#include "app/shell/ZLDToolbarCustomizationDialog.h"

#include "app/shell/ZLDToolbar.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Rows are recognised by the identifier under this role, never by their label text.
constexpr int kIdentifierRole = Qt::UserRole;

// The new row belongs to no list yet; the list it is inserted into takes ownership.
QListWidgetItem* makeRow(const QString& identifier)
{
    auto* row = new QListWidgetItem(ZLDToolbar::paletteLabelForIdentifier(identifier));
    row->setData(kIdentifierRole, identifier);
    return row;
}

// A list without a current item gives a null row; the empty string then means "no candidate" in
// updateButtons().
QString identifierOf(const QListWidgetItem* row)
{
    return row ? row->data(kIdentifierRole).toString() : QString();
}

} // namespace

ZLDToolbarCustomizationDialog::ZLDToolbarCustomizationDialog(const QStringList& itemIdentifiers, QWidget* parent)
    : QDialog(parent)
    , m_allowed(new QListWidget(this))
    , m_toolbar(new QListWidget(this))
    , m_addButton(new QPushButton(tr("Add"), this))
    , m_removeButton(new QPushButton(tr("Remove"), this))
    , m_upButton(new QPushButton(tr("Move Up"), this))
    , m_downButton(new QPushButton(tr("Move Down"), this))
{
    setWindowTitle(tr("Customize Toolbar"));
    m_allowed->setObjectName(QStringLiteral("allowedItems"));
    m_toolbar->setObjectName(QStringLiteral("toolbarItems"));
    m_addButton->setObjectName(QStringLiteral("addItemButton"));
    for (const QString& identifier : ZLDToolbar::allowedItemIdentifiers())
        m_allowed->addItem(makeRow(identifier));
    // This already runs updateButtons(), while m_okButton is still null, hence the null check
    // there.
    showItems(ZLDToolbar::sanitizedItemIdentifiers(itemIdentifiers));

    auto* defaults = new QPushButton(tr("Use Default Set"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    auto* commands = new QVBoxLayout;
    for (QPushButton* button : {m_addButton, m_removeButton, m_upButton, m_downButton})
        commands->addWidget(button);
    commands->addStretch(1);
    commands->addWidget(defaults);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Available Items"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Toolbar Items"), this), 0, 2);
    grid->addWidget(m_allowed, 1, 0);
    grid->addLayout(commands, 1, 1);
    grid->addWidget(m_toolbar, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(m_addButton, &QPushButton::clicked, this, [this] { addItem(identifierOf(m_allowed->currentItem())); });
    // A double click does not pass through the Add button, so its disabled state gives no
    // protection here; addItem() does its own checks.
    connect(m_allowed, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) { addItem(identifierOf(row)); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { removeItemAt(m_toolbar->currentRow()); });
    connect(m_upButton, &QPushButton::clicked, this, [this] { moveItem(m_toolbar->currentRow(), -1); });
    connect(m_downButton, &QPushButton::clicked, this, [this] { moveItem(m_toolbar->currentRow(), 1); });
    connect(defaults, &QPushButton::clicked, this, &ZLDToolbarCustomizationDialog::useDefaultSet);
    connect(m_allowed, &QListWidget::currentRowChanged, this, &ZLDToolbarCustomizationDialog::updateButtons);
    connect(m_toolbar, &QListWidget::currentRowChanged, this, &ZLDToolbarCustomizationDialog::updateButtons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Sets the OK button's state for the first time, as it did not exist when showItems() ran.
    updateButtons();
}

// Collects the identifiers from top to bottom, so a space that was added twice appears twice.
QStringList ZLDToolbarCustomizationDialog::itemIdentifiers() const
{
    QStringList identifiers;
    for (int row = 0; row < m_toolbar->count(); ++row)
        identifiers.append(identifierOf(m_toolbar->item(row)));
    return identifiers;
}

void ZLDToolbarCustomizationDialog::addItem(const QString& identifier)
{
    if (!ZLDToolbar::allowedItemIdentifiers().contains(identifier))
        return;
    if (!ZLDToolbar::isSpaceIdentifier(identifier) && itemIdentifiers().contains(identifier))
        return;
    // After the selected item, else at the end.
    const int row = m_toolbar->currentRow() >= 0 ? m_toolbar->currentRow() + 1 : m_toolbar->count();
    // With five rows and row 1 current, the new row goes in at 2; with none current it goes in at
    // 5, the end. It then becomes the current row, so items added one after another line up in the
    // order they were added.
    m_toolbar->insertItem(row, makeRow(identifier));
    m_toolbar->setCurrentRow(row);
    updateButtons();
}

void ZLDToolbarCustomizationDialog::removeItemAt(int row)
{
    // takeItem() hands ownership back, so the row has to be deleted here. For a row out of range,
    // such as -1 when nothing is selected, it returns null and the delete does nothing.
    delete m_toolbar->takeItem(row);
    updateButtons();
}

void ZLDToolbarCustomizationDialog::moveItem(int row, int offset)
{
    const int target = row + offset;
    if (row < 0 || row >= m_toolbar->count() || target < 0 || target >= m_toolbar->count())
        return;
    // The row is taken out before the insertion, so the target counts in the shortened list and is
    // the row's final position. Moving B down in A B C D: row 1, target 2, A C D after the
    // removal, then A C B D.
    m_toolbar->insertItem(target, m_toolbar->takeItem(row));
    // The selection follows the moved item, so repeated clicks keep moving the same one.
    m_toolbar->setCurrentRow(target);
    updateButtons();
}

void ZLDToolbarCustomizationDialog::useDefaultSet()
{
    showItems(ZLDToolbar::defaultItemIdentifiers());
}

// Replaces the whole list, deleting the old rows. The identifiers are shown as given, without the
// checks of addItem(), so they must already be allowed and free of repeats other than spaces.
void ZLDToolbarCustomizationDialog::showItems(const QStringList& identifiers)
{
    m_toolbar->clear();
    for (const QString& identifier : identifiers)
        m_toolbar->addItem(makeRow(identifier));
    updateButtons();
}

void ZLDToolbarCustomizationDialog::updateButtons()
{
    const QString candidate = identifierOf(m_allowed->currentItem());
    const QStringList current = itemIdentifiers();
    // Mirrors the conditions of addItem(); a change to one rule needs the same change in the
    // other.
    m_addButton->setEnabled(!candidate.isEmpty()
                            && (ZLDToolbar::isSpaceIdentifier(candidate) || !current.contains(candidate)));
    const int row = m_toolbar->currentRow();
    m_removeButton->setEnabled(row >= 0);
    m_upButton->setEnabled(row > 0);
    // With nothing selected the row is -1 and row + 1 is 0, which would pass the count test alone
    // in a filled list.
    m_downButton->setEnabled(row >= 0 && row + 1 < m_toolbar->count());
    // A toolbar keeps at least one item.
    if (m_okButton)
        m_okButton->setEnabled(m_toolbar->count() > 0);
}
