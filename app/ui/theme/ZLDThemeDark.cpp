/*
 * Supplies the light-named folder picture, for dark backgrounds, selected or not.
 */
#include "app/ui/theme/ZLDThemeDark.h"

#include "app/ui/support/ZLDImage.h"

QImage ZLDThemeDark::folderImage() const { return ZLDImage::imageNamed(QStringLiteral("folder_light")); }
QImage ZLDThemeDark::folderImageSelected() const { return folderImage(); }
