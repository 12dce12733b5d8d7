#pragma once
// The welcome window's document actions, served by the shared document controller. A sample
// package from the application's resources is never opened in place: it is copied into a new
// folder of the user's sample folder first, so that saving it never writes into the resources.
#include "app/shell/OnboardDocumentActions.h"

#include <QString>
#include <optional>

class ZLDWelcomeDocumentActions {
public:
    ZLDWelcomeDocumentActions() = delete;

    // Where sample copies go: "Samples" in the user's application data folder.
    static QString standardSampleCopiesFolder();
    // Actions on the shared document controller; samples are copied under `sampleCopiesFolder`.
    static OnboardDocumentActions make(const QString& sampleCopiesFolder = standardSampleCopiesFolder());
    // True when `path` lies inside `folder` (both resolved, links followed).
    static bool isInsideFolder(const QString& path, const QString& folder);
    // Copies the package folder into a new, uniquely named folder under `destinationRoot`;
    // answers the copy's path, or none with `error` set (nothing is left behind on failure).
    static std::optional<QString> copyPackage(const QString& package, const QString& destinationRoot, QString* error);
};
