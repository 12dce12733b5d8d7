// An exporter that makes its own composition (the export sheet's movie and frame exports) makes it
// from its deep copy of the project, on its job's thread: the composition it draws holds the copy's
// canvas with the copy of the animation playing on it, never the live project's, and an edit of
// the live project after the request was made is not in it. Every kind that draws completes, and
// the composition goes with the request's end.
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/layers/Layer.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"

#include <gtest/gtest.h>

using codegentest::Project;

TEST(ExportCompositionOfTheCopy, TheCompositionDrawnIsMadeFromTheCopyWithItsAnimation)
{
    const struct {
        const char* name;
        ExportOptions options;
    } kinds[] = {
        {"movie", ExportOptions::video()},
        {"png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{10})},
        {"gif", ExportOptions::gif(GIFExportOptions{10, std::nullopt})},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Project p(QStringLiteral("Copied"), QSizeF(64, 48));
        auto box = p.group(QStringLiteral("Box"));
        const auto animation = p.animation(QStringLiteral("Slide"));
        Project::keyframes(animation, box, codegentest::Type::XPosition, {{500, 40.0, codegentest::Easing::Linear}});
        exporttest::PrivateTemporaryFolder temporary;
        const platform::console::Capture console;
        const auto exporter = ZaltroExporter::createMakingItsComposition(p.canvas(), animation, true);
        EXPECT_EQ(exporter->onscreenComposition(), nullptr) << "made by the request's job";
        exporttest::Reports reports;
        // The composition, as it is drawn: the job made it before its first frame.
        std::shared_ptr<CoreQFAVComposition> composition;
        exporter->exportWith(kind.options, [&composition, exporter = exporter.get(), block = reports.block()](const QFRenderState<QUrl>& state) {
            if (state.isProgress() && state.fraction() > 0.0f && !composition)
                composition = std::dynamic_pointer_cast<CoreQFAVComposition>(exporter->onscreenComposition());
            block(state);
        });
        // The live project changes once the request was made: its copy was read from it before.
        box->setName(QStringLiteral("Renamed"));
        ASSERT_TRUE(reports.waitForFinal());
        ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
        ZaltroExporter::removeResult(reports.last().result());
        EXPECT_EQ(exporter->onscreenComposition(), nullptr) << "let go of at the end";

        ASSERT_TRUE(composition);
        EXPECT_NE(composition->project(), p.project) << "made from the copy";
        EXPECT_TRUE(composition->masksToBounds());
        const ZLPreviewPackage& package = composition->previewPackage();
        ASSERT_TRUE(package.previewLayersByIdentifier.contains(box->identifier()));
        const auto root = package.previewLayersByIdentifier.value(box->identifier()).root;
        ASSERT_TRUE(root);
        EXPECT_TRUE(root->animationKeys().contains(QStringLiteral("Slide_Translation.X"))) << root->animationKeys().join(u' ').toStdString();
        EXPECT_EQ(composition->cmDuration().seconds(), 0.5);
        EXPECT_EQ(box->name(), QStringLiteral("Renamed"));
    }
}
