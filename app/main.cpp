// The zaltro executable: a widgets application. Arguments that name project packages open them.
#include "app/shell/ZLDApplicationRun.h"
#include "app/shell/ZLDAutomationScript.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/foundation/AllocatorTuning.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::keepFreedMemoryForReuse();
    ZLBlockPool::prepareChunksAhead(true);
    QApplication application(argc, argv);
    platform::prepareTextBlendingTables();
    ZLDApplicationRun run(application);
    return run.exec(QApplication::arguments().mid(1), [&application] { ZLDAutomationScript::startFromEnvironment(&application); });
}
