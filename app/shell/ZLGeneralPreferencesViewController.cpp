/*
 * Keeps two controls in step with the stored preferences. A user's change goes straight from the
 * control to ZLAppPreferences, and a theme goes on to the theme manager as well. The stored values
 * come back when the tab is shown. Refills run with the control's signals blocked.
 */
#include "app/shell/ZLGeneralPreferencesViewController.h"

#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/model/ZLAppPreferences.h"

#include <QApplication>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QStyle>

ZLGeneralPreferencesViewController::ZLGeneralPreferencesViewController(QWidget* parent)
    : QWidget(parent)
    , m_showGuidelinesButton(new QCheckBox(tr("Show guidelines"), this))
    , m_themeButton(new QComboBox(this))
{
    setObjectName(QStringLiteral("ZLGeneralPreferencesViewController"));
    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Canvas:"), m_showGuidelinesButton);
    layout->addRow(tr("Theme:"), m_themeButton);
    connect(m_showGuidelinesButton, &QCheckBox::toggled, this,
            [](bool checked) { ZLAppPreferences::setShowsGuidelines(checked); });
    // activated is emitted for a choice the user makes, not for an index set in code, so refilling
    // the list never stores a theme.
    connect(m_themeButton, &QComboBox::activated, this, [this] { themeChanged(); });
    refreshGuidelines();
}

QIcon ZLGeneralPreferencesViewController::toolbarItemImage() const
{
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
}

void ZLGeneralPreferencesViewController::refreshGuidelines()
{
    // Without this, setChecked would emit toggled and write back the value just read.
    const QSignalBlocker quiet(m_showGuidelinesButton);
    m_showGuidelinesButton->setChecked(ZLAppPreferences::showsGuidelines());
}

void ZLGeneralPreferencesViewController::viewDidAppear()
{
    refreshGuidelines();
    const QSignalBlocker quiet(m_themeButton);
    // Every showing adds the whole list again, so the old entries must go first.
    m_themeButton->clear();
    m_themeButton->addItems(ZLDThemeManager::availableThemeNames());
    const QString shown = ZLDThemeManager::shownThemeName(ZLAppPreferences::selectedThemeName());
    // findText answers -1 for a name that is not in the list, which leaves the pop-up with nothing
    // selected.
    m_themeButton->setCurrentIndex(m_themeButton->findText(shown));
}

void ZLGeneralPreferencesViewController::themeChanged()
{
    const QString name = m_themeButton->currentText();
    // With nothing selected the text is empty, and storing it would overwrite the chosen theme's
    // name.
    if (name.isEmpty())
        return;
    ZLAppPreferences::setSelectedThemeName(name);
    ZLDThemeManager::sharedManager().selectThemeWithName(name);
}

void ZLGeneralPreferencesViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    viewDidAppear();
}

bool ZLGeneralPreferencesViewController::event(QEvent* event)
{
    // The setting may have changed elsewhere (the guidelines menu item) while the window was open.
    if (event->type() == QEvent::WindowActivate)
        refreshGuidelines();
    return QWidget::event(event);
}
