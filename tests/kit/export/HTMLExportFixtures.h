#pragma once
// Projects for the web page tests, built on the code generation fixture, and the helpers that
// write an exported page and run node on it.
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

namespace htmltest {

using namespace codegentest;

// An image set of its own pixels, named `name`.
inline std::shared_ptr<ImageSet> imageSetOf(Project& p, const QString& identifier, const QString& name, const QImage& pixels,
                                            ImageSet::Scale scale = ImageSet::Scale::scale1X,
                                            ImageSet::Format format = ImageSet::Format::png)
{
    auto set = std::make_shared<ImageSet>(identifier, pixels, scale, format);
    set->setName(name);
    p.project->imageSetManager()->add(set);
    return set;
}

inline QImage solidImage(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Runs node with `arguments` from the source tree; answers the exit code, with the output in `log`.
inline int runNode(const QStringList& arguments, QString* log = nullptr, int timeoutMs = 120000)
{
    QProcess node;
    node.setWorkingDirectory(testsupport::sourcePath(QString()));
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(QStringLiteral("node"), arguments);
    if (!node.waitForFinished(timeoutMs)) {
        node.kill();
        node.waitForFinished();
        if (log)
            *log = QStringLiteral("node timed out");
        return -1;
    }
    if (log)
        *log = QString::fromUtf8(node.readAll());
    return node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1;
}

} // namespace htmltest
