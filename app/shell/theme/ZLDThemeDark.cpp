/*
 * Supplies the dark theme's folder picture, the same whether selected or not.
 */
#include "app/shell/theme/ZLDThemeDark.h"

#include "app/shell/support/ZLDImage.h"

QImage ZLDThemeDark::folderImage() const { return ZLDImage::imageNamed(QStringLiteral("folder_light")); }
QImage ZLDThemeDark::folderImageSelected() const { return folderImage(); }
