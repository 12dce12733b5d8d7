#pragma once
// Tells the user that an export failed and why: the console line "error: " with the reason and
// the alert "The export failed." with the reason as its informative text; an export refused
// before it began is told as what can't be exported.
#include <QString>

class ExportFailureAlert {
public:
    ExportFailureAlert() = delete;
    static void show(const QString& reason);
    // An export refused before it began: "<subject> can't be exported." with the reason, where
    // `subject` is "“Name”" of an animation or "The project".
    static void showRefusal(const QString& subject, const QString& reason);
};
