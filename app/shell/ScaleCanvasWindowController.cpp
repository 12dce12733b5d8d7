/*
 * Runs the scaling of a project as one change that is either saved or taken back. actionScale
 * checks the input, gets the confirmation and a destination, then scales the model, collects the
 * bitmap paths, swaps rescaled bitmaps into the package tree and saves. scaleModel and
 * rescaleImagesForSave record what they replace, and restoreModel and putImagesBack use those
 * records when saveDocument reports a failure. The document is held weakly, so each step that
 * needs it locks it again.
 */
#include "app/shell/ScaleCanvasWindowController.h"
#include "app/ui/support/ZLDPackageFileDialog.h"

#include "app/shell/ZLDocumentController.h"

#include "kit/assets/ImageSet.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "kit/utilities/ZLImageUtilities.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/ImageCodecs.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString kConfirmMessage = QStringLiteral("Warning: This is a destructive action");
const QString kConfirmInformative = QStringLiteral(
    "You will not be able to undo or restore to the project's current state. \n\nMAKE A BACKUP!!! \n\n"
    "What to expect: \nThe project will seem to hang for several seconds before closing. You will then have "
    "to manually re-open the project and the new scale should be applied. Are you sure you want to proceed?");

// Keeps undo registration off while the scaling and its possible restoration run, so that a
// failed run leaves the undo history as it was.
class UndoRegistrationPause {
public:
    // Tied to the object's lifetime, so registration comes back even when a setter throws during
    // the scaling. A null manager makes the pause do nothing.
    explicit UndoRegistrationPause(std::shared_ptr<platform::UndoManager> manager) : m_manager(std::move(manager))
    {
        if (m_manager)
            m_manager->disableUndoRegistration();
    }
    ~UndoRegistrationPause()
    {
        if (m_manager)
            m_manager->enableUndoRegistration();
    }
    // A copy would enable registration a second time for a single disable.
    UndoRegistrationPause(const UndoRegistrationPause&) = delete;
    UndoRegistrationPause& operator=(const UndoRegistrationPause&) = delete;

private:
    std::shared_ptr<platform::UndoManager> m_manager;
};

} // namespace

// The values from before the scaling, listed in the order they were changed. Putting stored values
// back is exact, while dividing by the factor could leave rounding errors. The shared pointers
// keep the elements and keyframes alive until then, and fontSize is set only for text elements.
struct ScaleCanvasWindowController::ScaledValues {
    struct Element {
        std::shared_ptr<ZLElement> element;
        QSizeF size;
        QPointF position;
        std::optional<double> fontSize;
    };
    std::vector<Element> elements;
    std::vector<std::pair<std::shared_ptr<ZLPropertyKeyframe>, double>> keyframes;
};

ScaleCanvasWindowController::ScaleCanvasWindowController(std::shared_ptr<ZLDocument> document, QWidget* parent)
    : QDialog(parent, Qt::Sheet)
    , m_document(document)
    , m_scaleTextField(new QLineEdit(QStringLiteral("100"), this))
{
    setObjectName(QStringLiteral("ScaleCanvasWindowController"));
    setWindowTitle(tr("Scale Canvas"));
    auto* layout = new QVBoxLayout(this);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(new QLabel(tr("Scale project by"), this));
    fieldRow->addWidget(m_scaleTextField);
    fieldRow->addWidget(new QLabel(QStringLiteral("%"), this));
    layout->addLayout(fieldRow);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* scale = new QPushButton(tr("Scale"), this);
    // Enter in the percentage field presses Scale.
    scale->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(scale);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { actionCancel(); });
    connect(scale, &QPushButton::clicked, this, [this] { actionScale(); });
}

std::optional<double> ScaleCanvasWindowController::scaleFactorForPercentageText(const QString& text)
{
    // Trimmed on both sides of the sign: " 12.5 % " becomes "12.5 %", then "12.5", which gives
    // 0.125. Only one sign is taken off, so "50%%" is refused as not a number.
    QString trimmed = text.trimmed();
    if (trimmed.endsWith(QLatin1Char('%')))
        trimmed = trimmed.chopped(1).trimmed();
    bool ok = false;
    // Read in double precision: 33.3 is 0.333, not the 0.33300000429 of single precision.
    const double percentage = QLocale::c().toDouble(trimmed, &ok);
    // The finite test is needed because the parser accepts texts such as "inf". The upper limit
    // itself passes: 1000 gives a factor of 10, while 0 and 1000.5 are refused.
    if (!ok || !std::isfinite(percentage) || !(percentage > 0.0) || percentage > double(kMaximumPercentage))
        return std::nullopt;
    return percentage / 100.0;
}

// Gives the index of the chosen button in the alert's list; actionScale relies on Proceed being
// index 0. An installed presenter answers in place of the dialog.
int ScaleCanvasWindowController::presentAlert(const ZLDocumentAlert& alert)
{
    return m_alertPresenter ? m_alertPresenter(alert) : ZLDRunAlert(this, alert);
}

void ScaleCanvasWindowController::actionCancel()
{
    // A code of its own, distinct from the Rejected code 0 that Escape ends a dialog with.
    done(kContinueResponse);
}

// Up to the destination this only checks and asks, so an early return leaves the model as it was.
// From scaleModel on, the run ends either in documentDidSave or with the old values put back.
void ScaleCanvasWindowController::actionScale()
{
    const std::optional<double> factor = scaleFactorForPercentageText(m_scaleTextField->text());
    if (!factor) {
        presentAlert({QStringLiteral("Invalid Scale"),
                      QStringLiteral("Enter a percentage greater than 0 and no more than %1.").arg(kMaximumPercentage),
                      {QStringLiteral("Ok")}});
        return;
    }
    // Held as shared pointers to the end of the method, so that neither object can vanish while an
    // alert or the save panel runs the event loop.
    const std::shared_ptr<ZLDocument> document = m_document.lock();
    const std::shared_ptr<ZLProject> project = document ? document->project() : nullptr;
    if (!project)
        return;
    // The canvas cannot grow past its largest size; the elements would be scaled without it.
    const QSizeF scaledCanvas = project->canvas() ? project->canvas()->size() * *factor : QSizeF();
    // The longer side decides: 800 × 600 at 250 % is tested as 2000. Without a canvas the default
    // QSizeF has sides of -1 and passes.
    if (std::max(scaledCanvas.width(), scaledCanvas.height()) > ZLCanvasElement::maximumSide) {
        presentAlert({QStringLiteral("Invalid Scale"),
                      QStringLiteral("The scaled canvas would be larger than %1 × %1 points.").arg(ZLCanvasElement::maximumSide),
                      {QStringLiteral("Ok")}});
        return;
    }
    if (presentAlert({kConfirmMessage, kConfirmInformative, {QStringLiteral("Proceed"), QStringLiteral("Cancel")}}) != 0)
        return;
    // Asked before the model is scaled: the save panel runs the event loop, and an edit made
    // while it is up would be recorded against scaled values the cancel then takes back.
    const std::optional<QString> destination = saveDestination();
    if (!destination || document->project() != project)
        return; // cancelled, or closed meanwhile: nothing to report

    // Must be set before rescaleImagesForSave, which reads the member and takes no factor of its
    // own.
    m_scaleFactor = *factor;
    // A scale that is put back leaves the document as edited as it was.
    const bool wasEdited = document->isDocumentEdited();
    ScaledValues saved;
    {
        // The block ends the pause before the save begins.
        const UndoRegistrationPause pause(project->undoManager());
        scaleModel(*project, m_scaleFactor, saved);
    }
    // Fills the list that rescaleImagesForSave goes through, so it has to run first.
    collectImageURLs();
    const std::vector<ImageReplacement> replacedImages = rescaleImagesForSave(*project);
    project->clearCanvasFileWrapper();
    if (project->fileWrapper())
        qf_removeSubfileWrapperIfNeeded(*project->fileWrapper(), QStringLiteral("animations"));

    QString error;
    if (!saveDocument(*destination, error)) {
        {
            const UndoRegistrationPause pause(project->undoManager());
            restoreModel(saved);
        }
        putImagesBack(replacedImages);
        // Only a document without edits before the run is marked clean again; one with earlier
        // unsaved edits stays edited.
        if (!wasEdited)
            document->updateChangeCount(platform::Document::ChangeType::Cleared);
        m_imageURLsToUpdate.clear();
        if (!error.isEmpty()) {
            // Shown after everything is put back, because the alert runs the event loop and the
            // user could otherwise meet the scaled values. The error is empty only when
            // saveDocument found no document.
            presentAlert({QStringLiteral("The Project Could Not Be Scaled"),
                          QStringLiteral("Saving the scaled project failed, so nothing was changed: %1").arg(error),
                          {QStringLiteral("Ok")}});
        }
        return;
    }
    documentDidSave();
}

// Records each value before overwriting it, so the record is enough to take the run back. With a
// factor of 0.5, a 200 × 100 element at (40, 20) becomes 100 × 50 at (20, 10), and a font size of
// 24 becomes 12.
void ScaleCanvasWindowController::scaleModel(const ZLProject& project, double factor, ScaledValues& saved)
{
    if (const auto canvas = project.canvas()) {
        for (const auto& element : canvas->elementAndAllDescendantsIncludingMasks()) {
            ScaledValues::Element before{element, element->size(), element->position(), std::nullopt};
            const auto text = std::dynamic_pointer_cast<ZLTextElement>(element);
            if (text)
                before.fontSize = text->fontSize();
            saved.elements.push_back(before);
            // The new values come from the copy in before and are not read back from the element,
            // so a setter that also adjusts another value cannot make that value scale twice.
            element->setSize(QSizeF(before.size.width() * factor, before.size.height() * factor));
            element->setPosition(QPointF(before.position.x() * factor, before.position.y() * factor));
            if (text)
                text->setFontSize(*before.fontSize * factor);
        }
    }
    const auto animations = project.animationsManager();
    if (!animations)
        return;
    for (const auto& animation : animations->allAnimations()) {
        for (const auto& timelines : animation->allElementTimelines()) {
            // Positions are lengths on the canvas and must follow its scale. Either timeline may
            // be null and is then skipped; keyframe times are not touched.
            for (const auto& timeline : {timelines->xPosition(), timelines->yPosition()}) {
                if (!timeline)
                    continue;
                for (const auto& keyframe : timeline->keyframesSortedByTime()) {
                    saved.keyframes.emplace_back(keyframe, keyframe->floatPropertyValue());
                    keyframe->setFloatPropertyValue(keyframe->floatPropertyValue() * factor);
                }
            }
        }
    }
}

// Takes back what scaleModel did; the caller pauses undo registration around it. Elements go back
// last changed first, and within each one the font size comes before size and position, so that
// those two have the last word over anything the font setter alters.
void ScaleCanvasWindowController::restoreModel(const ScaledValues& saved)
{
    for (const auto& [keyframe, value] : saved.keyframes)
        keyframe->setFloatPropertyValue(value);
    for (auto it = saved.elements.rbegin(); it != saved.elements.rend(); ++it) {
        if (it->fontSize) {
            if (const auto text = std::dynamic_pointer_cast<ZLTextElement>(it->element))
                text->setFontSize(*it->fontSize);
        }
        it->element->setSize(it->size);
        it->element->setPosition(it->position);
    }
}

void ScaleCanvasWindowController::collectImageURLs()
{
    // Cleared before the first return, so a document without a package leaves an empty list and
    // not the paths of an earlier run.
    m_imageURLsToUpdate.clear();
    const std::shared_ptr<ZLDocument> document = m_document.lock();
    const std::optional<QString> packagePath = document ? document->fileURL() : std::nullopt;
    if (!packagePath)
        return;
    const QString imagesFolder = QDir(*packagePath).filePath(QStringLiteral("images"));
    // Links are not followed: the rewrite touches only files inside the package.
    QDirIterator walk(imagesFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    const QStringList& types = ImageSet::supportedFileTypes();
    while (walk.hasNext()) {
        const QString path = walk.next();
        // The suffix is the part after the last dot, so "a.b.png" counts as "png". It must match a
        // supported type in its exact case.
        if (types.contains(QFileInfo(path).suffix(), Qt::CaseSensitive))
            m_imageURLsToUpdate.append(path);
    }
}

std::optional<QString> ScaleCanvasWindowController::saveDestination()
{
    const std::shared_ptr<ZLDocument> document = m_document.lock();
    if (!document)
        return std::nullopt;
    if (const std::optional<QString> saved = document->fileURL())
        return saved;
    if (m_saveLocationChooser)
        return m_saveLocationChooser(*document);
    // Where and under which name Save would propose to save it.
    const QString proposed = ZLDocumentController::shared().suggestedSavePath(document);
    const QString chosen = ZLDPackageFileDialog::chooseProjectSaveLocation(this, proposed);
    // The dialog's empty path becomes none, the value actionScale takes as a cancel.
    return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

// Turns a standard exception from the write into false and a text, so that actionScale can put the
// model and bitmaps back instead of being unwound past that code.
bool ScaleCanvasWindowController::saveDocument(const QString& destination, QString& error)
{
    const std::shared_ptr<ZLDocument> document = m_document.lock();
    if (!document)
        return false;
    try {
        // As any save: the recovery copy of the unscaled edits is moved aside, the session noted.
        ZLDocumentController::shared().writeDocument(document, destination, document->fileType());
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
        // An exception without a text still needs one here, since actionScale shows no alert for
        // an empty error.
        if (error.isEmpty())
            error = QStringLiteral("The project could not be written.");
        return false;
    }
    return true;
}

// The bitmaps are rescaled in the tree the save writes, not on disk after it: the save puts them
// in place together with the scaled model, in one package, so no moment on disk has one without
// the other and the package is what the save wrote. A file that cannot be read, rescaled or
// encoded is left as it is.
std::vector<ScaleCanvasWindowController::ImageReplacement> ScaleCanvasWindowController::rescaleImagesForSave(const ZLProject& project) const
{
    std::vector<ImageReplacement> replaced;
    const std::shared_ptr<ZLDocument> document = m_document.lock();
    const std::optional<QString> packagePath = document ? document->fileURL() : std::nullopt;
    const std::shared_ptr<platform::FileWrapper> package = project.fileWrapper();
    if (!packagePath || !package)
        return replaced;
    const QDir packageFolder(*packagePath);
    for (const QString& path : m_imageURLsToUpdate) {
        // Translates the path on disk into steps through the tree: "images/icons/x.png" below the
        // package gives "images", "icons" and "x.png". The loop goes down through the first two,
        // and the last is looked up as the file.
        const QStringList names = packageFolder.relativeFilePath(path).split(QLatin1Char('/'));
        std::shared_ptr<platform::FileWrapper> folder = package;
        // The folder turns null at the first step that is not a directory or has no such child,
        // which ends the loop. A file on disk without a counterpart in the tree is then skipped.
        for (qsizetype i = 0; folder && i + 1 < names.size(); ++i)
            folder = folder->isDirectory() ? folder->child(names[i]) : nullptr;
        const std::shared_ptr<platform::FileWrapper> file = folder && folder->isDirectory() ? folder->child(names.back()) : nullptr;
        if (!file || !file->isRegularFile())
            continue;
        const std::optional<QByteArray> data = rescaledImageData(*file, QFileInfo(path).suffix(), m_scaleFactor);
        if (!data)
            continue;
        const std::shared_ptr<platform::FileWrapper> rescaled = platform::FileWrapper::makeRegularFile(*data, names.back());
        // Removed before the new one is added, so the folder does not hold two wrappers of the
        // same name.
        folder->removeFileWrapper(file);
        folder->addFileWrapper(rescaled);
        // The record keeps the original alive now that its folder has let go of it.
        replaced.push_back({folder, file, rescaled});
    }
    return replaced;
}

// After a save that failed, the document's tree holds its own bitmaps again.
void ScaleCanvasWindowController::putImagesBack(const std::vector<ImageReplacement>& replaced)
{
    // Reverses the swaps, last one first, again removing before adding because both wrappers share
    // a name.
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        it->folder->removeFileWrapper(it->rescaled);
        it->folder->addFileWrapper(it->original);
    }
}

std::optional<QByteArray> ScaleCanvasWindowController::rescaledImageData(const platform::FileWrapper& file, const QString& type, double factor)
{
    // The size is checked before the contents are read, so a file over the limit is not loaded
    // into memory.
    const qint64 size = file.regularFileSize();
    if (size < 0 || size > platform::ImageDecodeLimits {}.maxFileBytes)
        return std::nullopt;
    QByteArray contents;
    // Caught here because an exception leaving the loop in rescaleImagesForSave would lose the
    // record of the swaps already made, with the model already scaled.
    try {
        contents = file.regularFileContents();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::optional<QImage> image = ZLImageUtilities::fromData(contents);
    if (!image)
        return std::nullopt;
    // The target may be fractional: 300 × 200 at 0.333 asks for 99.9 × 66.6, and the scaling call
    // settles the whole pixels.
    const QSizeF target(image->width() * factor, image->height() * factor);
    const std::optional<QImage> scaled = NSImageScaledToFitInSize(*image, target);
    if (!scaled)
        return std::nullopt;
    // Exactly "png" is encoded as PNG; every other suffix goes through the JPEG encoder.
    return type == QStringLiteral("png") ? ZLImageUtilities::pngRepresentation(*scaled) : ZLImageUtilities::jpegRepresentation(*scaled);
}

void ScaleCanvasWindowController::documentDidSave()
{
    // This shared pointer keeps the document alive while closing takes it off the controller's
    // list.
    const std::shared_ptr<ZLDocument> document = m_document.lock();
    if (!document)
        return;
    platform::console::print(QStringLiteral("finished the save???"));
    // Through the document controller, so the document leaves its list and can be opened again.
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto& open = documents.documents();
    // A document that the controller does not list is closed directly.
    if (std::find(open.begin(), open.end(), document) != open.end())
        documents.closeDocument(document);
    else
        document->close();
}
