#pragma once
// The package's "QuickLook" images of a canvas: the canvas at one pixel per point and two
// thumbnails fitted into squares of 512 and 1024 pixels, all JPEG. The canvas's layer tree is
// copied on the main thread as its layers show it, without the selection borders drawn over it;
// drawing, scaling and encoding run on a worker, so a save only waits for what is not done yet,
// and a canvas that did not change since the last start is not drawn again. The copy is kept once
// the worker is done with it, and the next start brings it up to date in place: the layers of a
// large canvas are not made anew (in fresh memory) each time.
#include <QByteArray>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>

class ZLCanvasElement;
struct ZLCanvasPreviewScene;

struct ZLCanvasPreviewFiles {
    QByteArray preview;        // "Preview.jpg"
    QByteArray thumbnail;      // "Thumbnail.jpg", within 512 pixels
    QByteArray largeThumbnail; // "Thumbnail@2x.jpg", within 1024 pixels
};

class ZLCanvasPreviewRenderer {
public:
    // Starts making the images of `canvas` as its layers show it now (main thread), replacing
    // any images started before.
    void start(const ZLCanvasElement& canvas);
    // True from start() until discard() or take().
    bool hasStarted() const { return m_files.valid(); }
    // The images of the last start, waiting for them if they are not made yet; none when nothing
    // was started, or when the canvas cannot be drawn (no area, larger than a canvas can be) or
    // the images cannot be encoded.
    std::optional<ZLCanvasPreviewFiles> take();
    // Forgets the images started (the canvas changed); a worker still making them finishes alone.
    void discard() { m_files = {}; }
    // How many layers the last start made anew for its copy (the others were brought up to date).
    std::size_t layersMadeByLastStart() const { return m_layersMade; }

private:
    std::shared_future<std::optional<ZLCanvasPreviewFiles>> m_files;
    // The scene of the last start, for the next one to bring up to date once the worker is done.
    std::shared_ptr<ZLCanvasPreviewScene> m_scene;
    std::size_t m_layersMade = 0;
};
