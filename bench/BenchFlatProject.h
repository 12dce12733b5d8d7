#pragma once
// The large flat benchmark project: `count` image elements on the canvas, sharing one image.
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"

#include <QImage>
#include <memory>

// Image element `i` of the large benchmark projects: "Element i", showing the image, its place
// spread over a canvas of 2000 x 2000.
inline std::shared_ptr<ZLImageElement> benchImageElement(int i, const QString& imageIdentifier, double side = 20)
{
    auto image = ZLImageElement::create();
    image->setName(QStringLiteral("Element %1").arg(i));
    image->setImageIdentifier(imageIdentifier);
    image->setSize(QSizeF(side, side));
    image->setPosition(QPointF(10 + (i * 7) % 1980, 10 + (i * 13) % 1980));
    return image;
}

// The one opaque picture every element of the large benchmark projects shows.
inline std::shared_ptr<ImageSet> benchPicture()
{
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(QColor(40, 120, 220));
    return std::make_shared<ImageSet>(picture, ImageSet::Scale::x1, ImageSet::Format::png);
}

// Writes the project with `canvas` as its element tree as a package to `path`.
inline void writeBenchPackage(const std::shared_ptr<ZLProject>& project, const std::shared_ptr<ZLCanvasElement>& canvas, const QString& path)
{
    project->setCanvas(canvas);
    canvas->setProject(project);
    project->updateDocFileWrapper();
    platform::PackageWriter().write(*project->fileWrapper(), path);
}

// Writes a package of `count` image elements named "Element 0" on, flat on the canvas. The tree
// is built before it joins the project, so that building it costs no name checks.
// With `inOneGroup`, the elements are the children of one group, the canvas's only child.
inline void writeFlatProject(const QString& path, int count, bool inOneGroup = false)
{
    platform::console::Capture quiet;
    const auto canvas = ZLCanvasElement::create();
    canvas->setSize(QSizeF(2000, 2000));
    const auto imageSet = benchPicture();
    std::shared_ptr<ZLElement> parent = canvas;
    if (inOneGroup) {
        const auto group = ZLGroupElement::create();
        group->setName(QStringLiteral("Group"));
        canvas->insertSubelement(group, 0);
        parent = group;
    }
    for (int i = 0; i < count; ++i)
        parent->insertSubelement(benchImageElement(i, imageSet->identifier()), parent->subelementCount());
    const auto project = ZLProject::newProjectForDocument(nullptr);
    project->imageSetManager()->addImageSet(imageSet);
    project->animationsManager()->addNewEmptyAnimation();
    project->animationsManager()->setSelectedAnimation(nullptr);
    writeBenchPackage(project, canvas, path);
}
