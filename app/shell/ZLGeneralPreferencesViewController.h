#pragma once
// The "General" tab of the preferences: whether the canvas guidelines are shown and which theme the
// interface uses. Both live in the application's settings: the check box writes "showsguidelines"
// at once and shows the stored value whenever the tab comes on screen or its window is activated;
// the theme pop-up is refilled from the theme manager each time the tab comes on screen.
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QWidget>

class ZLGeneralPreferencesViewController : public QWidget {
    Q_OBJECT
public:
    explicit ZLGeneralPreferencesViewController(QWidget* parent = nullptr);

    QCheckBox* showGuidelinesButton() const { return m_showGuidelinesButton; }
    QComboBox* themeButton() const { return m_themeButton; }
    QString identifier() const { return QStringLiteral("GeneralPreferences"); }
    QString toolbarItemLabel() const { return QStringLiteral("General"); }
    QIcon toolbarItemImage() const;

    // Rebuilds the theme pop-up and shows the stored settings.
    void viewDidAppear();
    // The pop-up's action: stores the chosen name, then selects that theme.
    void themeChanged();
    // Shows the stored guidelines setting in the check box.
    void refreshGuidelines();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    QCheckBox* m_showGuidelinesButton;
    QComboBox* m_themeButton;
};
