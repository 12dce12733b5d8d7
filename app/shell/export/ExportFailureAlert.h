#pragma once
// Tells the user that an export failed and why: the console line "error: " with the reason and
// the alert "The export failed." with the reason as its informative text.
#include <QString>

class ExportFailureAlert {
public:
    ExportFailureAlert() = delete;
    static void show(const QString& reason);
};
