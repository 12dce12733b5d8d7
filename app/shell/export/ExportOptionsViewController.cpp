/*
 * Builds two radio button groups and a check box, and keeps their state in one options struct.
 * Clicks travel from control to options through the toggle methods, while setDocument goes the
 * other way and writes the options into the controls. Both directions rely on the same row
 * numbers, used as button ids, so the order of the titles, rowOfImageOption and the toggle methods
 * must change together.
 */
#include "app/shell/export/ExportOptionsViewController.h"

#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"

#include <QRadioButton>
#include <QVBoxLayout>

using ImageOption = CodeExportOptions::Image::Option;

namespace {

// Each button's id is its row, which is what checkedId() and button(row) work with later. The
// group also keeps the matrices apart: radio buttons with the same parent would otherwise exclude
// one another, so choosing a platform would clear the image choice.
QButtonGroup* addMatrix(QWidget* owner, QVBoxLayout* layout, const QString& title, const QStringList& rows)
{
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    layout->addWidget(new QLabel(title, owner));
    for (int row = 0; row < rows.size(); ++row) {
        auto* button = new QRadioButton(rows[row], owner);
        group->addButton(button, row);
        layout->addWidget(button);
    }
    return group;
}

// Checking a button from code does not emit idClicked, so no toggle method runs from here. A row
// without a button changes nothing.
void selectRow(QButtonGroup* matrix, int row)
{
    if (QAbstractButton* button = matrix->button(row))
        button->setChecked(true);
}

} // namespace

ExportOptionsViewController::ExportOptionsViewController(QWidget* parent)
    : QWidget(parent)
    , m_clipsToBoundsCheckbox(new QCheckBox(QStringLiteral("Clip content to the canvas"), this))
    , m_macOSButtonWarning(new QLabel(QStringLiteral("Button elements are exported as plain views on macOS."), this))
{
    setObjectName(QStringLiteral("ExportOptionsViewController"));
    auto* layout = new QVBoxLayout(this);
    m_platformMatrix = addMatrix(this, layout, QStringLiteral("Platform"), {QStringLiteral("macOS"), QStringLiteral("iOS")});
    m_imageOptionMatrix = addMatrix(this, layout, QStringLiteral("Images"),
                                    {QStringLiteral("None"), QStringLiteral("Asset catalogue"), QStringLiteral("Directory"),
                                     QStringLiteral("Cleaned directory")});
    layout->addWidget(m_clipsToBoundsCheckbox);
    m_macOSButtonWarning->setWordWrap(true);
    // Hidden explicitly, so that showing the parent does not show it too.
    m_macOSButtonWarning->setHidden(true);
    layout->addWidget(m_macOSButtonWarning);
    layout->addStretch();
    connect(m_platformMatrix, &QButtonGroup::idClicked, this, &ExportOptionsViewController::togglePlatform);
    connect(m_imageOptionMatrix, &QButtonGroup::idClicked, this, &ExportOptionsViewController::toggleImageOptions);
    connect(m_clipsToBoundsCheckbox, &QCheckBox::clicked, this, &ExportOptionsViewController::toggleClipsToBounds);
}

int ExportOptionsViewController::rowOfImageOption(ImageOption option)
{
    switch (option) {
    case ImageOption::none: return 0;
    case ImageOption::assetsCatalog: return 1;
    case ImageOption::directory: return 2;
    case ImageOption::cleanedDirectory: return 3;
    }
    // Reached only by a value outside the enumerators; row 1 matches the default case of
    // toggleImageOptions.
    return 1;
}

// Platform and image choice carry over from one document to the next. The preview is told of the
// clipping directly, because setChecked does not emit the clicked signal that toggleClipsToBounds
// waits for.
void ExportOptionsViewController::setDocument(std::shared_ptr<ZLDocument> document)
{
    m_document = std::move(document);
    selectRow(m_platformMatrix, m_codeExportOptions.platform == CodeExportOptions::Platform::macOS ? 0 : 1);
    selectRow(m_imageOptionMatrix, rowOfImageOption(m_codeExportOptions.imageExportOption));
    m_codeExportOptions.clipsToBounds = true;
    m_clipsToBoundsCheckbox->setChecked(true);
    if (auto* preview = m_animationPreview.get())
        preview->setMasksToBounds(true);
    updateWarning();
}

void ExportOptionsViewController::togglePlatform()
{
    m_codeExportOptions.platform =
        m_platformMatrix->checkedId() == 0 ? CodeExportOptions::Platform::macOS : CodeExportOptions::Platform::iOS;
    updateWarning();
}

void ExportOptionsViewController::toggleImageOptions()
{
    switch (m_imageOptionMatrix->checkedId()) {
    case 0: m_codeExportOptions.imageExportOption = ImageOption::none; break;
    case 2: m_codeExportOptions.imageExportOption = ImageOption::directory; break;
    case 3: m_codeExportOptions.imageExportOption = ImageOption::cleanedDirectory; break;
    // Takes row 1, and also the -1 that checkedId() gives when no button is checked.
    default: m_codeExportOptions.imageExportOption = ImageOption::assetsCatalog; break;
    }
}

void ExportOptionsViewController::toggleClipsToBounds()
{
    m_codeExportOptions.clipsToBounds = m_clipsToBoundsCheckbox->isChecked();
    if (auto* preview = m_animationPreview.get())
        preview->setMasksToBounds(m_codeExportOptions.clipsToBounds);
}

void ExportOptionsViewController::updateWarning()
{
    // Hidden first, so each early return leaves no warning from an earlier document or platform.
    m_macOSButtonWarning->setHidden(true);
    const auto project = m_document ? m_document->project() : nullptr;
    if (!project || m_codeExportOptions.platform != CodeExportOptions::Platform::macOS)
        return;
    for (const auto& element : project->canvas()->elementAndAllDescendants()) {
        if (element->classType() == ZLElementClassTypeButton) {
            m_macOSButtonWarning->setHidden(false);
            return;
        }
    }
}
