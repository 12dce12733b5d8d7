/*
 * Edits the canvas background colour through a colour well and a trash button. Both controls end
 * in writeBackgroundColor, which changes only the model. The well follows the model the other way:
 * the registration made in setDocument reports colour changes, and refreshInterface reads the
 * colour back from the canvas. The document is held weakly, so each path looks it up and tests it
 * again.
 */
#include "app/inspector/BackgroundColorPropertyPane.h"

#include "app/inspector/ZLColorWell.h"
#include "app/inspector/ZLPaneRow.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

BackgroundColorPropertyPane::BackgroundColorPropertyPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BackgroundColorPropertyPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    QHBoxLayout* row = ZLPaneRow::makeHeaderRow(this, QStringLiteral("Background"), m_iconButton);
    layout->addLayout(row);
    m_backgroundColorWell = new ZLColorWell(this);
    row->addWidget(m_backgroundColorWell);
    m_trashButton = ZLPaneRow::makeTrashButton(this, QStringLiteral("Remove Background Color"));
    row->addWidget(m_trashButton);
    connect(m_backgroundColorWell, &ZLColorWell::colorChosen, this, &BackgroundColorPropertyPane::actionColorChanged);
    connect(m_trashButton, &QToolButton::clicked, this, &BackgroundColorPropertyPane::actionRemoveColor);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    // Comes after the row is built, because it hands the icon and trash buttons to the theming
    // helpers.
    updateInterfaceWithTheme();
}

void BackgroundColorPropertyPane::setDocument(const std::shared_ptr<ZLDocument>& document)
{
    m_document = document;
    updateInterfaceWithTheme();
    m_registration.attach(this, this, document, ZLPaneModelRegistration::Project);
    // Shows the new document's colour without waiting for a change; a null document leaves the
    // well transparent.
    refreshInterface();
}

bool BackgroundColorPropertyPane::shouldDisplayPropertyPane() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project() || !doc->selectionManager() || !doc->project()->canvas())
        return false;
    return !doc->project()->canvas()->videoSet() && doc->project()->isSetupMode()
        && doc->selectionManager()->selectedElements().empty();
}

void BackgroundColorPropertyPane::actionColorChanged(const QColor& color) { writeBackgroundColor(&color); }

void BackgroundColorPropertyPane::actionRemoveColor() { writeBackgroundColor(nullptr); }

// Null removes the colour. The well is not touched here: it is set when the canvas's change comes
// back through elementBackgroundColorChanged.
void BackgroundColorPropertyPane::writeBackgroundColor(const QColor* color)
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project() || !doc->project()->canvas())
        return;
    std::optional<platform::Color> value;
    if (color)
        value = platform::Color::fromQColor(*color);
    doc->project()->canvas()->setBackgroundColor(value);
}

void BackgroundColorPropertyPane::elementBackgroundColorChanged(const ElementPtr& element)
{
    // Other elements can report a background colour too, but the well shows the canvas's alone.
    if (element && element->isCanvas())
        refreshInterface();
}

void BackgroundColorPropertyPane::refreshInterface()
{
    const std::shared_ptr<ZLDocument> doc = document();
    // Null when the document, its project or the canvas is absent, which the well shows just like
    // a canvas without a colour: black with alpha 0.
    const std::shared_ptr<ZLCanvasElement> canvas = doc && doc->project() ? doc->project()->canvas() : nullptr;
    if (canvas && canvas->backgroundColor())
        m_backgroundColorWell->setColor(canvas->backgroundColor()->toQColor());
    else
        m_backgroundColorWell->setColor(QColor::fromRgbF(0, 0, 0, 0));
}

void BackgroundColorPropertyPane::updateInterfaceWithTheme()
{
    ZLPaneRow::showTrashImage(m_trashButton);
    // Without a current theme the icon stays as it was.
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme())
        ZLPaneRow::applyTheme(m_iconButton, theme->propBackgroundColorIMG());
}
