#pragma once
// The window's source export with fixed settings: the project's images and its Objective-C
// source for iOS, not clipped to the canvas, run in the background under the progress panel over
// the host widget (BackgroundExport); the result is merged into the chosen folder when the job
// completes, and a failure is told to the user. One export runs at a time; it is cancelled when
// this object goes (with its window).
#include "app/shell/export/BackgroundExport.h"

#include <QString>
#include <memory>

class ZLProject;

class ObjectiveCSourceExport : public BackgroundExport {
    Q_OBJECT
public:
    // `host` (may be null: no overlay) is the widget the progress overlay covers.
    explicit ObjectiveCSourceExport(QWidget* host, QObject* parent = nullptr);

    // The request the export makes.
    static CodeExportOptions options();

    // Starts exporting `project` into `folder`; false (and nothing starts) while one runs.
    bool start(const std::shared_ptr<ZLProject>& project, const QString& folder);
};
