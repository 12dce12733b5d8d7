#pragma once
// The chooser shown in the image and mask pane's popover: two lists of image-set tiles, three
// to a row, under a button that imports an image file. Images mode lists the sets the project
// uses and those it does not (with a button that deletes the unused ones, after asking, as one
// undoable step); masks mode lists "Remove Mask" and the project's masks, then the provided
// templates not added yet. The chooser changes no element: it reports the choice to its
// delegate, always on a later turn of the GUI thread's event loop.
#include "app/inspector/ZLChangeImageDelegate.h"
#include "app/inspector/ZLInspectorWindow.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class ImageSet;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;
class ZLImagePickerCellView;
class ZLProject;

enum ZLImageChooserMode : uint64_t {
    ZLImageChooserModeImages = 0,
    ZLImageChooserModeMasks = 1,
};

class ZLImageChooserViewController : public QWidget {
    Q_OBJECT
public:
    using ImageSets = std::vector<std::shared_ptr<ImageSet>>;

    ZLImageChooserViewController(ZLInspectorWindow* wc, uint64_t mode, const std::shared_ptr<ImageSet>& selectedImage,
                                 QWidget* parent = nullptr);

    ZLChangeImageDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ZLChangeImageDelegate* delegate) { m_delegate = delegate; }
    uint64_t mode() const { return m_mode; }
    std::shared_ptr<ImageSet> selectedImageSet() const { return m_selectedImageSet; }

    QPushButton* browseButton() const { return m_browseButton; }
    QPushButton* bottomRemoveButton() const { return m_bottomRemoveButton; }
    QLabel* topLabel() const { return m_topLabel; }
    QLabel* bottomLabel() const { return m_bottomLabel; }
    QTableWidget* topTableView() const { return m_topTableView; }
    QTableWidget* bottomTableView() const { return m_bottomTableView; }
    QWidget* topContainer() const { return m_topContainer; }
    QWidget* bottomContainer() const { return m_bottomContainer; }
    QWidget* contentView() const { return m_contentView; }
    const ImageSets& topImageSets() const { return m_topImageSets; }
    const ImageSets& bottomImageSets() const { return m_bottomImageSets; }
    // The tile at a row and column, null past the end of the list.
    ZLImagePickerCellView* tile(QTableWidget* table, int row, int column) const;

    // Height of a list's tiles: 100 points per row of three.
    static float heightForCount(std::size_t count);
    // Every image set that an image element shows or an image-contents keyframe names.
    static ImageSets usedImageSets(const ZLProject& project);

    void reloadData();
    void browseForNewImage();
    // Deletes the unused image sets after the user agreed; undo brings them back.
    void removeUnusedImages();
    void selectFromUsedTable(ZLImagePickerCellView* tile);
    void selectFromUnusedTable(ZLImagePickerCellView* tile);

private:
    std::shared_ptr<ZLProject> project() const;
    QWidget* windowOfOpeningPane() const;
    void fillTable(QTableWidget* table, const ImageSets& entries, bool upper);
    std::shared_ptr<ImageSet> entryForTile(ZLImagePickerCellView* tile, const ImageSets& entries, QTableWidget* table) const;
    void chooseUsedEntry(const std::shared_ptr<ImageSet>& entry);
    void chooseUnusedEntry(const std::shared_ptr<ImageSet>& entry);
    void layOut();

    ZLDWeakDelegate<ZLChangeImageDelegate> m_delegate;
    ZLDWeakDelegate<ZLInspectorWindow> m_wc;
    uint64_t m_mode = ZLImageChooserModeImages;
    std::shared_ptr<ImageSet> m_selectedImageSet;
    ImageSets m_topImageSets;
    ImageSets m_bottomImageSets;
    QScrollArea* m_containerScrollView = nullptr;
    // Widgets place their children top-down, as the layout table reads.
    QWidget* m_contentView = nullptr;
    QPushButton* m_browseButton = nullptr;
    QPushButton* m_bottomRemoveButton = nullptr;
    QLabel* m_topLabel = nullptr;
    QLabel* m_bottomLabel = nullptr;
    QTableWidget* m_topTableView = nullptr;
    QTableWidget* m_bottomTableView = nullptr;
    QWidget* m_topContainer = nullptr;
    QWidget* m_bottomContainer = nullptr;
};
