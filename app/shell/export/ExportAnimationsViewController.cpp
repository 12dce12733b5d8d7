/*
 * Fills a two-column table with a preview cell and a share cell per listed animation, and turns
 * clicks in them into play, stop and export calls on the preview object. Row r of the table shows
 * m_animations[r], so the list and the rows have to change together; setDocument sees to that by
 * ending in reloadData. viewWillAppear makes this object the table's delegate, which brings row
 * clicks here. An export click goes from the cell to its animation, through the canvas check and a
 * folder panel, and ends in the panel's callback, which holds this view weakly.
 */
#include "app/shell/export/ExportAnimationsViewController.h"

#include "app/shell/export/ExportFrameRate.h"
#include "app/shell/export/PreviewAnimationCellView.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/Alert.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

void showCannotExport(const QString& informativeText)
{
    platform::Alert alert;
    alert.messageText = QStringLiteral("Cannot Export");
    alert.informativeText = informativeText;
    alert.buttons = {QStringLiteral("Ok")};
    platform::alerts::runModal(alert);
}

} // namespace

ExportAnimationsViewController::ExportAnimationsViewController(QWidget* parent)
    : QWidget(parent)
    , m_tableView(new ExtendedTableView(this))
{
    setObjectName(QStringLiteral("ExportAnimationsViewController"));
    m_tableView->setColumnCount(2);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The preview column takes the width that the share column, sized to its contents, leaves
    // over.
    m_tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // A click acts on its row directly, so the table needs neither a selection nor editing in
    // place.
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setShowGrid(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
}

void ExportAnimationsViewController::setDocument(std::shared_ptr<ZLDocument> document)
{
    m_document = std::move(document);
    // Cleared before the null checks below, so that a null document, or one without a project or
    // manager, ends with no rows instead of those of the former document.
    m_animations.clear();
    const auto project = m_document ? m_document->project() : nullptr;
    if (project && project->animationsManager()) {
        for (const auto& animation : project->animationsManager()->allAnimations())
            if (animation->durationInMS() > 0)
                m_animations.push_back(animation);
    }
    reloadData();
}

// Reads names and durations again but does not fetch the list: an animation added to the project
// since the last setDocument is not listed by this call.
void ExportAnimationsViewController::viewWillAppear()
{
    m_tableView->setExtendedDelegate(this);
    reloadData();
}

// Replaces the cells of every row, so a pointer from previewCellAtRow or shareCellAtRow must not
// be kept across a call.
void ExportAnimationsViewController::reloadData()
{
    m_tableView->clearContents();
    m_tableView->setRowCount(int(m_animations.size()));
    for (int row = 0; row < int(m_animations.size()); ++row) {
        const auto& animation = m_animations[size_t(row)];
        // Created without a parent because setCellWidget hands the cell over to the table, which
        // deletes it.
        auto* preview = new PreviewAnimationCellView;
        preview->setName(animation->name());
        preview->nameLabel()->setFullText(animation->name());
        preview->setDuration(animation->durationInMS());
        preview->updateLengthLabel();
        preview->setAnimationRunning(false);
        preview->updateAppearance();
        m_tableView->setCellWidget(row, 0, preview);
        auto* share = new ShareAnimationCellView;
        // The cell passes itself along with a click, and animationOfCell finds the row from that
        // pointer.
        share->setDelegate(this);
        m_tableView->setCellWidget(row, 1, share);
        m_tableView->setRowHeight(row, kRowHeight);
    }
}

// Answers null for a row outside the table: cellWidget gives null there and qobject_cast passes it
// through.
PreviewAnimationCellView* ExportAnimationsViewController::previewCellAtRow(int row) const
{
    return qobject_cast<PreviewAnimationCellView*>(m_tableView->cellWidget(row, 0));
}

ShareAnimationCellView* ExportAnimationsViewController::shareCellAtRow(int row) const
{
    return qobject_cast<ShareAnimationCellView*>(m_tableView->cellWidget(row, 1));
}

// The cell's running flag decides: an idle row is played, a running one stopped. Column 1 is left
// to the buttons of the share cell, and a row such as -1 is ignored before it can index the list.
void ExportAnimationsViewController::tableViewDidClickRowColumn(ExtendedTableView*, int row, int column)
{
    if (column != 0 || row < 0 || row >= int(m_animations.size()))
        return;
    PreviewAnimationCellView* cell = previewCellAtRow(row);
    if (!cell)
        return;
    const auto& animation = m_animations[size_t(row)];
    if (auto* preview = m_animationPreview.get())
        cell->animationRunning() ? preview->stop(animation) : preview->play(animation);
    // Flipped only after the call above, which picks play or stop from the old value.
    cell->setAnimationRunning(!cell->animationRunning());
    cell->updateAppearance();
}

// Compares widget pointers row by row, so no cell has to store a row number. A cell that is not in
// the table gives null, on which both export handlers return.
std::shared_ptr<ZLAnimation> ExportAnimationsViewController::animationOfCell(ShareAnimationCellView* cell) const
{
    for (int row = 0; row < m_tableView->rowCount(); ++row)
        if (m_tableView->cellWidget(row, 1) == cell)
            return row < int(m_animations.size()) ? m_animations[size_t(row)] : nullptr;
    return nullptr;
}

// Without a document or project there is no size to object to, so the answer is true and no alert
// appears. A canvas of 0 by 600 is refused, one of 1 by 1 passes.
bool ExportAnimationsViewController::canvasCanBeExported() const
{
    const auto project = m_document ? m_document->project() : nullptr;
    if (!project)
        return true;
    const QSizeF size = project->canvas()->size();
    if (size.width() != 0 && size.height() != 0)
        return true;
    showCannotExport(QStringLiteral("Cannot export as PNG or Mov when canvas width or height is '0'"));
    return false;
}

// The widget has no parent, so whoever calls this must give it one or delete it. The label covers
// x 0 to 35 and the field 35 to 75, which fills the fixed width.
QWidget* ExportAnimationsViewController::makeFrameRateAccessory()
{
    auto* accessory = new QWidget;
    accessory->setObjectName(QStringLiteral("frameRateAccessory"));
    accessory->setFixedSize(75, 24);
    auto* label = new QLabel(QStringLiteral("FPS:"), accessory);
    label->setGeometry(0, 0, 35, 22);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* field = new QLineEdit(QStringLiteral("24"), accessory);
    // frameRateFieldOf looks the field up by this name, so the two strings must stay equal.
    field->setObjectName(QStringLiteral("frameRateField"));
    field->setGeometry(35, 2, 40, 22);
    field->setPlaceholderText(QStringLiteral("24"));
    field->setAlignment(Qt::AlignCenter);
    // Every key is taken as typed: a key dropped on the way would change the number the user
    // meant ("12.5" would read 125). A rate that is not a whole number in range is refused with
    // its reason as the export starts.
    field->setMaxLength(8);
    accessory->setFocusProxy(field);
    return accessory;
}

QLineEdit* ExportAnimationsViewController::frameRateFieldOf(QWidget* accessory)
{
    return accessory ? accessory->findChild<QLineEdit*>(QStringLiteral("frameRateField")) : nullptr;
}

// The animation and canvas are checked before the panel opens, so the user is not asked for a
// folder in vain. The frame rate can be judged only in the callback, once it has been typed.
void ExportAnimationsViewController::shareAnimationCellViewDidClickPNG(ShareAnimationCellView* cell)
{
    const auto animation = animationOfCell(cell);
    if (!animation || !canvasCanBeExported())
        return;
    ZLDOpenPanel::Options options = ZLDOpenPanel::exportFolderOptions();
    // Becomes null if the widget is deleted elsewhere, which lets the callback tell whether it is
    // still there.
    QPointer<QWidget> accessory = makeFrameRateAccessory();
    options.accessoryView = accessory;
    QPointer<ExportAnimationsViewController> self(this);
    ZLDOpenPanel::begin(window(), options, [self, animation, accessory](const QStringList& paths) {
        // Read before the widget is deleted below. If it is already gone the text is empty, which
        // fromText refuses.
        const QString typed = accessory ? frameRateFieldOf(accessory)->text() : QString();
        // An accessory without a parent has no other owner to delete it. This comes before the
        // check for an empty answer, so that it is freed then too.
        if (accessory && !accessory->parent())
            delete accessory.data();
        if (!self || paths.isEmpty())
            return;
        // For example " 24 " gives 24, while "12.5" and "1000" have more than three characters and
        // are refused.
        const auto fps = ExportFrameRate::fromText(typed);
        if (!fps) {
            showCannotExport(ExportFrameRate::refusalMessage());
            return;
        }
        if (auto* preview = self->m_animationPreview.get())
            preview->exportImageSequence(animation, *fps, paths.front());
    });
}

// Follows the path of the PNG export without the accessory, since exportVideo is given no frame
// rate. The captured shared pointer keeps the animation alive while the panel is open.
void ExportAnimationsViewController::shareAnimationCellViewDidClickMov(ShareAnimationCellView* cell)
{
    const auto animation = animationOfCell(cell);
    if (!animation || !canvasCanBeExported())
        return;
    QPointer<ExportAnimationsViewController> self(this);
    ZLDOpenPanel::begin(window(), ZLDOpenPanel::exportFolderOptions(), [self, animation](const QStringList& paths) {
        if (!self || paths.isEmpty())
            return;
        if (auto* preview = self->m_animationPreview.get())
            preview->exportVideo(animation, paths.front());
    });
}
