#pragma once
// A table row that paints its own selected and unselected colours and gives its disclosure
// triangle the theme's images. Selecting it passes the emphasised or normal background style to
// its cells. With neither colour set it draws like a plain row with the palette's highlight.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

class ZLTableRowView : public QWidget {
    Q_OBJECT
public:
    explicit ZLTableRowView(QWidget* parent = nullptr);

    std::optional<QColor> selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const std::optional<QColor>& color);
    std::optional<QColor> unselectionColor() const { return m_unselectionColor; }
    void setUnselectionColor(const std::optional<QColor>& color);
    QImage disclosureOpenImage() const { return m_disclosureOpenImage; }
    void setDisclosureOpenImage(const QImage& image);
    QImage disclosureClosedImage() const { return m_disclosureClosedImage; }
    void setDisclosureClosedImage(const QImage& image);
    QImage disclosureOpenImageSelected() const { return m_disclosureOpenImageSelected; }
    void setDisclosureOpenImageSelected(const QImage& image) { m_disclosureOpenImageSelected = image; }
    QImage disclosureClosedImageSelected() const { return m_disclosureClosedImageSelected; }
    void setDisclosureClosedImageSelected(const QImage& image) { m_disclosureClosedImageSelected = image; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // Call after adding a child: a button (the disclosure triangle) gets the collapsed image as
    // its icon and the expanded one as its checked icon, the selected-row variants on a selected row.
    void didAddSubview(QWidget* subview);
    // Makes `subview` a child of the row, then didAddSubview.
    void addSubview(QWidget* subview);

    // The colour the row is filled with now; none when the plain row look is used.
    std::optional<QColor> fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_selectionColor;
    std::optional<QColor> m_unselectionColor;
    QImage m_disclosureOpenImage;
    QImage m_disclosureClosedImage;
    QImage m_disclosureOpenImageSelected;
    QImage m_disclosureClosedImageSelected;
    bool m_selected = false;
};
