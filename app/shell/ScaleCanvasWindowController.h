#pragma once
// The sheet that rescales a whole project by a percentage: canvas, element and mask sizes and
// positions, text sizes and every x and y position keyframe. After confirmation the document is
// saved and closed, and only then every bitmap in the package's "images" folder is rewritten at
// the new pixel size (each file replaced atomically). A percentage that is not a number above 0
// and at most kMaximumPercentage is refused; a save that fails puts every scaled value back,
// keeps the document open and tells the user.
#include "app/ui/support/ZLDAlerts.h"

#include <QDialog>
#include <QLineEdit>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ZLDocument;
class ZLProject;

class ScaleCanvasWindowController : public QDialog {
    Q_OBJECT
public:
    static constexpr double kMaximumPercentage = 1000.0;
    // The code the sheet ends with on cancel.
    static constexpr int kContinueResponse = -1002;
    // Asks where to save a document that has never been saved; none cancels.
    using SaveLocationChooser = std::function<std::optional<QString>(const ZLDocument&)>;

    explicit ScaleCanvasWindowController(std::shared_ptr<ZLDocument> document, QWidget* parent = nullptr);

    QLineEdit* scaleTextField() const { return m_scaleTextField; }
    const QStringList& imageURLsToUpdate() const { return m_imageURLsToUpdate; }
    double scaleFactor() const { return m_scaleFactor; }
    std::shared_ptr<ZLDocument> document() const { return m_document.lock(); }

    void setAlertPresenter(ZLDAlertAnswerer presenter) { m_alertPresenter = std::move(presenter); }
    void setSaveLocationChooser(SaveLocationChooser chooser) { m_saveLocationChooser = std::move(chooser); }

    // The factor of a typed percentage ("50" or "50 %" gives 0.5); none when it is not a number
    // above 0 and at most kMaximumPercentage.
    static std::optional<double> scaleFactorForPercentageText(const QString& text);

    void actionScale();
    void actionCancel();

private:
    struct ScaledValues;
    static void scaleModel(const ZLProject& project, double factor, ScaledValues& saved);
    static void restoreModel(const ScaledValues& saved);
    void collectImageURLs();
    bool saveDocument(QString& error);
    void documentDidSave();
    static void rewriteImage(const QString& path, double factor);
    int presentAlert(const ZLDocumentAlert& alert);

    std::weak_ptr<ZLDocument> m_document;
    QLineEdit* m_scaleTextField;
    QStringList m_imageURLsToUpdate;
    double m_scaleFactor = 1.0;
    ZLDAlertAnswerer m_alertPresenter;
    SaveLocationChooser m_saveLocationChooser;
};
