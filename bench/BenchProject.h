/*
 * Builds the project in memory and saves it within the constructor, so the package is on disk once
 * the object exists. The elements join the canvas first; then each animation is selected in turn
 * and given keyframes on every element. The project and its elements stay reachable through the
 * two fields afterwards.
 */
#pragma once
// The large benchmark project: 200 image elements and 20 animations with 100,000 keyframes in
// all (x positions), written as a package to `path`.
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"

#include <memory>
#include <vector>

struct BenchProject {
    static constexpr int kElements = 200;
    static constexpr int kAnimations = 20;
    // Keyframes of one element in one animation: 100000 / 200 / 20 = 25.
    static constexpr int kKeyframesPerElement = 100000 / kElements / kAnimations;

    std::shared_ptr<ZLProject> project;
    std::vector<std::shared_ptr<ZLElement>> elements;

    explicit BenchProject(const QString& path)
    {
        platform::console::Capture quiet;
        project = ZLProject::newProjectForDocument(nullptr);
        project->canvas()->setSize(QSizeF(1500, 1500));
        for (int i = 0; i < kElements; ++i) {
            auto element = ZLImageElement::create();
            element->setName(QStringLiteral("Element %1").arg(i));
            project->canvas()->insertSubelement(element, project->canvas()->subelementCount());
            elements.push_back(element);
        }
        for (int a = 0; a < kAnimations; ++a) {
            auto animation = project->animationsManager()->addNewEmptyAnimation();
            // Selected before the keyframes are set, because the timeline calls below name no
            // animation.
            project->animationsManager()->setSelectedAnimation(animation);
            for (const auto& element : elements) {
                // In animation 3, the values run from 3 to 39 at times 0 to 960 ms.
                for (int k = 0; k < kKeyframesPerElement; ++k)
                    element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(k * 1.5 + a, k * 40);
            }
        }
        project->updateDocFileWrapper();
        platform::PackageWriter().write(*project->fileWrapper(), path);
    }
};
