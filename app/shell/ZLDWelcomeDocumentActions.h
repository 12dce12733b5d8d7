#pragma once
// The welcome window's document actions, served by the shared document controller. A sample
// package from the application's resources is never opened in place: it opens as a new, untitled
// project, so that saving it asks where and never writes into the resources.
#include "app/shell/OnboardDocumentActions.h"

#include <QString>

class ZLDWelcomeDocumentActions {
public:
    ZLDWelcomeDocumentActions() = delete;

    // Actions on the shared document controller.
    static OnboardDocumentActions make();
    // True when `path` lies inside `folder` (both resolved, links followed).
    static bool isInsideFolder(const QString& path, const QString& folder);
};
