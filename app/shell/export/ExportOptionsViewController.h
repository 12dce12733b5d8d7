#pragma once
// The export sheet's first tab: how the project is exported as code. The platform (row 0 macOS,
// row 1 iOS), what is written for the images (rows none, asset catalogue, directory, cleaned
// directory) and whether the generated view clips to the canvas, kept in codeExportOptions. A
// warning shows while macOS is chosen and the canvas holds a Button element.
#include "app/shell/export/ExportAnimationPreviewer.h"
#include "kit/export/ExportOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QWidget>
#include <memory>

class ZLDocument;

class ExportOptionsViewController : public QWidget {
    Q_OBJECT
public:
    explicit ExportOptionsViewController(QWidget* parent = nullptr);

    QCheckBox* clipsToBoundsCheckbox() const { return m_clipsToBoundsCheckbox; }
    QButtonGroup* platformMatrix() const { return m_platformMatrix; }
    QButtonGroup* imageOptionMatrix() const { return m_imageOptionMatrix; }
    QLabel* macOSButtonWarning() const { return m_macOSButtonWarning; }

    std::shared_ptr<ZLDocument> document() const { return m_document; }
    // Stores the document and brings the controls into line with the options; clipping is
    // switched on again each time.
    void setDocument(std::shared_ptr<ZLDocument> document);
    ExportAnimationPreviewer* animationPreview() const { return m_animationPreview.get(); }
    void setAnimationPreview(ExportAnimationPreviewer* preview) { m_animationPreview = preview; }
    const CodeExportOptions& codeExportOptions() const { return m_codeExportOptions; }

    // Read the selected row (or the check box) into the options.
    void togglePlatform();
    void toggleImageOptions();
    void toggleClipsToBounds();

private:
    void updateWarning();
    static int rowOfImageOption(CodeExportOptions::Image::Option option);

    QCheckBox* m_clipsToBoundsCheckbox;
    QButtonGroup* m_platformMatrix;
    QButtonGroup* m_imageOptionMatrix;
    QLabel* m_macOSButtonWarning;
    std::shared_ptr<ZLDocument> m_document;
    ZLDWeakDelegate<ExportAnimationPreviewer> m_animationPreview;
    CodeExportOptions m_codeExportOptions;
};
