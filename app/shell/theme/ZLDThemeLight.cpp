/*
 * Supplies the light theme's folder picture, the same whether selected or not.
 */
#include "app/shell/theme/ZLDThemeLight.h"

#include "app/shell/support/ZLDImage.h"

QImage ZLDThemeLight::folderImage() const { return ZLDImage::imageNamed(QStringLiteral("folder_dark")); }
QImage ZLDThemeLight::folderImageSelected() const { return folderImage(); }
