#pragma once
// The class type with which code export emits the selected elements (or the canvas when
// nothing is selected): Default, Button or Custom with a class name. Shown in setup mode unless
// a text element is selected. Choosing Custom the first time shows a note on what such a class
// must derive from; choosing Button shows a reminder that buttons take no children until the
// user turns it off.
#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLPaneModelObserver.h"
#include "app/inspector/ZLPropertyPane.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class ZLPropertyIconButton;
class QLineEdit;
class ZLDocument;
class ZLElement;

class ZLDTypePropertyViewController : public QWidget, public ZLPropertyPane, public ZLPaneModelObserver, public ZLDThemeWatcher {
    Q_OBJECT
public:
    static QString showCustomTypeWarningKey() { return QStringLiteral("ShowCustomTypeWarning"); }
    static QString suppressElementButtonWarningKey() { return QStringLiteral("SuppressElementButtonWarning"); }
    static QString mixedTitle() { return QStringLiteral("---"); }
    // Registers "ShowCustomTypeWarning" = YES; done when the first pane is made.
    static void registerDefaults();

    explicit ZLDTypePropertyViewController(QWidget* parent = nullptr);

    ZLInspectorWindow* wc() const { return m_wc.get(); }
    void setWc(ZLInspectorWindow* wc);

    QComboBox* typeCategoryPopUpButton() const { return m_typeCategoryPopUpButton; }
    QLineEdit* typeNameTextField() const { return m_typeNameTextField; }
    ZLPropertyIconButton* iconButton() const { return m_iconButton; }
    // The accessor name of the theme image the icon shows.
    QString iconName() const { return m_iconName; }

    // Whether the Button item can be chosen: not for the canvas, nor for elements with children.
    bool validateButtonMenuItem() const;
    void updateViewFromModel();
    void updateModelFromView();
    void popUpCategoryChanged(int index);
    void showButtonReminderAlert();
    void refreshInterface() { updateViewFromModel(); }

    bool shouldDisplayPropertyPane() const override;
    QWidget* view() override { return this; }

    void selectionChanged() override { updateViewFromModel(); }
    void elementClassTypeChanged(const ElementPtr&) override { updateViewFromModel(); }
    void receiveThemeChangeNotification(const platform::Notification&) override { refreshInterface(); }

private:
    std::shared_ptr<ZLDocument> document() const;
    std::vector<std::shared_ptr<ZLElement>> selectedElements() const;
    void removeMixedItem();
    void setIcon(const QString& accessor);
    void showNameField(bool shown);

    ZLPropertyIconButton* m_iconButton = nullptr;
    QComboBox* m_typeCategoryPopUpButton = nullptr;
    QLineEdit* m_typeNameTextField = nullptr;
    QString m_iconName;
    ZLDWeakDelegate<ZLInspectorWindow> m_wc;
    ZLPaneModelRegistration m_registration;
};
