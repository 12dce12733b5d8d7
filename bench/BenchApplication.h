#pragma once
// The widgets application of a benchmark that opens document windows: offscreen when there is no
// display, and with settings (recent documents, the session) of this run only.
#include "kit/utilities/ZLBlockPool.h"
#include "platform/foundation/AllocatorTuning.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QApplication>
#include <QTemporaryDir>

class BenchApplication {
public:
    BenchApplication(int& argc, char** argv)
        : m_environmentReady(prepareEnvironment(m_settings))
        , m_application(argc, argv)
    {
        QApplication::setApplicationName(QStringLiteral("Zaltro"));
        QApplication::setOrganizationName(QStringLiteral("Zaltro"));
        ZLBlockPool::prepareChunksAhead(true); // as the application's main() does
        platform::prepareTextBlendingTables(); // so does this
    }

    QApplication& application() { return m_application; }

private:
    static bool prepareEnvironment(const QTemporaryDir& settings)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", settings.filePath(QStringLiteral("config")).toUtf8());
        return true;
    }

    // First, before anything allocates: the application's allocator settings.
    bool m_allocatorTuned = (platform::keepFreedMemoryForReuse(), true);
    QTemporaryDir m_settings;
    bool m_environmentReady;
    QApplication m_application;
};
