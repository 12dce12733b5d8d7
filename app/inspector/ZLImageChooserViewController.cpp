/*
 * Builds two grids of image tiles from the project and passes the user's choice to the delegate. A
 * reload fills two entry lists according to the mode, makes one tile per entry in the same order
 * and sizes the view to the counts. A click is traced back from the tile's cell to an index in its
 * list, so lists and tables must change together. The entry is looked up at once but reported
 * later, when the chooser or its delegate may be gone. Deleting unused images is done here,
 * through the project's undo manager.
 */
#include "app/inspector/ZLImageChooserViewController.h"

#include "app/inspector/ZLImagePickerCellView.h"
#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLUndoableImageSets.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UndoManager.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Row counts, cell positions and heights all derive from this number. The 300-wide containers in
// layOut hold three tiles of 100, so changing it means changing those widths too.
constexpr int kColumns = 3;

QTableWidget* makeTileTable(QWidget* container)
{
    auto* table = new QTableWidget(0, kColumns, container);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultSectionSize(ZLImagePickerCellView::tileSide);
    table->verticalHeader()->setDefaultSectionSize(ZLImagePickerCellView::tileSide);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    // Neither table scrolls by itself: the outer scroll area moves both lists as one. layOut
    // therefore has to give each table the height of all its rows, or the last ones would be out
    // of reach.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return table;
}

} // namespace

ZLImageChooserViewController::ZLImageChooserViewController(ZLInspectorWindow* wc, uint64_t mode,
                                                           const std::shared_ptr<ImageSet>& selectedImage, QWidget* parent)
    : QWidget(parent)
    , m_wc(wc)
    , m_mode(mode)
    , m_selectedImageSet(selectedImage)
{
    setObjectName(QStringLiteral("ZLImageChooserViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_containerScrollView = new QScrollArea(this);
    m_containerScrollView->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_containerScrollView);
    m_contentView = new QWidget;
    m_browseButton = new QPushButton(QStringLiteral("Import Image…"), m_contentView);
    m_topLabel = new QLabel(m_contentView);
    m_topContainer = new QWidget(m_contentView);
    m_bottomLabel = new QLabel(m_contentView);
    m_bottomRemoveButton = new QPushButton(QStringLiteral("Remove All"), m_contentView);
    m_bottomContainer = new QWidget(m_contentView);
    m_topTableView = makeTileTable(m_topContainer);
    m_bottomTableView = makeTileTable(m_bottomContainer);
    // The scroll area takes ownership of the content view here, which was made without a parent,
    // and with it of the buttons, labels and tables inside.
    m_containerScrollView->setWidget(m_contentView);
    setFixedWidth(310 + 20);
    connect(m_browseButton, &QPushButton::clicked, this, &ZLImageChooserViewController::browseForNewImage);
    connect(m_bottomRemoveButton, &QPushButton::clicked, this, &ZLImageChooserViewController::removeUnusedImages);
    // Comes last because it writes to the labels, the tables and the geometry of widgets created
    // above.
    reloadData();
}

std::shared_ptr<ZLProject> ZLImageChooserViewController::project() const
{
    return m_wc && m_wc->document() ? m_wc->document()->project() : nullptr;
}

float ZLImageChooserViewController::heightForCount(std::size_t count)
{
    // Full rows come from the whole division, and a remainder adds one more row: 7 entries give
    // 200 + 100 = 300, 6 give 200 and none give 0.
    float height = float(ZLImagePickerCellView::tileSide) * float(count / kColumns);
    if (count % kColumns != 0)
        height += float(ZLImagePickerCellView::tileSide);
    return height;
}

ZLImageChooserViewController::ImageSets ZLImageChooserViewController::usedImageSets(const ZLProject& project)
{
    ImageSets used;
    const std::shared_ptr<ImageSetManager> library = project.imageSetManager();
    if (!library)
        return used;
    // Keeps each set once, in the order first met, and drops identifiers the library does not
    // know.
    auto addIdentifier = [&](const QString& identifier) {
        const std::shared_ptr<ImageSet> set = library->imageSetByIdentifier(identifier);
        if (set && std::find(used.begin(), used.end(), set) == used.end())
            used.push_back(set);
    };
    if (project.canvas())
        for (const std::shared_ptr<ZLElement>& element : project.canvas()->elementAndAllDescendants())
            if (element->isImage())
                addIdentifier(std::static_pointer_cast<ZLImageElement>(element)->imageIdentifier());
    // Goes through all animations, not just the selected one. An image that appears only in a
    // keyframe would otherwise be listed as unused and be offered for deletion.
    if (project.animationsManager())
        for (const std::shared_ptr<ZLAnimation>& animation : project.animationsManager()->allAnimations())
            for (const std::shared_ptr<ZLElementTimelines>& bundle : animation->allElementTimelines())
                if (bundle && bundle->contents())
                    for (const std::shared_ptr<ZLPropertyKeyframe>& keyframe : bundle->contents()->keyframesSortedByTime())
                        addIdentifier(keyframe->stringPropertyValue());
    return used;
}

// Rebuilds both lists from the project's current state, then the tiles, then the layout, whose
// heights depend on the list sizes. Without a project, images mode shows two empty lists and masks
// mode only the entry that removes the mask.
void ZLImageChooserViewController::reloadData()
{
    const std::shared_ptr<ZLProject> project = this->project();
    const std::shared_ptr<ImageSetManager> library = project ? project->imageSetManager() : nullptr;
    if (m_mode == ZLImageChooserModeImages) {
        m_topLabel->setText(QStringLiteral("Used"));
        m_bottomLabel->setText(QStringLiteral("Unused"));
        m_bottomRemoveButton->show();
        m_topImageSets = project ? usedImageSets(*project) : ImageSets();
        // The lower list is what remains of the library's non-mask sets once the used ones are
        // taken out, compared by pointer. Masks stay out of it, so the remove button does not
        // touch them.
        m_bottomImageSets.clear();
        if (library)
            for (const std::shared_ptr<ImageSet>& set : library->allNonMasks())
                if (std::find(m_topImageSets.begin(), m_topImageSets.end(), set) == m_topImageSets.end())
                    m_bottomImageSets.push_back(set);
    } else if (m_mode == ZLImageChooserModeMasks) {
        m_topLabel->setText(QStringLiteral("Custom Masks"));
        m_bottomLabel->setText(QStringLiteral("Provided Templates"));
        m_bottomRemoveButton->hide();
        // The remove entry is first and is present even when there are no masks. It stands for a
        // command, not a picture, and chooseUsedEntry recognises it by comparing pointers.
        m_topImageSets = {ZLImagePickerCellView::removeMaskImageSet()};
        m_bottomImageSets.clear();
        if (library) {
            const ImageSets masks = library->allMasks();
            m_topImageSets.insert(m_topImageSets.end(), masks.begin(), masks.end());
            m_bottomImageSets = library->unusedTemplates();
        }
    }
    fillTable(m_topTableView, m_topImageSets, true);
    fillTable(m_bottomTableView, m_bottomImageSets, false);
    layOut();
}

void ZLImageChooserViewController::fillTable(QTableWidget* table, const ImageSets& entries, bool upper)
{
    table->clearContents();
    // Rounds up so that a partly filled last row gets its place: 4 entries give (4 + 2) / 3 = 2
    // rows.
    table->setRowCount(int((entries.size() + kColumns - 1) / kColumns));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        auto* tile = new ZLImagePickerCellView;
        // The tile's action holds the chooser weakly, so a click that arrives after the chooser is
        // destroyed does nothing.
        QPointer<ZLImageChooserViewController> self(this);
        tile->setAction([self, upper](ZLImagePickerCellView* clicked) {
            if (!self)
                return;
            if (upper)
                self->selectFromUsedTable(clicked);
            else
                self->selectFromUnusedTable(clicked);
        });
        tile->setImageSet(entries[index]);
        tile->setSelected(entries[index] == m_selectedImageSet);
        // Fills row by row, so index 4 lands in row 1, column 1. entryForTile reverses this
        // mapping, and the two must stay in step. The table takes ownership of the tile.
        table->setCellWidget(int(index / kColumns), int(index % kColumns), tile);
    }
}

// Places everything at fixed offsets, with the lower half pushed down by the height of the upper
// grid. With 4 entries above and 2 below, the heights are 200 and 100: the lower label sits at
// 298, the lower grid at 334, and the content is 461 high.
void ZLImageChooserViewController::layOut()
{
    const int topHeight = int(heightForCount(m_topImageSets.size()));
    const int bottomHeight = int(heightForCount(m_bottomImageSets.size()));
    m_browseButton->setGeometry(20, 10, 270, 41);
    m_topLabel->setGeometry(18, 61, 274, 17);
    m_topContainer->setGeometry(5, 88, 300, topHeight);
    m_bottomLabel->setGeometry(18, 98 + topHeight, 100, 17);
    m_bottomRemoveButton->setGeometry(198, 98 + topHeight, 92, 26);
    m_bottomContainer->setGeometry(5, 134 + topHeight, 300, bottomHeight);
    m_contentView->setGeometry(0, 0, 310, topHeight + bottomHeight + 161);
    m_contentView->setFixedSize(310, topHeight + bottomHeight + 161);
    m_topTableView->setGeometry(m_topContainer->rect());
    m_bottomTableView->setGeometry(m_bottomContainer->rect());
}

ZLImagePickerCellView* ZLImageChooserViewController::tile(QTableWidget* table, int row, int column) const
{
    return qobject_cast<ZLImagePickerCellView*>(table->cellWidget(row, column));
}

// Finds the tile by searching the cells, as a tile is not asked for its position. The result is
// null when the tile is not in this table, and the click handlers then do nothing.
std::shared_ptr<ImageSet> ZLImageChooserViewController::entryForTile(ZLImagePickerCellView* tile, const ImageSets& entries,
                                                                     QTableWidget* table) const
{
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < kColumns; ++column)
            if (table->cellWidget(row, column) == tile) {
                const std::size_t index = std::size_t(row) * kColumns + std::size_t(column);
                return index < entries.size() ? entries[index] : nullptr;
            }
    return nullptr;
}

void ZLImageChooserViewController::selectFromUsedTable(ZLImagePickerCellView* tile)
{
    // Handled after the click: the choice may close the popover that holds the tile.
    QPointer<ZLImageChooserViewController> self(this);
    // Looked up now, while the tile is sure to be in its table. The later turn uses only the
    // entry, which the captured shared pointer keeps alive even if the lists are rebuilt in
    // between.
    const std::shared_ptr<ImageSet> entry = entryForTile(tile, m_topImageSets, m_topTableView);
    platform::dispatch::mainAsync([self, entry] {
        if (self && entry)
            self->chooseUsedEntry(entry);
    });
}

void ZLImageChooserViewController::selectFromUnusedTable(ZLImagePickerCellView* tile)
{
    QPointer<ZLImageChooserViewController> self(this);
    // Resolved before the deferral for the same reason as in the upper list, but against the lower
    // list and table.
    const std::shared_ptr<ImageSet> entry = entryForTile(tile, m_bottomImageSets, m_bottomTableView);
    platform::dispatch::mainAsync([self, entry] {
        if (self && entry)
            self->chooseUnusedEntry(entry);
    });
}

void ZLImageChooserViewController::chooseUsedEntry(const std::shared_ptr<ImageSet>& entry)
{
    ZLChangeImageDelegate* delegate = m_delegate.get();
    if (entry != ZLImagePickerCellView::removeMaskImageSet()) {
        if (delegate)
            delegate->changeImageViewControllerDidSelectProjectImage(this, entry);
        return;
    }
    const std::shared_ptr<ZLProject> project = this->project();
    // Asks for confirmation only while an animation is selected; otherwise the mask is removed
    // without a question.
    if (project && project->animationsManager() && project->animationsManager()->selectedAnimation()) {
        platform::Alert alert;
        alert.messageText = QStringLiteral("About to Perform Destructive Operation");
        alert.informativeText = QStringLiteral("Other animations in your project may have keyed values for this element which will "
                                               "be lost, do you still wish to remove the mask?");
        alert.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
        alert.cancelButton = 1;
        // Button 0 is "Yes"; any other answer leaves the element as it is.
        if (platform::alerts::runModal(alert).button != 0)
            return;
    }
    // Fetched again because the modal alert runs an event loop, during which the delegate may have
    // been destroyed.
    if ((delegate = m_delegate.get()))
        delegate->removeImageFromElement();
}

void ZLImageChooserViewController::chooseUnusedEntry(const std::shared_ptr<ImageSet>& entry)
{
    const std::shared_ptr<ZLProject> project = this->project();
    ZLChangeImageDelegate* delegate = m_delegate.get();
    if (!delegate)
        return;
    // A provided template joins the project only together with the mask that shows it: the
    // delegate adds it as part of that change, or leaves the project as it is.
    if (m_mode == ZLImageChooserModeMasks && project && project->imageSetManager()) {
        // Renamed before it is handed over, so that the template arrives under a name the library
        // does not use yet.
        entry->setName(project->imageSetManager()->uniqueImageSetName(entry->name()));
        delegate->changeImageViewControllerDidSelectTemplate(this, entry);
        return;
    }
    delegate->changeImageViewControllerDidSelectProjectImage(this, entry);
}

void ZLImageChooserViewController::browseForNewImage()
{
    ZLDOpenPanel::Options options;
    options.message = QStringLiteral("Choose an image:");
    options.allowedFileTypes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    QPointer<ZLImageChooserViewController> self(this);
    ZLDOpenPanel::begin(windowOfOpeningPane(), options, [self](const QStringList& paths) {
        // An empty list means that no file was chosen, and nothing is reported.
        if (paths.isEmpty())
            return;
        const QString path = paths.front();
        // The chooser and its delegate are both checked in the later turn, since either can
        // disappear while the panel is open or before this block runs.
        platform::dispatch::mainAsync([self, path] {
            if (self && self->m_delegate.get())
                self->m_delegate.get()->changeImageViewControllerDidSelectNewImageAtURL(self, path);
        });
    });
}

// The chooser sits in a popover: the open panel goes on the document window the popover was
// opened from, like the application's other open panels.
QWidget* ZLImageChooserViewController::windowOfOpeningPane() const
{
    // Climbs from popup to parent window until it meets a window that is not a popup, which also
    // covers a popup opened from another popup. A popup without a parent is returned itself.
    QWidget* top = window();
    while (top->windowType() == Qt::Popup && top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

void ZLImageChooserViewController::removeUnusedImages()
{
    // In masks mode the lower list holds provided templates, not sets of the project, so there is
    // nothing here to delete.
    if (m_mode != ZLImageChooserModeImages || m_bottomImageSets.empty())
        return;
    const std::shared_ptr<ZLProject> project = this->project();
    if (!project || !project->imageSetManager())
        return;
    platform::Alert alert;
    alert.messageText = QStringLiteral("Delete Unused Images?");
    alert.informativeText = QStringLiteral("The images that no element shows will be removed from the project. You can undo this.");
    alert.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    alert.cancelButton = 1;
    if (platform::alerts::runModal(alert).button != 0)
        return;
    // Removes the sets listed by the last reload, which are the ones the user saw in the lower
    // grid when agreeing.
    ZLUndoableImageSets::remove(project->imageSetManager(), project->undoManager(), m_bottomImageSets);
    // The lists still hold the removed sets at this point, so they and their tiles are rebuilt.
    reloadData();
}
