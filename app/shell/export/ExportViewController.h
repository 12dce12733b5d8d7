#pragma once
// The content of the export sheet: the "Options" / "Animations" switch over the two tabs, the
// live preview beside them, the dismiss and export buttons, and the progress overlay shown while
// the preview exports a movie or frames (it is told through ExportRenderObserver) or while the
// code export runs.
//
// The export button exports the whole project as code into a folder, in the background under
// the progress overlay with Cancel (BackgroundExport): the project's notifications are paused
// from the folder panel to the export's end, and the result is merged into the folder only after
// the job completed. Closing the sheet cancels an export that runs (code, movie or frames):
// nothing is delivered. One export runs at a time: while one runs the export button and the tabs
// are disabled and further presses do nothing, and every ending (panel cancelled, completed,
// failed, cancelled) enables them again and resumes the notifications. A failure is told to the user with its reason.
#include "app/shell/export/ExportRenderObserver.h"
#include "app/ui/theme/ZLDThemeWatcher.h"
#include "kit/export/ExportOptions.h"

#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>

class BackgroundExport;
class ExportAnimationsViewController;
class ExportEndGuard;
class ExportOptionsViewController;
class ExportPreviewViewController;
class ExportProgressViewController;
class ExportWindow;
class ZLDSegmentedControl;
class ZLDocument;
class ZaltroExporter;

class ExportViewController : public QWidget, public ExportRenderObserver, public ZLDThemeWatcher {
    Q_OBJECT
public:
    // The return code with which the sheet ends: the platform's "continue" response.
    static constexpr int kSheetReturnCode = -1002;

    explicit ExportViewController(QWidget* parent = nullptr);
    ~ExportViewController() override;

    // The exporter of the last code export started, or null.
    std::shared_ptr<ZaltroExporter> exporter() const;
    ZLDSegmentedControl* segmentedControl() const { return m_segmentedControl; }
    QTabWidget* exportTabVC() const { return m_exportTabVC; }
    ExportOptionsViewController* exportOptionsVC() const { return m_exportOptionsVC; }
    ExportPreviewViewController* exportPreviewVC() const { return m_exportPreviewVC; }
    ExportAnimationsViewController* exportAnimationsVC() const { return m_exportAnimationsVC; }
    ExportProgressViewController* exportProgressVC() const { return m_exportProgressVC; }
    QPushButton* exportButton() const { return m_exportButton; }
    QPushButton* dismissButton() const { return m_dismissButton; }
    bool codeExportRunning() const { return m_codeExportRunning; }
    BackgroundExport* codeExport() const { return m_codeExport; }

    // Each time the sheet is about to show: theme, then the preview and the tabs get the document.
    void viewWillAppear();
    // Each time the sheet was closed: an export that runs is cancelled, and the preview lets go
    // of its copy of the canvas.
    void viewDidDisappear();
    void segmentedControlChanged();
    void exportGeneratedCode();
    void dismissSheet();

    // ExportRenderObserver
    void renderDidStart() override;
    void renderDidProgress(float progress) override;
    void renderDidFinish() override;

    void receiveThemeChangeNotification(const platform::Notification&) override { applyTheme(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ExportWindow* exportWindow() const;
    std::shared_ptr<ZLDocument> windowDocument() const;
    void applyTheme();
    void runCodeExport(const CodeExportOptions& options, const QString& folder, std::function<void()> ended);
    // Removes the old image folder or catalogue the options replace, then merges the result.
    static bool deliverCode(const CodeExportOptions& options, const QString& result, const QString& folder,
                            const QString& projectName, QString* error);
    void codeExportDidEnd();
    void updateControls();

    ZLDSegmentedControl* m_segmentedControl;
    QTabWidget* m_exportTabVC;
    ExportOptionsViewController* m_exportOptionsVC;
    ExportPreviewViewController* m_exportPreviewVC;
    ExportAnimationsViewController* m_exportAnimationsVC;
    ExportProgressViewController* m_exportProgressVC;
    BackgroundExport* m_codeExport;
    QPushButton* m_dismissButton;
    QPushButton* m_exportButton;
    bool m_codeExportRunning = false;
    bool m_renderRunning = false;
    bool m_watchingTheme = false;
};
