#include "app/shell/ZLDAutomationScript.h"

#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDOpenPanel.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "app/shell/export/ExportAnimationsViewController.h"
#include "app/shell/export/ExportViewController.h"
#include "app/shell/export/ExportWindow.h"
#include "kit/document/ZLDocument.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/foundation/Console.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kStepIntervalMS = 100;
constexpr int kMaximumWaitSteps = 600;

ZLDWindowController* firstWindowController()
{
    for (const auto& document : ZLDocumentController::shared().documents())
        for (const auto& controller : document->windowControllers())
            if (auto* wc = dynamic_cast<ZLDWindowController*>(controller.get()); wc && wc->window())
                return wc;
    return nullptr;
}

ExportViewController* openExportSheet(ZLDWindowController* wc)
{
    auto* sheet = wc ? wc->window()->findChild<ExportWindow*>(QStringLiteral("ExportWindowIdentifier")) : nullptr;
    return sheet && sheet->isVisible() ? sheet->contentViewController() : nullptr;
}

} // namespace

bool ZLDAutomationScript::startFromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable(kEnvironmentVariable);
    if (path.isEmpty())
        return false;
    // Only a regular file of script size: a pipe would block the launch and a device or a
    // huge file would be read without end.
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > kMaximumScriptSize || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        platform::console::print(QStringLiteral("automation failed: cannot read ") + path);
        return false;
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.read(kMaximumScriptSize)).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    new ZLDAutomationScript(lines, parent);
    return true;
}

ZLDAutomationScript::ZLDAutomationScript(QStringList lines, QObject* parent)
    : QObject(parent)
    , m_lines(std::move(lines))
{
    m_timer.setInterval(kStepIntervalMS);
    connect(&m_timer, &QTimer::timeout, this, &ZLDAutomationScript::step);
    m_timer.start();
}

void ZLDAutomationScript::step()
{
    if (m_lines.isEmpty()) {
        m_timer.stop();
        return;
    }
    const QString line = m_lines.front();
    if (m_waitedSteps == 0)
        platform::console::print(QStringLiteral("automation: ") + line);
    if (run(line)) {
        m_lines.removeFirst();
        m_waitedSteps = 0;
    } else if (++m_waitedSteps > kMaximumWaitSteps) {
        fail(line);
    }
}

// True when the line is done; false to try it again at the next step.
bool ZLDAutomationScript::run(const QString& line)
{
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1);
    ZLDWindowController* wc = firstWindowController();
    if (verb == QLatin1String("folder")) {
        ZLDOpenPanel::setChooser([argument](const ZLDOpenPanel::Options&) { return QStringList {argument}; });
        return true;
    }
    if (verb == QLatin1String("wait-file"))
        return QFileInfo::exists(argument);
    if (verb == QLatin1String("quit")) {
        m_timer.stop();
        QApplication::quit();
        return true;
    }
    if (!wc)
        return false; // the window is not up yet
    if (verb == QLatin1String("command")) {
        wc->validateCommands();
        QAction* action = wc->commands()->action(argument);
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }
    if (verb == QLatin1String("movie")) {
        ExportViewController* sheet = openExportSheet(wc);
        if (!sheet)
            return false;
        ExportAnimationsViewController* tab = sheet->exportAnimationsVC();
        for (size_t row = 0; row < tab->animations().size(); ++row) {
            if (tab->animations()[row]->name() == argument) {
                ShareAnimationCellView* cell = tab->shareCellAtRow(int(row));
                if (!cell || !cell->movButton()->isEnabled())
                    return false;
                cell->movButton()->click();
                return true;
            }
        }
        return false;
    }
    fail(line);
    return false;
}

void ZLDAutomationScript::fail(const QString& line)
{
    m_timer.stop();
    m_lines.clear();
    platform::console::print(QStringLiteral("automation failed: ") + line);
    QApplication::exit(1);
}
