/*
 * Fixes the inherited flag to light; the folder accessors are not virtual.
 */
#pragma once
// The "Light" theme.
#include "app/ui/theme/ZLDTheme.h"

class ZLDThemeLight : public ZLDTheme {
public:
    ZLDThemeLight() : ZLDTheme(false) {}

    QImage folderImage() const;
    QImage folderImageSelected() const;
};
