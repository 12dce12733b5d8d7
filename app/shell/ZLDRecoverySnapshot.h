#pragma once
// What a recovery copy (ZLDRecoveryKeeper) is written from: a document as it was at one moment,
// taken on the main thread a part at a time so that a large document never holds that thread for
// long. The element tree and the animations are read in parts (ZLProjectSnapshot), at most about
// `elementsPerPart` elements or animated elements each; the rest of the package (records, images,
// videos) is taken in the same turn as the last part. The document changing between two parts
// (an edit, an undo, a read) starts the reading again, so the parts always show one moment; after
// a few such restarts the snapshot gives up, and is taken again later. A document whose package
// holds its tree as it is now (only records changed) is taken whole in the first part. Entries of
// the model that the package may no longer give (gone with it, or read only through it at the
// limit of open files) are made from the model as changed ones are, never taken from the package.
// The finished snapshot becomes the package's tree on the thread that writes it (package()):
// "canvas.json" and the changed animations' files are written there from the parts, encoding only
// the elements and timelines changed since the copy before (ZLCanvasTextCache, ZLAnimationTextCache), and images
// added since the last save are encoded there (and handed to the document, so that later copies
// and its save need not encode them again), and "images.json" is made there from the records.
#include "kit/codegen/ZLAnimationTextCache.h"
#include "kit/codegen/ZLCanvasTextCache.h"
#include "kit/document/ZLDocument.h"

#include <QStringList>
#include <cstdint>
#include <memory>

class ZLProject;
class ZLProjectSnapshot;
namespace platform {
class FileWrapper;
}

class ZLDRecoverySnapshot {
public:
    static constexpr int64_t kDefaultElementsPerPart = 1000;
    // The document changed between parts this often: the snapshot gives up.
    static constexpr int kMaximumRestarts = 3;

    enum class Progress { Taking, Complete, GaveUp };

    // The texts of the element tree's and the animations' files kept from one copy of a document
    // to the next, by the copies that share them, written one after another.
    struct KeptTexts {
        ZLCanvasTextCache canvas;
        ZLAnimationTextCache animations;
    };

    // `keptTexts`: those of the document's copies before. None: every element and timeline is encoded.
    ZLDRecoverySnapshot(const std::shared_ptr<ZLDocument>& document, int64_t elementsPerPart = kDefaultElementsPerPart,
                        std::shared_ptr<KeptTexts> keptTexts = nullptr);
    ~ZLDRecoverySnapshot();
    ZLDRecoverySnapshot(const ZLDRecoverySnapshot&) = delete;
    ZLDRecoverySnapshot& operator=(const ZLDRecoverySnapshot&) = delete;

    // Main thread: reads the next part (the first call begins). Throws with the reason when the
    // document cannot be copied; GaveUp when it kept changing between parts; a closed document
    // gives up at once.
    Progress takeNextPart();
    bool isComplete() const { return m_rest != nullptr; }
    // The document's change count at the moment the snapshot shows.
    std::uint64_t change() const { return m_change; }
    int restarts() const { return m_restarts; }
    // Files gone with the document's package, left out of the snapshot.
    const QStringList& leftOut() const { return m_leftOut; }

    // The complete snapshot as the tree of the copy's package, with "canvas.json" and the
    // animation files it lacked written from the parts. Once, on any one thread; throws with the
    // reason when a part cannot be encoded. What the parts share with the document is let go on
    // the main thread.
    std::shared_ptr<platform::FileWrapper> package();

private:
    void begin(const ZLDocument& document);
    bool hasChanged(const ZLDocument& document) const;
    void completeWith(ZLDocument& document);

    std::weak_ptr<ZLDocument> m_document;
    int64_t m_elementsPerPart;
    std::shared_ptr<KeptTexts> m_keptTexts;
    std::unique_ptr<ZLProjectSnapshot> m_tree;   // none when the package holds the tree
    std::shared_ptr<ZLProject> m_project;        // the project the parts were read from
    std::uint64_t m_change = 0;
    std::uint64_t m_stamp = 0;
    bool m_begun = false;
    int m_restarts = 0;
    std::shared_ptr<platform::FileWrapper> m_rest;
    ZLDocument::CopyApart m_apart;
    std::weak_ptr<ZLProject> m_encodedImagesOwner;
    QStringList m_leftOut;
};
