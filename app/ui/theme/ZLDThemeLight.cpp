/*
 * Supplies the dark-named folder picture, for light backgrounds, selected or not.
 */
#include "app/ui/theme/ZLDThemeLight.h"

#include "app/ui/support/ZLDImage.h"

QImage ZLDThemeLight::folderImage() const { return ZLDImage::imageNamed(QStringLiteral("folder_dark")); }
QImage ZLDThemeLight::folderImageSelected() const { return folderImage(); }
