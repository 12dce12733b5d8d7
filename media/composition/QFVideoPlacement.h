#pragma once
// Where a video lies on a canvas (or a movie frame) of any size: one rule for every view that
// shows the canvas video, the editor, the export preview, the movie and the frame exports. The
// picture, at its display shape (widened by its pixel aspect), is turned upright by its track's
// display transform and stretched over the whole canvas; its aspect ratio is not kept (on a
// canvas of the video's own size, qf_videoSize, it is not scaled).
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// The rectangle, in canvas coordinates, that the upright picture covers: the whole canvas.
QRectF qf_videoFrameOnCanvas(const QSizeF& canvasSize);

// From the picture's pixels as the tracks give them (`naturalSize`: the stored size widened by
// the pixel aspect) to canvas coordinates: the quarter turn or flip nearest to `displayTransform`,
// moved so that the turned picture starts at (0, 0), then scaled onto qf_videoFrameOnCanvas().
// A picture with no area is only turned.
QTransform qf_videoTransformOnCanvas(const QSizeF& naturalSize, const QTransform& displayTransform, const QSizeF& canvasSize);
