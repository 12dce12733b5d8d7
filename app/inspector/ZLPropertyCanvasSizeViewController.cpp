/*
 * Shows the canvas width and height and turns scrubs, arrow steps, typed values and the swap
 * button into writes of the canvas size. The edits meet in setCanvasSize, which applies the lower
 * limit, writes the model and then fills the fields from what the model holds. Scrubs and arrow
 * steps get there through addToSide, typed values through typedValue. The canvas is looked up
 * afresh for each operation, and edits do nothing when there is none. setWc has to run before the
 * fields can be edited through their delegates, since it creates and attaches them.
 */
#include "app/inspector/ZLPropertyCanvasSizeViewController.h"

#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLSharedFieldValue.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace {
// Sides show as the other number fields do: up to three decimals.
constexpr ZLSharedFieldValue::Format kFormat = ZLSharedFieldValue::Format::floatNumber;
} // namespace

ZLPropertyCanvasSizeViewController::ZLPropertyCanvasSizeViewController(QWidget* parent)
    : ZLPropertyPaneView(QStringLiteral("ZLPropertyCanvasSizeViewController"), parent)
    , m_widthField(new ZLScrubbyTextField(this))
    , m_heightField(new ZLScrubbyTextField(this))
    , m_iconButton(new ZLPropertyIconButton(this))
    , m_swapButton(new QPushButton(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->addWidget(m_iconButton, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Canvas Size"), this), 0, 1, 1, 3);
    grid->addWidget(m_swapButton, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("W"), this), 1, 0, Qt::AlignRight);
    grid->addWidget(m_widthField, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("H"), this), 1, 2, Qt::AlignRight);
    grid->addWidget(m_heightField, 1, 3);
    m_widthField->setObjectName(QStringLiteral("Width"));
    m_heightField->setObjectName(QStringLiteral("Height"));
    m_swapButton->setFlat(true);
    m_swapButton->setFixedSize(24, 24);
    adoptField(m_widthField);
    adoptField(m_heightField);
    m_iconButton->setDataSource(this);
    // A disabled icon button draws its plain icon on a transparent circle and emits no click, so
    // here it serves as a picture of the orientation.
    m_iconButton->setEnabled(false);
    connect(m_swapButton, &QPushButton::clicked, this, [this] { swapWidthAndHeightFields(); });
}


// Null when the document, its project or the canvas is absent; callers test for that.
std::shared_ptr<ZLCanvasElement> ZLPropertyCanvasSizeViewController::canvas() const
{
    const auto doc = document();
    return doc && doc->project() ? doc->project()->canvas() : nullptr;
}

void ZLPropertyCanvasSizeViewController::setWc(ZLInspectorWindow* wc)
{
    ZLInspectorListener::Targets targets;
    targets.change = this;
    // When binding reports false, the fields and delegates stay as they are.
    if (!bindToWindowController(wc, targets))
        return;
    updateCanvasIconOrientation();
    m_swapButton->setToolTip(QStringLiteral("Swap Width and Height"));
    updateInterfaceWithTheme();
    // The delegates are made once and reused when another window is bound. Their callbacks hold a
    // QPointer, so they turn into no-ops if the pane is gone.
    if (!m_widthFieldDelegate) {
        QPointer<ZLPropertyCanvasSizeViewController> self(this);
        const auto delta = [self](const QString& identifier, float step) {
            if (self)
                self->arrowStep(identifier, step);
        };
        const auto end = [self](const QString& identifier, double value) {
            if (self)
                self->typedValue(identifier, value);
        };
        // The identifier given here comes back in the callbacks, where arrowStep and typedValue
        // compare it with "Width" and treat anything else as the height. Change the string in all
        // these places together.
        m_widthFieldDelegate = ZLIncrementIntegerTextFieldDelegate::takingDecimals(delta, end, QStringLiteral("Width"));
        m_heightFieldDelegate = ZLIncrementIntegerTextFieldDelegate::takingDecimals(delta, end, QStringLiteral("Height"));
    }
    const QSizeF size = canvas() ? canvas()->size() : QSizeF();
    // The field gets a plain pointer; the pane keeps ownership of the delegate.
    m_widthField->setDelegate(m_widthFieldDelegate.get());
    m_widthField->setText(ZLSharedFieldValue::textOf(size.width(), kFormat));
    m_widthField->setScrubDelegate(this);
    m_heightField->setDelegate(m_heightFieldDelegate.get());
    m_heightField->setText(ZLSharedFieldValue::textOf(size.height(), kFormat));
    m_heightField->setScrubDelegate(this);
    m_iconButton->setEnabled(false);
    updateCanvasIconOrientation();
    updateInterfaceWithTheme();
}

bool ZLPropertyCanvasSizeViewController::shouldDisplayPropertyPane() const
{
    const auto doc = document();
    return doc && doc->project() && doc->project()->isSetupMode() && doc->selectionManager()
        && doc->selectionManager()->selectedElementsCount() == 0;
}

void ZLPropertyCanvasSizeViewController::updateInterfaceWithTheme()
{
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme()) {
        // A theme without a swap image clears the button's icon instead of leaving the previous
        // theme's.
        const QImage swap = theme->swapIMG();
        m_swapButton->setIcon(swap.isNull() ? QIcon() : QIcon(QPixmap::fromImage(swap)));
    }
    updateCanvasIconOrientation();
}

void ZLPropertyCanvasSizeViewController::updateCanvasIconOrientation()
{
    const auto canvasElement = canvas();
    if (!canvasElement)
        return;
    // The comparison is strict, so a square canvas such as 500 by 500 counts as portrait. The flag
    // is updated even when there is no theme to take an icon from.
    m_showsLandscape = canvasElement->size().width() > canvasElement->size().height();
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme())
        m_iconButton->setIcon(m_showsLandscape ? theme->propCanvasLandscapeIMG() : theme->propCanvasPortraitIMG());
}

void ZLPropertyCanvasSizeViewController::setCanvasSize(QSizeF size)
{
    const auto canvasElement = canvas();
    if (!canvasElement)
        return;
    // Infinity and NaN become the minimum as well: 0.25 and infinity both give 1, while 320.5
    // passes unchanged.
    const auto side = [](double value) { return std::isfinite(value) ? std::max(kMinimumSide, value) : kMinimumSide; };
    canvasElement->setSize(QSizeF(side(size.width()), side(size.height())));
    // The canvas may have taken less than asked (it has a largest size): show what it took.
    showCanvasSize(*canvasElement);
}

// Starts from the size in the model, not from the field's text, so steps do not pile up past a
// limit: at 1, a step of -5 leaves 1, and a following +2 gives 3.
void ZLPropertyCanvasSizeViewController::addToSide(bool width, double delta)
{
    const auto canvasElement = canvas();
    if (!canvasElement)
        return;
    const QSizeF size = canvasElement->size();
    // Only the stepped side is brought to the shown precision: 100.1234 plus 1 becomes 101.123,
    // while the other side is passed on with all its decimals.
    const auto stepped = [delta](double side) { return ZLSharedFieldValue::takenNumber(side + delta, kFormat); };
    setCanvasSize(width ? QSizeF(stepped(size.width()), size.height()) : QSizeF(size.width(), stepped(size.height())));
}

// Swaps the model's sides, so text still being typed in a field plays no part: 1024 by 768 becomes
// 768 by 1024.
void ZLPropertyCanvasSizeViewController::swapWidthAndHeightFields()
{
    if (const auto canvasElement = canvas())
        setCanvasSize(canvasElement->size().transposed());
}

void ZLPropertyCanvasSizeViewController::elementSizeChanged(const ElementPtr& element)
{
    const auto canvasElement = canvas();
    // Size changes of other elements can arrive here too; only the canvas concerns these fields.
    if (!canvasElement || element != std::static_pointer_cast<ZLElement>(canvasElement))
        return;
    showCanvasSize(*canvasElement);
}

void ZLPropertyCanvasSizeViewController::showCanvasSize(const ZLCanvasElement& canvasElement)
{
    m_widthField->setText(ZLSharedFieldValue::textOf(canvasElement.size().width(), kFormat));
    m_heightField->setText(ZLSharedFieldValue::textOf(canvasElement.size().height(), kFormat));
    updateCanvasIconOrientation();
}

// The group stays open until scrubbyTextFieldDidEndScrubbing, so the size writes of one drag fall
// inside a single undo group.
void ZLPropertyCanvasSizeViewController::scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField*)
{
    undoGroups()->beginScrubGroup();
}

void ZLPropertyCanvasSizeViewController::scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField* field, float delta)
{
    addToSide(field == m_widthField, double(delta));
}

void ZLPropertyCanvasSizeViewController::scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField*)
{
    undoGroups()->endScrubGroup();
}

void ZLPropertyCanvasSizeViewController::arrowStep(const QString& identifier, float delta)
{
    // Called on each step of a held key; the group's own flag lets only the first one open it.
    // This method does not close the group.
    undoGroups()->beginDeltaGroup();
    addToSide(identifier == QStringLiteral("Width"), double(delta));
}

void ZLPropertyCanvasSizeViewController::typedValue(const QString& identifier, double value)
{
    const auto canvasElement = canvas();
    if (!canvasElement)
        return;
    const QSizeF size = canvasElement->size();
    const bool width = identifier == QStringLiteral("Width");
    ZLSharedFieldValue shown(kFormat);
    shown.add(width ? size.width() : size.height());
    // With a side of 333.33333 shown as 333.333, typing 333.333 back must not cut the stored
    // value. Without this test, confirming an untouched field would change the canvas.
    if (shown.shows(value)) {
        showCanvasSize(*canvasElement); // the field shows the side's text again, not the text typed
        return;
    }
    const double taken = ZLSharedFieldValue::takenNumber(value, kFormat);
    setCanvasSize(width ? QSizeF(taken, size.height()) : QSizeF(size.width(), taken));
}
