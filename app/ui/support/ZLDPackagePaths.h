#pragma once
// A project is a folder ending in ".zaltro" that the user handles as one document: dialogs
// choose it rather than enter it, and nothing is ever saved inside one.
#include <QString>

class ZLDPackagePaths {
public:
    static const QString& extension();   // ".zaltro"

    // `path` is a folder named like a project.
    static bool isPackage(const QString& path);
    // The outermost project folder that holds `path` (not `path` itself), as written or once
    // links are resolved; empty when none does.
    static QString enclosingPackage(const QString& path);
    // The project that a name typed in `folder` means: "T" or "T.zaltro" when "T.zaltro" is a
    // project there; empty otherwise.
    static QString packageNamedIn(const QString& folder, const QString& typed);
};
