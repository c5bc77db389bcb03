#include "framepicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>

namespace {

// YCbCr to RGB in 16.16 fixed point: the colour space and range a frame says
// it has, BT.601 with studio range (what webcams send raw) when it says none.
struct Matrix {
    int lumaOffset, luma, rv, gu, gv, bu;

    static Matrix of(const QVideoFrameFormat &format)
    {
        const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
        const bool hd = format.colorSpace() == QVideoFrameFormat::ColorSpace_BT709;
        const auto fixed = [](double value) { return int(value * 65536 + 0.5); };
        const double luma = full ? 1.0 : 255.0 / 219.0;
        const double chroma = full ? 1.0 : 255.0 / 224.0;
        // Kr and Kb of the colour space; the rest follows from them.
        const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1 - kr - kb;
        return {full ? 0 : 16, fixed(luma), fixed(2 * (1 - kr) * chroma),
            fixed(2 * (1 - kb) * kb / kg * chroma), fixed(2 * (1 - kr) * kr / kg * chroma),
            fixed(2 * (1 - kb) * chroma)};
    }

    QRgb rgb(int y, int u, int v) const
    {
        const int l = (y - lumaOffset) * luma + (1 << 15);
        u -= 128;
        v -= 128;
        const auto clamp = [](int value) { return std::clamp(value >> 16, 0, 255); };
        return qRgb(clamp(l + rv * v), clamp(l - gu * u - gv * v), clamp(l + bu * u));
    }
};

// Where a frame's samples lie, for each layout converted here.
struct Packed422 { // YUYV, UYVY
    const uchar *bits;
    int stride, lumaAt, uAt, vAt;
    int y(int x, int row) const { return bits[row * stride + 2 * x + lumaAt]; }
    void uv(int x, int row, int &u, int &v) const
    {
        const uchar *pair = bits + row * stride + 4 * (x / 2);
        u = pair[uAt];
        v = pair[vAt];
    }
};

struct SemiPlanar420 { // NV12, NV21
    const uchar *luma;
    int lumaStride;
    const uchar *chroma;
    int chromaStride, uAt, vAt;
    int y(int x, int row) const { return luma[row * lumaStride + x]; }
    void uv(int x, int row, int &u, int &v) const
    {
        const uchar *pair = chroma + (row / 2) * chromaStride + 2 * (x / 2);
        u = pair[uAt];
        v = pair[vAt];
    }
};

struct Planar420 { // I420, YV12
    const uchar *luma;
    int lumaStride;
    const uchar *us;
    const uchar *vs;
    int chromaStride;
    int y(int x, int row) const { return luma[row * lumaStride + x]; }
    void uv(int x, int row, int &u, int &v) const
    {
        const int at = (row / 2) * chromaStride + x / 2;
        u = us[at];
        v = vs[at];
    }
};

// Each picture pixel stands for a k x k block of the frame; its luma is the
// mean of the block's top-left 2 x 2, which spares most of the aliasing that
// taking one sample would give, at a quarter of the cost of the whole block.
template <typename Layout>
QImage convertYuv(const Layout &in, QSize size, int k, const Matrix &matrix)
{
    const int width = size.width() / k, height = size.height() / k;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int row = 0; row < height; ++row) {
        const int y = row * k;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int col = 0; col < width; ++col) {
            const int x = col * k;
            int luma = in.y(x, y);
            if (k > 1)
                luma = (luma + in.y(x + 1, y) + in.y(x, y + 1) + in.y(x + 1, y + 1) + 2) / 4;
            int u = 128, v = 128;
            in.uv(x, y, u, v);
            line[col] = matrix.rgb(luma, u, v);
        }
    }
    return image;
}

QImage convertMapped(const QVideoFrame &frame, QSize size, int k)
{
    const QVideoFrameFormat format = frame.surfaceFormat();
    const Matrix matrix = Matrix::of(format);
    const auto plane = [&frame](int i) { return static_cast<const uchar *>(frame.bits(i)); };
    // Odd sizes of subsampled formats: the last column or row pairs with nothing.
    const QSize even(size.width() & ~1, size.height() & ~1);
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUYV:
        return convertYuv(Packed422{plane(0), frame.bytesPerLine(0), 0, 1, 3}, even, k, matrix);
    case QVideoFrameFormat::Format_UYVY:
        return convertYuv(Packed422{plane(0), frame.bytesPerLine(0), 1, 0, 2}, even, k, matrix);
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21: {
        const bool nv12 = frame.pixelFormat() == QVideoFrameFormat::Format_NV12;
        return convertYuv(SemiPlanar420{plane(0), frame.bytesPerLine(0), plane(1), frame.bytesPerLine(1),
                              nv12 ? 0 : 1, nv12 ? 1 : 0},
            even, k, matrix);
    }
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12: {
        const bool i420 = frame.pixelFormat() == QVideoFrameFormat::Format_YUV420P;
        return convertYuv(Planar420{plane(0), frame.bytesPerLine(0), plane(i420 ? 1 : 2), plane(i420 ? 2 : 1),
                              frame.bytesPerLine(1)},
            even, k, matrix);
    }
    case QVideoFrameFormat::Format_Jpeg: {
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(plane(0)), frame.mappedBytes(0));
        QBuffer buffer(&data);
        QImageReader reader(&buffer, "jpeg");
        // The decoder scales while it decodes, which is most of the saving.
        reader.setScaledSize(size / k);
        return reader.read();
    }
    default:
        break;
    }
    const QImage::Format imageFormat = QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
    if (imageFormat == QImage::Format_Invalid)
        return {};
    const QImage wrapped(plane(0), size.width(), size.height(), frame.bytesPerLine(0), imageFormat);
    return k == 1 ? wrapped.copy() : wrapped.scaled(size / k, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Converted here: the rest would go through Qt's renderer.
bool convertedHere(QVideoFrameFormat::PixelFormat format)
{
    switch (format) {
    case QVideoFrameFormat::Format_YUYV:
    case QVideoFrameFormat::Format_UYVY:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_Jpeg:
        return true;
    default:
        return QVideoFrameFormat::imageFormatFromPixelFormat(format) != QImage::Format_Invalid;
    }
}

QImage oriented(QImage image, const QVideoFrame &frame)
{
    if (image.isNull())
        return image;
    const bool upsideDown = frame.surfaceFormat().scanLineDirection() == QVideoFrameFormat::BottomToTop;
    if (upsideDown || frame.mirrored())
        image.mirror(frame.mirrored(), upsideDown);
    if (frame.rotationAngle() != QVideoFrame::Rotation0)
        image = image.transformed(QTransform().rotate(int(frame.rotationAngle())));
    return image;
}

} // namespace

namespace FramePicture {

int reduction(QSize frame, QSize cover)
{
    if (cover.isEmpty() || frame.isEmpty())
        return 1;
    // Filling scales by the larger of the two ratios; the picture may shrink
    // by the inverse of it, rounded down.
    const int k = std::min(frame.width() / cover.width(), frame.height() / cover.height());
    return std::max(1, k);
}

QImage of(const QVideoFrame &frame, QSize cover)
{
    if (!frame.isValid())
        return {};
    const QSize size = frame.size();
    const int k = reduction(size, cover);
    if (!convertedHere(frame.pixelFormat())) {
        const QImage image = frame.toImage();
        return k == 1 ? image : image.scaled(size / k, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly))
        return {};
    QImage image = convertMapped(mapped, size, k);
    mapped.unmap();
    return oriented(std::move(image), frame);
}

} // namespace FramePicture
