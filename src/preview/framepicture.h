#pragma once

#include <QImage>
#include <QSize>

class QVideoFrame;

// Turns a camera frame into the picture the preview draws, on the processor
// and at about the size it is drawn at. Qt's own conversion renders every
// frame through OpenGL at its full size; where OpenGL is Mesa's software
// renderer (no GPU driver: virtual machines, remote desktops) that costs a
// core for a picture a few hundred pixels wide, and its memory stays after
// the preview closes.
namespace FramePicture {

// The frame's picture, reduced by a whole factor while it still covers
// `cover` (device pixels) when scaled to fill it; the full frame when `cover`
// is empty. Raw YUV frames (packed 4:2:2, NV12/NV21, planar 4:2:0) and RGB
// frames are converted here, JPEG frames are decoded at the reduced size;
// any other format goes through Qt. A null image if the frame cannot be read.
QImage of(const QVideoFrame &frame, QSize cover);

// The whole factor by which a frame of `frame` pixels can shrink and still
// cover `cover` when scaled to fill it; at least 1.
int reduction(QSize frame, QSize cover);

} // namespace FramePicture
