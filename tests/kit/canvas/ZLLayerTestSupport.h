#pragma once
// Fixtures of the live-layer tests: a document double with a selection manager and a visual time,
// a project made as a new document makes it, image sets of one colour, and the point helpers
// that compare what the layer tree draws with where the model puts things.
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/timelines/ZLAnimation.h"
#include "tests/kit/model/ModelTestSupport.h"
#include "platform/foundation/UserDefaults.h"

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace layertest {

class LayerTestDocument : public modeltest::TestDocument {
public:
    std::shared_ptr<ZLElementSelectionManager> selectionManager() const override { return m_selection; }
    int32_t visualTimeInMS() const override { return m_visualTime; }

    std::shared_ptr<ZLElementSelectionManager> m_selection;
    int32_t m_visualTime = 0;
};

struct LayerFixture {
    std::shared_ptr<LayerTestDocument> document = std::make_shared<LayerTestDocument>();
    std::shared_ptr<ZLProject> project;
    std::shared_ptr<ZLAnimation> animation;

    LayerFixture()
    {
        project = ZLProject::newProjectForDocument(document);
        document->m_project = project;
        document->m_selection = ZLElementSelectionManager::create(project);
        project->undoManager()->setGroupsByEvent(false);
    }

    std::shared_ptr<ZLCanvasElement> canvas() const { return project->canvas(); }

    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> element, const QString& name, const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        element->setName(name);
        const std::shared_ptr<ZLElement> into = parent ? parent : std::static_pointer_cast<ZLElement>(canvas());
        into->insertSubelement(element, into->subelements().size());
        return element;
    }

    // An element of `size` at `position` with the default anchor point.
    template <class T>
    std::shared_ptr<T> addPlaced(std::shared_ptr<T> element, const QString& name, const QPointF& position, const QSizeF& size,
                                 const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        add(element, name, parent);
        element->setSize(size);
        element->setPosition(position);
        return element;
    }

    // Makes an animation named "Walk" the shown one (animate mode).
    void selectAnimation()
    {
        if (!animation) {
            animation = ZLAnimation::create();
            animation->setName(QStringLiteral("Walk"));
            project->animationsManager()->addAnimation(animation);
        }
        project->animationsManager()->setSelectedAnimation(animation);
    }
    void selectSetupMode() { project->animationsManager()->setSelectedAnimation(nullptr); }

    // A library image set of one colour, `pixels` wide and high.
    std::shared_ptr<ImageSet> addImageSet(const QColor& color, const QSize& pixels, ImageSet::Scale scale = ImageSet::Scale::x1)
    {
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(color);
        auto set = std::make_shared<ImageSet>(image, scale, ImageSet::Format::png);
        project->imageSetManager()->addImageSet(set);
        return set;
    }

    void setZoom(double zoom) { project->preferences()->setCanvasZoomLevel(zoom); }
};

// Where a point of the element's own space ends up in the canvas element's live layer, as the
// layer tree places it.
inline QPointF drawnOnCanvas(const ZLElement& element, const ZLCanvasElement& canvas, const QPointF& point,
                             platform::LayerTime when = platform::LayerTime::model())
{
    return element.viewLayer()->contentsLayer()->convertPointToLayer(point, canvas.viewLayer().get(), when);
}

// Settings in a temporary location for the whole test program, emptied by each user.
class TemporarySettings {
public:
    TemporarySettings()
    {
        static QTemporaryDir directory;
        platform::UserDefaults::setSettingsFolder(directory.path());
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zaltro"), QStringLiteral("Zaltro"));
        settings.clear();
        settings.sync();
    }
    ~TemporarySettings()
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zaltro"), QStringLiteral("Zaltro"));
        settings.clear();
        settings.sync();
    }
};

} // namespace layertest
