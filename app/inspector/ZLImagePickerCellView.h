#pragma once
// One tile of the image chooser: a 100-point square with the image set's picture fitted inside,
// a badge with the set's scale and its name below. A click hands the tile to its action.
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>

class ImageSet;
class QLabel;

class ZLImagePickerCellView : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(ZLImagePickerCellView*)>;
    // Width and height of a tile in the image chooser's grid.
    static constexpr int tileSide = 100;

    explicit ZLImagePickerCellView(QWidget* parent = nullptr);

    // The entry that stands for "Remove Mask"; one shared object.
    static const std::shared_ptr<ImageSet>& removeMaskImageSet();
    // Where the picture goes: fitted, aspect kept, into `rect` inset by 10 points, centred.
    static QRectF viewRectForDirtyRect(const QRectF& rect, const QSizeF& imageSize);
    // "3x", "2x" or "1x" by the set's scale.
    static QString overlayImageNameForImageSet(const ImageSet& imageSet);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    std::shared_ptr<ImageSet> imageSet() const { return m_imageSet.lock(); }
    void setImageSet(const std::shared_ptr<ImageSet>& imageSet);
    void setAction(Action action) { m_action = std::move(action); }
    QLabel* label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_selected = false;
    std::weak_ptr<ImageSet> m_imageSet;
    Action m_action;
    QLabel* m_label = nullptr;
};
