#pragma once
// The sheet that rescales a whole project by a percentage: canvas, element and mask sizes and
// positions, text sizes and every x and y position keyframe, and every bitmap in the package's
// "images" folder at the new pixel size. After confirmation the document is saved, scaled model
// and bitmaps in one atomic save, and closed. A percentage that is not a number above 0 and at
// most kMaximumPercentage is refused; a save that fails puts every scaled value and bitmap back,
// keeps the document open and tells the user.
#include "app/ui/support/ZLDAlerts.h"

#include <QDialog>
#include <QLineEdit>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ZLDocument;
class ZLProject;
namespace platform {
class FileWrapper;
}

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
    // The document's package, or where the user chooses to save a document never saved; none
    // when cancelled.
    std::optional<QString> saveDestination();
    bool saveDocument(const QString& destination, QString& error);
    // A bitmap of the document's package tree and the rescaled one put in its place.
    struct ImageReplacement {
        std::shared_ptr<platform::FileWrapper> folder;
        std::shared_ptr<platform::FileWrapper> original;
        std::shared_ptr<platform::FileWrapper> rescaled;
    };
    std::vector<ImageReplacement> rescaleImagesForSave(const ZLProject& project) const;
    static void putImagesBack(const std::vector<ImageReplacement>& replaced);
    static std::optional<QByteArray> rescaledImageData(const platform::FileWrapper& file, const QString& type, double factor);
    void documentDidSave();
    int presentAlert(const ZLDocumentAlert& alert);

    std::weak_ptr<ZLDocument> m_document;
    QLineEdit* m_scaleTextField;
    QStringList m_imageURLsToUpdate;
    double m_scaleFactor = 1.0;
    ZLDAlertAnswerer m_alertPresenter;
    SaveLocationChooser m_saveLocationChooser;
};
