#pragma once
// Which image set an element shows. Two instances serve: the image pane sets the image of the
// selected image elements (their base image in setup mode, an image-contents keyframe at the
// playhead in animate mode); the mask pane gives the selected elements masks showing a set (or
// keys the masks' images in animate mode) and removes masks. The button shows the current
// image and opens the image chooser in a popover.
#include "app/inspector/ZLChangeImageDelegate.h"
#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLPaneModelObserver.h"
#include "app/inspector/ZLPropertyIconButtonDataSource.h"
#include "app/inspector/ZLPropertyPane.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class ImageSet;
class QFrame;
class QLabel;
class QToolButton;
class ZLDocument;
class ZLElement;
class ZLImageChooserViewController;
class ZLImageElement;
class ZLProject;
class ZLPropertyIconButton;

class ImagePropertyPane : public QWidget,
                          public ZLPropertyPane,
                          public ZLPaneModelObserver,
                          public ZLChangeImageDelegate,
                          public ZLPropertyIconButtonDataSource,
                          public ZLDThemeWatcher {
    Q_OBJECT
public:
    explicit ImagePropertyPane(QWidget* parent = nullptr);
    ~ImagePropertyPane() override;

    ZLInspectorWindow* wc() const { return m_wc.get(); }
    void setWc(ZLInspectorWindow* wc);
    bool maskMode() const { return m_maskMode; }
    void setMaskMode(bool maskMode);

    ZLPropertyIconButton* iconButton() const { return m_iconButton; }
    QToolButton* changeImageButton() const { return m_changeImageButton; }
    QLabel* labelTextField() const { return m_labelTextField; }
    // The image the button shows, and the chooser and popover of the last opening.
    QImage shownImage() const { return m_shownImage; }
    ZLImageChooserViewController* changeImageVC() const;
    bool chooserPopoverShown() const;

    // The image element whose image the pane is about, for one selected element.
    std::shared_ptr<ZLImageElement> targetImageElement(const std::shared_ptr<ZLElement>& element) const;

    void changeImage();
    void iconButtonPressed();
    void refresh();

    bool shouldDisplayPropertyPane() const override;
    QWidget* view() override { return this; }

    // ZLChangeImageDelegate
    void changeImageViewControllerDidSelectNewImageAtURL(ZLImageChooserViewController* chooser, const QString& path) override;
    void changeImageViewControllerDidSelectProjectImage(ZLImageChooserViewController* chooser,
                                                        const std::shared_ptr<ImageSet>& imageSet) override;
    void changeImageViewControllerDidSelectTemplate(ZLImageChooserViewController* chooser,
                                                    const std::shared_ptr<ImageSet>& imageSet) override;
    void removeImageFromElement() override;
    bool propertyIconButtonIsInstantKeyframe(ZLPropertyIconButton* button) override;

    void elementImageNameChanged(const ElementPtr&) override { refresh(); }
    void elementHasMaskChanged(const ElementPtr&) override { refresh(); }
    void keyframeChanged(const TimelinePtr& timeline) override;
    void selectionChanged() override { refresh(); }
    void playheadMoved() override { refresh(); }
    void animationSelected(const std::shared_ptr<ZLAnimation>&) override;
    void receiveThemeChangeNotification(const platform::Notification&) override { refresh(); }

private:
    std::shared_ptr<ZLDocument> document() const;
    std::shared_ptr<ZLProject> project() const;
    std::vector<std::shared_ptr<ZLElement>> selectedElements() const;
    int32_t playhead() const;
    std::shared_ptr<ImageSet> shownImageSet(const std::shared_ptr<ZLImageElement>& target) const;
    void applyImageSet(const std::shared_ptr<ImageSet>& imageSet);
    void applyImage(const std::shared_ptr<ZLElement>& element, const std::shared_ptr<ImageSet>& imageSet);
    void applyMask(const std::shared_ptr<ZLElement>& element, const std::shared_ptr<ImageSet>& imageSet);
    // The element a mask pick for `element` masks (the element, or the one a mask belongs to);
    // none where the pick changes nothing.
    std::shared_ptr<ZLElement> maskedElement(const std::shared_ptr<ZLElement>& element) const;
    bool maskPickApplies() const;
    void closePopover();

    ZLDWeakDelegate<ZLInspectorWindow> m_wc;
    bool m_maskMode = false;
    QFrame* m_chooserPopover = nullptr;
    QPointer<ZLImageChooserViewController> m_changeImageVC;
    ZLPropertyIconButton* m_iconButton = nullptr;
    QToolButton* m_changeImageButton = nullptr;
    QLabel* m_labelTextField = nullptr;
    QImage m_shownImage;
    ZLPaneModelRegistration m_registration;
};
