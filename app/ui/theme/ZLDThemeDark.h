/*
 * Fixes the inherited flag to dark; the folder accessors are not virtual.
 */
#pragma once
// The "Dark" theme.
#include "app/ui/theme/ZLDTheme.h"

class ZLDThemeDark : public ZLDTheme {
public:
    ZLDThemeDark() : ZLDTheme(true) {}

    QImage folderImage() const;
    QImage folderImageSelected() const;
};
