#pragma once
// The canvas background colour: a colour well (opacity included) and a trash button that
// removes the colour. Shown in setup mode while nothing is selected and the canvas has no
// background video. Writes go through the canvas element's setter, which registers the undo.
#include "app/inspector/ZLPaneModelObserver.h"
#include "app/inspector/ZLPropertyPane.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QWidget>
#include <memory>

class ZLPropertyIconButton;
class QToolButton;
class ZLColorWell;
class ZLDocument;

class BackgroundColorPropertyPane : public QWidget, public ZLPropertyPane, public ZLPaneModelObserver, public ZLDThemeWatcher {
    Q_OBJECT
public:
    explicit BackgroundColorPropertyPane(QWidget* parent = nullptr);

    std::shared_ptr<ZLDocument> document() const { return m_document.lock(); }
    void setDocument(const std::shared_ptr<ZLDocument>& document);

    QToolButton* trashButton() const { return m_trashButton; }
    ZLColorWell* backgroundColorWell() const { return m_backgroundColorWell; }

    void actionColorChanged(const QColor& color);
    void actionRemoveColor();

    bool shouldDisplayPropertyPane() const override;
    QWidget* view() override { return this; }

    void elementBackgroundColorChanged(const ElementPtr& element) override;
    void receiveThemeChangeNotification(const platform::Notification&) override { updateInterfaceWithTheme(); }

private:
    void refreshInterface();
    void updateInterfaceWithTheme();
    void writeBackgroundColor(const QColor* color);

    ZLPropertyIconButton* m_iconButton = nullptr;
    QToolButton* m_trashButton = nullptr;
    ZLColorWell* m_backgroundColorWell = nullptr;
    std::weak_ptr<ZLDocument> m_document;
    ZLPaneModelRegistration m_registration;
};
