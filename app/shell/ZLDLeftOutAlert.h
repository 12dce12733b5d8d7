#pragma once
// The alert that tells what an opened project (or an import of files) left out: at once how many
// parts each reason left out, then the parts themselves in a list of bounded length (the first of each reason, and how
// many more there are), so that it reads the same for one missing image and for half a million.
#include "platform/foundation/Alert.h"

class ZLLeftOutParts;

class ZLDLeftOutAlert {
public:
    ZLDLeftOutAlert() = delete;
    // The list names at most this many parts in all, shared out among the reasons.
    static constexpr qsizetype kListedParts = 300;
    // `documentName` is the package's file name.
    static platform::Alert alertFor(const ZLLeftOutParts& leftOut, const QString& documentName);
    // The same for the files of an import, a drop or a mask chosen that were not taken.
    static platform::Alert importAlertFor(const ZLLeftOutParts& notImported);

private:
    static platform::Alert alertWithMessage(const ZLLeftOutParts& leftOut, const QString& messageText);
};
