#pragma once
// The toolbar of a document window: thirteen buttons sending target-less commands through the
// window's command router, and the "Setup" / "Animate" mode switch reporting to its action
// delegate. It mirrors the window controller's tool and mode, and its controls are enabled
// only while its window is active.
#include "app/shell/theme/ZLDThemeWatcher.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QToolBar>
#include <functional>

class QToolButton;
class ZLDCommandRouter;
class ZLDSegmentedControlStandIn;
class ZLDToolbar;

class ZLDToolbarDelegate {
public:
    virtual ~ZLDToolbarDelegate() = default;
    virtual void toolbarDidSwitchToSetupMode(ZLDToolbar* toolbar) = 0;
    virtual void toolbarDidSwitchToAnimationMode(ZLDToolbar* toolbar) = 0;
};

struct ZLDToolbarItemSpec {
    QString identifier;
    QString label;
    QString toolTip;
    QString imageName; // the theme's image accessor
    QString action;    // the selector sent to the window
    QString menuFormTitle;
};

class ZLDToolbar : public QToolBar, public ZLDThemeWatcher {
    Q_OBJECT
public:
    // The image shown for a theme image accessor. The standard one answers the current theme's
    // image; none (null) puts the standard one back.
    using ImageProvider = std::function<QIcon(const QString& accessor)>;
    static void setImageProvider(ImageProvider provider);

    static const QString flexibleSpaceIdentifier;
    static const QString spaceIdentifier;

    ZLDToolbar(const QString& identifier, ZLDCommandRouter* router, QWidget* parent = nullptr);
    ~ZLDToolbar() override;

    static const QList<ZLDToolbarItemSpec>& buttonItems();
    static QStringList defaultItemIdentifiers();
    static QStringList allowedItemIdentifiers();

    // The control of an item identifier (the same object each time), or null.
    QWidget* itemForIdentifier(const QString& identifier) const;
    QToolButton* button(const QString& identifier) const { return m_buttons.value(identifier); }
    ZLDSegmentedControlStandIn* modeButton() const { return m_modeButton; }

    // Watches the window's activation.
    void setWindow(QWidget* window);
    void setActionDelegate(ZLDToolbarDelegate* delegate) { m_actionDelegate = delegate; }
    ZLDToolbarDelegate* actionDelegate() const { return m_actionDelegate; }

    bool setupMode() const { return m_setupMode; }
    void setSetupMode(bool setupMode);
    uint64_t currentCursor() const { return m_currentCursor; }
    void setCurrentCursor(uint64_t cursor);

    // Enables or disables the thirteen buttons and the mode switch.
    void windowDidBecomeKey();
    void windowDidResignKey();
    void updateInterfaceWithTheme();
    void receiveThemeChangeNotification(const platform::Notification&) override { updateInterfaceWithTheme(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupItems();
    void modeSwitched(int segment);
    void setControlsEnabled(bool enabled);

    ZLDCommandRouter* m_router;
    QHash<QString, QToolButton*> m_buttons;
    ZLDSegmentedControlStandIn* m_modeButton = nullptr;
    QPointer<QWidget> m_window;
    ZLDToolbarDelegate* m_actionDelegate = nullptr;
    bool m_setupMode = true;
    uint64_t m_currentCursor = 0;
};
