#pragma once
// The toolbar of a document window: thirteen buttons sending target-less commands through the
// window's command router, and the "Setup" / "Animate" mode switch reporting to its action
// delegate. It mirrors the window controller's tool and mode. A button is enabled while its
// window is active and its command validates; the mode switch while the window is active.
// The user picks and orders the items in a palette reached from the toolbar's context menu;
// the choice is kept in the user defaults and shared by every document window.
#include "app/ui/controls/ZLDHighlightButton.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QToolBar>
#include <functional>

class QMenu;
class QWidgetAction;
class ZLDCommandRouter;
class ZLDSegmentedControl;
class ZLDToolbar;
class ZLDToolbarButtonItem;
class ZLDToolbarCustomizationDialog;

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
    static const QString modeIdentifier;
    // The user defaults key holding the customised item identifiers.
    static const QString itemIdentifiersDefaultsKey;

    ZLDToolbar(const QString& identifier, ZLDCommandRouter* router, QWidget* parent = nullptr);
    ~ZLDToolbar() override;

    static const QList<ZLDToolbarItemSpec>& buttonItems();
    static QStringList defaultItemIdentifiers();
    static QStringList allowedItemIdentifiers();
    static bool isSpaceIdentifier(const QString& identifier);
    // The name the customisation palette shows for an item.
    static QString paletteLabelForIdentifier(const QString& identifier);
    // Only allowed identifiers, each item but the spaces at most once, in the given order.
    static QStringList sanitizedItemIdentifiers(const QStringList& identifiers);
    // The stored customisation when there is a list under the key, else the default items.
    static QStringList storedItemIdentifiers();

    // The control of an item identifier (the same object each time), or null.
    QWidget* itemForIdentifier(const QString& identifier) const;
    ZLDHighlightButton* button(const QString& identifier) const;
    ZLDSegmentedControl* modeButton() const { return m_modeButton; }

    // The items the toolbar shows, in order.
    QStringList itemIdentifiers() const { return m_itemIdentifiers; }
    // Shows and stores a customisation (sanitised first).
    void setItemIdentifiers(const QStringList& identifiers);
    // Forgets the customisation: the default items again.
    void resetToDefaultItems();

    // The context menu: "Customize Toolbar…" and "Use Default Set".
    QMenu* makeContextMenu(QWidget* parent);
    // Opens the palette as a sheet on the window; accepting it applies the choice.
    ZLDToolbarCustomizationDialog* runCustomizationPalette();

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
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setupItems();
    void makeButtonItem(const ZLDToolbarItemSpec& spec);
    void makeModeItem();
    void applyItemIdentifiers(const QStringList& identifiers);
    void storedItemIdentifiersChanged(const QString& key);
    QWidgetAction* makeSpaceItem(const QString& identifier);
    void modeSwitched(int segment);
    void setControlsEnabled(bool enabled);
    void updateButtonEnabled(const ZLDToolbarItemSpec& spec);

    ZLDCommandRouter* m_router;
    QHash<QString, ZLDToolbarButtonItem*> m_buttonItems;
    QWidgetAction* m_modeItem = nullptr;
    ZLDSegmentedControl* m_modeButton = nullptr;
    QList<QWidgetAction*> m_spaceItems;
    QStringList m_itemIdentifiers;
    QPointer<QWidget> m_window;
    ZLDToolbarDelegate* m_actionDelegate = nullptr;
    bool m_controlsEnabled = true;
    bool m_setupMode = true;
    uint64_t m_currentCursor = 0;
};
