#pragma once
// The export sheet's second tab: the project's animations that have a length, one row each. A
// press on a row's first column plays or stops the animation in the preview; the PNG and Mov
// buttons of the second column ask for a folder (PNG also for a frame rate) and have the
// preview export the animation.
#include "app/shell/export/ExportAnimationPreviewer.h"
#include "app/shell/export/ShareAnimationCellView.h"
#include "app/ui/controls/ExtendedTableView.h"

#include <QLineEdit>
#include <QWidget>
#include <memory>
#include <vector>

class PreviewAnimationCellView;
class ZLAnimation;
class ZLDocument;

class ExportAnimationsViewController : public QWidget,
                                       public ExtendedTableViewDelegate,
                                       public ShareAnimationCellViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 25;

    explicit ExportAnimationsViewController(QWidget* parent = nullptr);

    ExtendedTableView* tableView() const { return m_tableView; }
    const std::vector<std::shared_ptr<ZLAnimation>>& animations() const { return m_animations; }
    std::shared_ptr<ZLDocument> document() const { return m_document; }
    // Stores the document and lists its animations longer than 0 ms, in the manager's order;
    // every row starts idle.
    void setDocument(std::shared_ptr<ZLDocument> document);
    ExportAnimationPreviewer* animationPreview() const { return m_animationPreview.get(); }
    void setAnimationPreview(ExportAnimationPreviewer* preview) { m_animationPreview = preview; }

    void viewWillAppear();
    void reloadData();
    PreviewAnimationCellView* previewCellAtRow(int row) const;
    ShareAnimationCellView* shareCellAtRow(int row) const;

    // The "FPS:" accessory of the PNG folder panel (label and a three-character number field).
    static QWidget* makeFrameRateAccessory();
    static QLineEdit* frameRateFieldOf(QWidget* accessory);

    void tableViewDidClickRowColumn(ExtendedTableView* tableView, int row, int column) override;
    void shareAnimationCellViewDidClickPNG(ShareAnimationCellView* cell) override;
    void shareAnimationCellViewDidClickMov(ShareAnimationCellView* cell) override;

private:
    std::shared_ptr<ZLAnimation> animationOfCell(ShareAnimationCellView* cell) const;
    // False (after telling the user) when the canvas has no width or no height.
    bool canvasCanBeExported() const;

    ExtendedTableView* m_tableView;
    std::vector<std::shared_ptr<ZLAnimation>> m_animations;
    std::shared_ptr<ZLDocument> m_document;
    ZLDWeakDelegate<ExportAnimationPreviewer> m_animationPreview;
};
