#pragma once
// What the element row cells of the outline and the timeline share: the type icon of an element
// in the current theme, the name colour, and the half opacity of a locked element's row.
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <optional>

class QHBoxLayout;
class QWidget;
class ZLElement;

class ZLElementRowAppearance {
public:
    ZLElementRowAppearance() = delete;

    // Button and Custom class types decide first; otherwise the kind (group, text, image); the
    // canvas and anything else have no icon.
    static QImage typeIconForElement(const ZLElement& element, bool selected);
    static QColor nameColor(bool selected);
    // 0.5 for a locked element, else 1.0, applied to the whole cell.
    static void applyLockedOpacity(QWidget& cell, bool locked);
    // The opacity a cell is drawn with (1 when none was set).
    static double opacityOf(const QWidget& cell);
    // Whether the cell sits in a row and, if so, whether that row is selected.
    static std::optional<bool> rowSelectionOf(const QWidget& cell);
    // Sets the name colour and the type icon for the selection of the cell's row; false, with
    // nothing done, when there is no element or the cell is not in a row.
    static bool refreshCell(const QWidget& cell, const std::shared_ptr<ZLElement>& element, QLineEdit& name, QLabel& icon);
    // The cell's row: a 20-point icon, then the name field taking the rest.
    static QHBoxLayout* layOutCell(QWidget& cell, QLabel& icon, QLineEdit& name);
};
