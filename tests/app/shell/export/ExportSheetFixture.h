#pragma once
// A document window with a small project (a 64 x 48 canvas, one box, the animation "Spin" of
// 400 ms and an animation without keyframes) and its export sheet opened through the window's
// Export command; the project and the sheet are also made on their own, over any window.
// Folder panels are answered from a queue of folders (empty: cancel).
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/export/ExportAnimationsViewController.h"
#include "app/shell/export/ExportPreviewViewController.h"
#include "app/shell/export/ExportProgressViewController.h"
#include "app/shell/export/ExportViewController.h"
#include "app/shell/export/ExportWindow.h"
#include "app/shell/export/ShareAnimationCellView.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/graphics/Color.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace exportsheettest {

class PanelAnswers {
public:
    PanelAnswers()
    {
        ZLDOpenPanel::setChooser([this](const ZLDOpenPanel::Options& options) {
            EXPECT_FALSE(options.canChooseFiles);
            EXPECT_TRUE(options.canChooseDirectories);
            EXPECT_EQ(options.message, QStringLiteral("Export"));
            ++panelsShown;
            if (onPanel)
                onPanel(options);
            if (m_folders.empty())
                return QStringList();
            const QString folder = m_folders.front();
            m_folders.pop_front();
            return folder.isEmpty() ? QStringList() : QStringList {folder};
        });
    }
    ~PanelAnswers() { ZLDOpenPanel::setChooser(nullptr); }
    void answer(const QString& folder) { m_folders.push_back(folder); }

    // Runs with the panel's options before it answers (the FPS field is typed into here).
    std::function<void(const ZLDOpenPanel::Options&)> onPanel;
    int panelsShown = 0;

private:
    std::deque<QString> m_folders;
};

// The small project above, built into `project`.
struct SpinningBox {
    explicit SpinningBox(std::shared_ptr<ZLProject> into)
        : project(std::move(into))
    {
        project->canvas()->setSize(QSizeF(64, 48));
        box = ZLGroupElement::create();
        project->canvas()->insertSubelement(box, 0);
        box->setSize(QSizeF(16, 16));
        box->setPosition(QPointF(8, 8));
        box->setBackgroundColor(platform::Color {1, 0, 0, 1});
        spin = ZLAnimation::create();
        spin->setName(QStringLiteral("Spin"));
        project->animationsManager()->addAnimation(spin);
        auto bundle = ZLElementTimelines::create();
        spin->addTimelineGroup(bundle, box->identifier());
        auto line = ZLKeyedPropertyTimeline::create(box, ZLKeyedPropertyType::XPosition, spin);
        bundle->setXPosition(line);
        line->setFloatPropertyValueAtTimeInMS(8, 0);
        line->setFloatPropertyValueAtTimeInMS(40, 400);
        auto still = ZLAnimation::create();
        still->setName(QStringLiteral("Still"));
        project->animationsManager()->addAnimation(still);
    }

    // A minute of movie: far longer than a cancel takes to reach the job.
    void lengthenSpinToAMinute() const
    {
        project->animationsManager()->setSelectedAnimation(spin);
        box->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(20, 60000);
        project->animationsManager()->setSelectedAnimation(nullptr);
    }

    std::shared_ptr<ZLProject> project;
    std::shared_ptr<ZLElement> box;
    std::shared_ptr<ZLAnimation> spin;
};

// The export sheet of the window of `wc`, opened through the window's Export command.
inline ExportWindow* openExportSheet(ZLDWindowController& wc)
{
    wc.makeWindow();
    wc.validateCommands();
    QAction* command = wc.commands()->action(QStringLiteral("exportGeneratedCode:"));
    EXPECT_TRUE(command && command->isEnabled()) << "the window's Export command is enabled";
    if (command)
        command->trigger();
    return wc.window()->findChild<ExportWindow*>(QStringLiteral("ExportWindowIdentifier"));
}

// Starts the minute-long movie of "Spin" from the sheet showing `content` into `folder` and waits
// until its frames are being written; false when it ended before.
inline bool startLongMovieExport(const SpinningBox& made, ExportViewController& content, PanelAnswers& panels,
                                 const QString& folder)
{
    made.lengthenSpinToAMinute();
    panels.answer(folder);
    content.exportAnimationsVC()->shareCellAtRow(0)->movButton()->click();
    testsupport::pumpEventsUntil(
        [&content] { return content.exportProgressVC()->progress() > 0.0f || !content.exportPreviewVC()->exportRunning(); },
        60000);
    return content.exportPreviewVC()->exportRunning();
}

struct SheetFixture {
    SheetFixture()
        : made(window.document->project())
        , box(made.box)
        , spin(made.spin)
        , sheet(openExportSheet(*window.wc))
        , content(sheet ? sheet->contentViewController() : nullptr)
    {
    }
    ~SheetFixture()
    {
        // No export of one test may still hold the process's export folder for the next.
        if (content) {
            testsupport::pumpEventsUntil(
                [this] { return !content->codeExportRunning() && !content->exportPreviewVC()->exportRunning(); }, 60000);
        }
    }

    std::shared_ptr<ZLProject> project() const { return window.document->project(); }
    ExportPreviewViewController* preview() const { return content->exportPreviewVC(); }
    ExportAnimationsViewController* animationsTab() const { return content->exportAnimationsVC(); }

    shelltest::DocumentFixture window;
    SpinningBox made;
    std::shared_ptr<ZLElement> box;
    std::shared_ptr<ZLAnimation> spin;
    ExportWindow* sheet = nullptr;
    ExportViewController* content = nullptr;
};

using shelltest::entriesOf;
using shelltest::readFile;
using shelltest::writeFile;

// ffprobe's "codec_type,width,height" of the first stream and the container's duration, or the error.
inline QString probeMovie(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_type,width,height:format=duration", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QStringLiteral("ffprobe failed: ") + QString::fromUtf8(probe.readAllStandardError());
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

} // namespace exportsheettest
