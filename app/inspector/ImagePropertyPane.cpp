/*
 * Picks travel one path: the chooser calls back through its delegate methods, applyImageSet walks
 * the selected elements, and applyImage or applyMask writes to the model according to m_maskMode
 * and the project's mode. Display goes the other way: model and theme notifications lead mostly to
 * refresh, which redraws the controls from the current selection. Document, project, selection and
 * playhead are looked up through the window at each use and not kept here, so the lookups yield
 * null, an empty list or 0 once the window is gone. setWc must run before the pane has anything to
 * show.
 */
#include "app/inspector/ImagePropertyPane.h"

#include "app/inspector/ZLImageChooserViewController.h"
#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/inspector/ZLUndoableImageSets.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/assets/ImageSet.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/UndoManager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

ImagePropertyPane::ImagePropertyPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ImagePropertyPane"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    m_iconButton = new ZLPropertyIconButton(this);
    m_iconButton->setFixedSize(32, 32);
    layout->addWidget(m_iconButton);
    m_labelTextField = new QLabel(this);
    layout->addWidget(m_labelTextField);
    layout->addStretch(1);
    m_changeImageButton = new QToolButton(this);
    m_changeImageButton->setObjectName(QStringLiteral("changeImageButton"));
    m_changeImageButton->setFixedSize(64, 64);
    m_changeImageButton->setIconSize(QSize(60, 60));
    m_changeImageButton->setAutoRaise(true);
    // Transparent parts of the image show over a checkerboard.
    QPalette checkerboard = m_changeImageButton->palette();
    // The brush is drawn only because autofill is switched on below; an auto-raised button would
    // otherwise leave its background unpainted.
    checkerboard.setBrush(m_changeImageButton->backgroundRole(), QBrush(ZLDImage::imageNamed(QStringLiteral("checkerboard"))));
    m_changeImageButton->setPalette(checkerboard);
    m_changeImageButton->setAutoFillBackground(true);
    layout->addWidget(m_changeImageButton);
    // Being a Qt::Popup, the frame closes by itself on a click outside it, so closePopover is not
    // the only way it disappears.
    m_chooserPopover = new QFrame(this, Qt::Popup);
    m_chooserPopover->setFrameShape(QFrame::StyledPanel);
    auto* popoverLayout = new QVBoxLayout(m_chooserPopover);
    popoverLayout->setContentsMargins(0, 0, 0, 0);
    m_chooserPopover->resize(330, 420);
    connect(m_changeImageButton, &QToolButton::clicked, this, &ImagePropertyPane::changeImage);
    connect(m_iconButton, &QAbstractButton::clicked, this, &ImagePropertyPane::iconButtonPressed);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
}

ImagePropertyPane::~ImagePropertyPane() = default;

// Root of the other lookups. The window is held weakly, so callers must be ready for null at any
// call.
std::shared_ptr<ZLDocument> ImagePropertyPane::document() const { return m_wc ? m_wc->document() : nullptr; }

std::shared_ptr<ZLProject> ImagePropertyPane::project() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    return doc ? doc->project() : nullptr;
}

std::vector<std::shared_ptr<ZLElement>> ImagePropertyPane::selectedElements() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    return doc && doc->selectionManager() ? doc->selectionManager()->selectedElements() : std::vector<std::shared_ptr<ZLElement>>();
}

// Without a document or time manager the time falls back to 0, the start.
int32_t ImagePropertyPane::playhead() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    return doc && doc->timeManager() ? doc->timeManager()->playheadPositionInMS() : 0;
}

void ImagePropertyPane::setWc(ZLInspectorWindow* wc)
{
    // Set first, since document() below reads the window through it.
    m_wc = wc;
    m_registration.attach(this, this, document(),
                          ZLPaneModelRegistration::Animations | ZLPaneModelRegistration::Project | ZLPaneModelRegistration::Selection
                              | ZLPaneModelRegistration::Playhead);
    m_iconButton->setDataSource(this);
    refresh();
}

void ImagePropertyPane::setMaskMode(bool maskMode)
{
    m_maskMode = maskMode;
    m_changeImageButton->setObjectName(maskMode ? QStringLiteral("changeMaskButton") : QStringLiteral("changeImageButton"));
    refresh();
}

// Decides for the selection as a whole: one unsuitable element hides the pane. An image and a text
// selected together hide the image pane. For masks, setup mode accepts any element, because a mask
// can still be given to it; in animate mode each must be a mask or already have one.
bool ImagePropertyPane::shouldDisplayPropertyPane() const
{
    const std::shared_ptr<ZLProject> project = this->project();
    const std::vector<std::shared_ptr<ZLElement>> elements = selectedElements();
    // The empty case needs its own test, as the loop below would let an empty selection through as
    // suitable.
    if (!project || elements.empty())
        return false;
    for (const std::shared_ptr<ZLElement>& element : elements) {
        if (!m_maskMode && (!element->isImage() || element->isMask()))
            return false;
        if (m_maskMode && !(element->isMask() || project->isSetupMode() || element->mask()))
            return false;
    }
    return true;
}

// Null means there is no image to show: no element, a non-image element in image mode, or an
// element without a mask in mask mode.
std::shared_ptr<ZLImageElement> ImagePropertyPane::targetImageElement(const std::shared_ptr<ZLElement>& element) const
{
    if (!element)
        return nullptr;
    if (!m_maskMode)
        return std::dynamic_pointer_cast<ZLImageElement>(element);
    // The unchecked cast relies on each element that answers isMask() being a ZLImageElement.
    if (element->isMask())
        return std::static_pointer_cast<ZLImageElement>(element);
    return element->mask();
}

std::shared_ptr<ImageSet> ImagePropertyPane::shownImageSet(const std::shared_ptr<ZLImageElement>& target) const
{
    const std::shared_ptr<ZLProject> project = this->project();
    if (!target || !project)
        return nullptr;
    return project->isSetupMode() ? target->imageSet() : target->imageSetAtTimeInMS(playhead());
}

// Does nothing while the pane has no reason to be displayed, so the controls then keep their last
// contents. It is called from many notifications and only reads the model, so repeated calls do no
// harm.
void ImagePropertyPane::refresh()
{
    const std::shared_ptr<ZLProject> project = this->project();
    if (!project || !shouldDisplayPropertyPane())
        return;
    const bool setupMode = project->isSetupMode();
    // Keyframes belong to animate mode, so setup mode disables the button and clears its tooltip
    // below.
    m_iconButton->setEnabled(!setupMode);
    m_iconButton->setHighlightColor(ZaltroStyle::contentsColor().toQColor());
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme()) {
        m_iconButton->setBackgroundColor(theme->propertyIconButtonBackgroundColor());
        m_iconButton->setIcon(m_maskMode ? theme->propMaskIMG() : theme->propContentsIMG());
    }
    m_iconButton->setToolTip(setupMode ? QString() : QStringLiteral("Create Keyframe"));
    m_labelTextField->setText(m_maskMode ? QStringLiteral("Mask") : QStringLiteral("Image Source"));
    m_changeImageButton->setEnabled(true);
    // The placeholder stands unless exactly one element is selected and its target has an image
    // set. Two selected elements show it even if both use the same image.
    m_shownImage = ZLDImage::imageNamed(QStringLiteral("mask_button_off"));
    const std::vector<std::shared_ptr<ZLElement>> elements = selectedElements();
    if (elements.size() == 1)
        if (const std::shared_ptr<ImageSet> set = shownImageSet(targetImageElement(elements.front())))
            m_shownImage = set->cgImage();
    m_changeImageButton->setIcon(QIcon(QPixmap::fromImage(m_shownImage)));
}

// Other timelines, such as those of other properties, cannot alter the image shown, so their
// changes are ignored.
void ImagePropertyPane::keyframeChanged(const TimelinePtr& timeline)
{
    if (timeline && timeline->propertyType() == ZLKeyedPropertyType::ImageContents)
        refresh();
}

// Updates just the keyframe button, and does so even when refresh would return early because the
// pane is not displayed.
void ImagePropertyPane::animationSelected(const std::shared_ptr<ZLAnimation>&)
{
    const std::shared_ptr<ZLProject> project = this->project();
    m_iconButton->setEnabled(project && !project->isSetupMode());
}

bool ImagePropertyPane::propertyIconButtonIsInstantKeyframe(ZLPropertyIconButton*)
{
    const std::shared_ptr<ZLProject> project = this->project();
    return project && project->preferences()
        && project->preferences()->defaultEasingMode() == ZLPropertyKeyframeEasingMode::Instant;
}

void ImagePropertyPane::iconButtonPressed()
{
    for (const std::shared_ptr<ZLElement>& element : selectedElements()) {
        if (!std::dynamic_pointer_cast<ZLImageElement>(element))
            continue;
        const std::shared_ptr<ZLElementTimelines> timelines = element->timelines();
        // Elements without a contents timeline are skipped; none is created here.
        if (timelines && timelines->contents())
            timelines->contents()->setExistingValueAtTimeInMS(playhead());
    }
}

ZLImageChooserViewController* ImagePropertyPane::changeImageVC() const { return m_changeImageVC; }

bool ImagePropertyPane::chooserPopoverShown() const { return m_chooserPopover->isVisible(); }

// Builds a new chooser at each opening, so that it starts with the current mode and selection.
// With several elements selected the first one's image is preselected, though the button itself
// shows the placeholder.
void ImagePropertyPane::changeImage()
{
    const std::vector<std::shared_ptr<ZLElement>> elements = selectedElements();
    const std::shared_ptr<ImageSet> preselection = elements.empty() ? nullptr : shownImageSet(targetImageElement(elements.front()));
    // Deletion waits for the event loop, so a chooser that is still running a handler is not
    // destroyed under it.
    if (m_changeImageVC)
        m_changeImageVC->deleteLater();
    m_changeImageVC = new ZLImageChooserViewController(m_wc, m_maskMode ? ZLImageChooserModeMasks : ZLImageChooserModeImages,
                                                       preselection, m_chooserPopover);
    m_changeImageVC->setDelegate(this);
    m_changeImageVC->reloadData();
    m_chooserPopover->layout()->addWidget(m_changeImageVC);
    // Global coordinates are needed because a popup is a top-level window; the point is the
    // button's lower left corner.
    m_chooserPopover->move(m_changeImageButton->mapToGlobal(QPoint(0, m_changeImageButton->height())));
    m_chooserPopover->show();
}

void ImagePropertyPane::closePopover() { m_chooserPopover->hide(); }

void ImagePropertyPane::applyImageSet(const std::shared_ptr<ImageSet>& imageSet)
{
    if (!imageSet)
        return;
    // selectedElements() returns its own vector, which the loop keeps alive, so applyMask may
    // change the selection while the loop runs.
    for (const std::shared_ptr<ZLElement>& element : selectedElements()) {
        if (m_maskMode)
            applyMask(element, imageSet);
        else
            applyImage(element, imageSet);
    }
}

// Elements that are not images are passed over. The element receives the set's identifier, not the
// set, in both modes.
void ImagePropertyPane::applyImage(const std::shared_ptr<ZLElement>& element, const std::shared_ptr<ImageSet>& imageSet)
{
    const auto image = std::dynamic_pointer_cast<ZLImageElement>(element);
    const std::shared_ptr<ZLProject> project = this->project();
    if (!image || !project)
        return;
    if (project->isSetupMode())
        image->setImageIdentifier(imageSet->identifier());
    else
        ZLElementKeyframes::setImageContentsAtTimeInMS(*image, imageSet->identifier(), playhead());
}

std::shared_ptr<ZLElement> ImagePropertyPane::maskedElement(const std::shared_ptr<ZLElement>& element) const
{
    const std::shared_ptr<ZLProject> project = this->project();
    // A selected mask stands for its parent; a mask without a parent yields null, as does a null
    // element.
    const std::shared_ptr<ZLElement> masked = element && element->isMask() ? element->parentElement() : element;
    // In animate mode a pick keys the image of a mask there is; it makes none.
    return masked && project && (project->isSetupMode() || masked->mask()) ? masked : nullptr;
}

// One element that can take the mask is enough, even if the others cannot.
bool ImagePropertyPane::maskPickApplies() const
{
    const std::vector<std::shared_ptr<ZLElement>> elements = selectedElements();
    return std::any_of(elements.begin(), elements.end(), [this](const std::shared_ptr<ZLElement>& element) {
        return maskedElement(element) != nullptr;
    });
}

void ImagePropertyPane::applyMask(const std::shared_ptr<ZLElement>& element, const std::shared_ptr<ImageSet>& imageSet)
{
    const std::shared_ptr<ZLProject> project = this->project();
    const std::shared_ptr<ZLDocument> doc = document();
    if (!project || !doc)
        return;
    const std::shared_ptr<ZLElement> masked = maskedElement(element);
    if (!masked)
        return;
    // Setup mode hands over the set itself and may give the element its first mask; animate mode
    // only keys the mask already there.
    if (project->isSetupMode())
        masked->setMaskImage(imageSet);
    else if (masked->mask())
        ZLElementKeyframes::setImageContentsAtTimeInMS(*masked->mask(), imageSet->identifier(), playhead());
    if (doc->selectionManager()) {
        doc->selectionManager()->deselectAllElements();
        // Asked again after the write, since setup mode may just have made the mask that is to be
        // selected.
        if (masked->mask())
            doc->selectionManager()->selectElement(masked->mask());
    }
}

void ImagePropertyPane::changeImageViewControllerDidSelectProjectImage(ZLImageChooserViewController*,
                                                                       const std::shared_ptr<ImageSet>& imageSet)
{
    applyImageSet(imageSet);
    refresh();
    closePopover();
}

// The template is not yet among the project's sets, so it is added before it is applied. Grouping
// both makes one undo step; without an undo manager they still happen, ungrouped. The popover
// closes even if nothing was applied.
void ImagePropertyPane::changeImageViewControllerDidSelectTemplate(ZLImageChooserViewController*, const std::shared_ptr<ImageSet>& imageSet)
{
    const std::shared_ptr<ZLProject> project = this->project();
    // A template that would mask nothing stays out of the project.
    if (m_maskMode && imageSet && project && project->imageSetManager() && maskPickApplies()) {
        const std::shared_ptr<platform::UndoManager> undo = project->undoManager();
        if (undo)
            undo->beginUndoGrouping();
        ZLUndoableImageSets::add(project->imageSetManager(), undo, {imageSet});
        applyImageSet(imageSet);
        if (undo) {
            // Named while the group is still open, so the name goes to the whole step.
            undo->setActionName(QStringLiteral("Choose Mask"));
            undo->endUndoGrouping();
        }
    }
    refresh();
    closePopover();
}

void ImagePropertyPane::changeImageViewControllerDidSelectNewImageAtURL(ZLImageChooserViewController*, const QString& path)
{
    if (!m_wc || path.isEmpty())
        return;
    const std::vector<std::shared_ptr<ImageSet>> added = m_wc->addImagesAsMask({path}, m_maskMode);
    // When the window adds nothing, the elements stay unchanged and the popover stays open for
    // another choice.
    if (added.empty())
        return;
    // One path went in, so the first set is the one wanted.
    applyImageSet(added.front());
    closePopover();
}

// Works in mask mode only; an image element always keeps its image here.
void ImagePropertyPane::removeImageFromElement()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!m_maskMode || !doc)
        return;
    for (const std::shared_ptr<ZLElement>& element : selectedElements()) {
        // A mask is removed through the element it belongs to, so selecting either one has the
        // same effect.
        const std::shared_ptr<ZLElement> masked = element->isMask() ? element->parentElement() : element;
        if (masked)
            masked->removeMask();
    }
    // A removed mask must not remain selected, so the selection is emptied after the loop.
    if (doc->selectionManager())
        doc->selectionManager()->deselectAllElements();
    refresh();
    closePopover();
}
