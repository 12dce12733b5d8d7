// The application ends while a job draws the canvas's preview: whichever way it ends (Quit, the
// last window closed, a termination signal), the drawing is stopped between layers and waited for
// before the application object and Qt go, and the process ends with status 0 and no sanitizer
// report. The application's end is its process's end: each way runs in a process of its own, this
// program again with the way named in its environment, run as the executable runs the application.
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDApplicationRun.h"
#include "app/shell/ZLDocumentController.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/Layer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kWayVariable[] = "ZALTRO_TEST_END_WHILE_DRAWING";

std::atomic<int> g_drawingsBegun{0};

// A drawing that lasts until its work is asked to stop, as a long one on a slow machine does: a
// copy of it drawn in the background (the preview's copy of the canvas) waits in its drawContent
// until then. Drawn once the application object is being destroyed, it ends the process at once
// with a message: the fault looked for, which in a real drawing is a crash in the fonts.
class SlowDrawingLayer : public platform::Layer {
public:
    SlowDrawingLayer() = default;
    std::shared_ptr<platform::Layer> makeCopy() const override
    {
        auto copy = std::shared_ptr<SlowDrawingLayer>(new SlowDrawingLayer(*this));
        copy->m_inBackground = true;
        return copy;
    }
    int contentPrimitiveCount() const override { return 1; }
    void drawContent(QPainter& painter, const QRectF& bounds) const override
    {
        if (m_inBackground && !platform::dispatch::isMainThread()) {
            ++g_drawingsBegun;
            while (!platform::dispatch::stopRequested()) {
                if (QCoreApplication::closingDown()) {
                    std::fputs("A background drawing ran on while the application was destroyed\n", stderr);
                    std::abort();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        painter.fillRect(bounds, Qt::darkBlue);
    }

private:
    SlowDrawingLayer(const SlowDrawingLayer&) = default;
    bool m_inBackground = false;
};

// Closes the windows on screen one at a time (a closed document window brings up the welcome
// window, whose close is the last one).
void closeAWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->close();
            return;
        }
    }
}

void endTheApplicationWay(const QByteArray& way, ZLDApplicationRun& run)
{
    if (way == "quit") {
        for (QAction* action : run.delegate().applicationShortcutActions()) {
            if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q))
                action->trigger();
        }
    } else if (way == "last-window") {
        closeAWindow();
    } else if (way == "signal") {
        ::kill(::getpid(), SIGTERM);
    }
}

// The child: the application with a document whose canvas takes long to draw; once its preview's
// drawing has begun, the application is ended the way named.
void runTheApplicationAndEndItWhileDrawing(const QByteArray& way)
{
    ZLDApplicationRun run(*qApp);
    QTimer poll;
    const int status = run.exec({}, [&] {
        const std::shared_ptr<ZLDocument> document = ZLDocumentController::shared().newDocument();
        const std::shared_ptr<ZLCanvasElement> canvas = document->project()->canvas();
        // Several: one being drawn when the stop comes, and the others never begun.
        for (int i = 0; i < 3; ++i) {
            auto layer = std::make_shared<SlowDrawingLayer>();
            layer->setBounds(QRectF(0, 0, 100, 100));
            layer->setPosition(QPointF(100 + 50 * i, 100));
            canvas->canvasLayer()->addSublayer(layer);
        }
        document->project()->prepareCanvasPreview();
        // Quit and the signal are asked once; windows are closed until none is left.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (g_drawingsBegun.load() == 0)
                return;
            if (way != "last-window")
                poll.stop();
            endTheApplicationWay(way, run);
        });
        poll.start(20);
    });
    poll.stop();
    EXPECT_EQ(status, 0);
    // The drawing stopped in the layer it was drawing: the layers after it were not begun.
    EXPECT_EQ(g_drawingsBegun.load(), 1);
}

TEST(ZLDQuitWhileDrawing, EveryWayOfEndingStopsTheDrawingAndEndsCleanly)
{
    if (const QByteArray way = qgetenv(kWayVariable); !way.isEmpty()) {
        runTheApplicationAndEndItWhileDrawing(way);
        return;
    }
    for (const char* way : {"quit", "last-window", "signal"}) {
        SCOPED_TRACE(way);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kWayVariable), QString::fromLatin1(way));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ZLDQuitWhileDrawing.EveryWayOfEndingStopsTheDrawingAndEndsCleanly")});
        ASSERT_TRUE(child.waitForStarted(30000));
        const bool ended = child.waitForFinished(150000);
        if (!ended)
            child.kill();
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
        ASSERT_TRUE(ended) << output.toStdString() << errors.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer")) || errors.contains(QStringLiteral("runtime error")))
            << errors.toStdString();
    }
}

} // namespace
