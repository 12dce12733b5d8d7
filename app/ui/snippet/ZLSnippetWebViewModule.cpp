#include "app/ui/snippet/ZLSnippetWebViewModule.h"

#include "app/snippetview/ZLSnippetWebView.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

#include <unistd.h>

namespace {

struct LoadedModule {
    ZLCreateSnippetWebViewFunction createView = nullptr;
    ZLShowSnippetPageFunction showPage = nullptr;
    QString errorString;
};

QStringList moduleCandidates()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates.append(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(ZALTRO_SNIPPET_VIEW_MODULE_NAME)));
    candidates.append(QStringLiteral(ZALTRO_SNIPPET_VIEW_MODULE_PATH));
    return candidates;
}

// The web engine refuses to run as root with its sandbox and ends the whole process instead; its
// documented switch for running as root turns the sandbox off. Set before the engine is loaded,
// and only as root: for any other user the sandbox stays on.
void allowWebEngineToRunAsRoot()
{
    if (::getuid() == 0 || ::geteuid() == 0)
        qputenv(ZLSnippetWebViewModule::kDisableSandboxVariable, "1");
}

LoadedModule load()
{
    allowWebEngineToRunAsRoot();
    LoadedModule module;
    QStringList errors;
    for (const QString& path : moduleCandidates()) {
        QLibrary library(path);
        if (!library.load()) {
            errors.append(library.errorString());
            continue;
        }
        // The library stays loaded for the rest of the process: its views may live until exit.
        module.createView = reinterpret_cast<ZLCreateSnippetWebViewFunction>(library.resolve(kZLCreateSnippetWebViewSymbol));
        module.showPage = reinterpret_cast<ZLShowSnippetPageFunction>(library.resolve(kZLShowSnippetPageSymbol));
        if (module.createView && module.showPage)
            return module;
        errors.append(path + QStringLiteral(": not a snippet view module"));
        module = {};
    }
    module.errorString = errors.join(QLatin1Char('\n'));
    return module;
}

const LoadedModule& loadedModule()
{
    static const LoadedModule module = load();
    return module;
}

} // namespace

QWidget* ZLSnippetWebViewModule::createView(QWidget* parent, std::function<void()> failed)
{
    const LoadedModule& module = loadedModule();
    return module.createView ? module.createView(parent, std::move(failed)) : nullptr;
}

void ZLSnippetWebViewModule::showPage(QWidget* view, const QString& html, const QUrl& baseURL)
{
    const LoadedModule& module = loadedModule();
    if (view && module.showPage)
        module.showPage(view, html, baseURL);
}

QString ZLSnippetWebViewModule::errorString()
{
    return loadedModule().errorString;
}
