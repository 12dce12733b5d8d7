#pragma once
// The canvas background video: one button asks for a movie file and hands it to the project's
// asset manager, which copies it on its own queue; when the copy is ready the canvas element
// takes the video, as one undo step. The window shows "Processing Video" meanwhile. A trash
// button removes the video. Shown in setup mode while nothing is selected.
#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLPropertyPane.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class AddAssetResult;
class ZLPropertyIconButton;
class QPushButton;
class QToolButton;
class ZLCanvasElement;
class ZLDocument;

class CanvasVideoPropertyPane : public QWidget, public ZLPropertyPane, public ZLDThemeWatcher {
    Q_OBJECT
public:
    // Told to the user when a chosen file cannot be used as the canvas video.
    static QString videoFailureMessage() { return QStringLiteral("The video could not be opened."); }

    explicit CanvasVideoPropertyPane(QWidget* parent = nullptr);

    std::shared_ptr<ZLDocument> document() const { return m_document.lock(); }
    void setDocument(const std::shared_ptr<ZLDocument>& document);
    ZLInspectorWindow* wc() const { return m_wc.get(); }
    void setWc(ZLInspectorWindow* wc) { m_wc = wc; }

    QPushButton* chooseButton() const { return m_chooseButton; }
    QToolButton* trashButton() const { return m_trashButton; }

    void actionChooseVideo();
    void actionRemoveVideo();

    bool shouldDisplayPropertyPane() const override;
    QWidget* view() override { return this; }
    void receiveThemeChangeNotification(const platform::Notification&) override { updateInterfaceWithTheme(); }

private:
    void addVideoFile(const QString& path);
    // Runs on the GUI thread when the copy is done; a result for a document that has closed
    // (or whose canvas is no longer the one the video was chosen for) is dropped.
    // A file with no picture is refused with an alert over `window`, its copy not kept.
    static void videoCopyFinished(ZLDWeakDelegate<ZLInspectorWindow> wc, QPointer<QWidget> window, std::weak_ptr<ZLDocument> document,
                                  std::weak_ptr<ZLCanvasElement> canvas, const QString& chosenPath, const AddAssetResult& result);
    void updateInterfaceWithTheme();

    ZLPropertyIconButton* m_iconButton = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QToolButton* m_trashButton = nullptr;
    ZLDWeakDelegate<ZLInspectorWindow> m_wc;
    std::weak_ptr<ZLDocument> m_document;
};
