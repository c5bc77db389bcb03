/*
 * Tests FramePicture::of, which turns a video frame into a QImage shrunk to still cover a
 * requested size, and FramePicture::reduction, which picks that shrink factor. Frames in six YUV
 * layouts are built by writing a three-colour pattern byte by byte into a mapped QVideoFrame. The
 * converted image is then sampled once inside each colour region and compared within a tolerance.
 * Further cases check colour range, JPEG decoding at the reduced size, and rows stored bottom
 * first.
 */
#include "framepicture.h"

#include <QBuffer>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

namespace {

// One pixel's luma and two chroma codes, written unchanged into the frame's bytes.
struct Yuv {
    uchar y, u, v;
};
// Studio-range BT.601 codes of pure red, green and blue.
constexpr Yuv Red{81, 90, 240}, Green{145, 54, 34}, Blue{41, 240, 110};

// Red top left, green top right, blue below: a swapped chroma pair, a wrong
// plane or stride, or a picture upside down each show at one of the three.
Yuv quadrant(int x, int y, QSize size)
{
    // For 64 x 48, rows 24 to 47 are blue, and above them columns 0 to 31 are red and 32 to 63
    // green.
    return y >= size.height() / 2 ? Blue : x < size.width() / 2 ? Red : Green;
}

// If the frame cannot be mapped for writing, an empty frame is returned and the size check in the
// test fails.
QVideoFrame yuvFrame(QVideoFrameFormat::PixelFormat format, QSize size)
{
    QVideoFrame frame(QVideoFrameFormat(size, format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const Yuv c = quadrant(x, y, size);
            // In 4:2:0 layouts one chroma sample serves a 2 x 2 block, so only the block's
            // top-left pixel writes it; the packed 4:2:2 branch ignores this flag.
            const bool chromaSite = x % 2 == 0 && y % 2 == 0;
            switch (format) {
            case QVideoFrameFormat::Format_YUYV:
            case QVideoFrameFormat::Format_UYVY: {
                // Two pixels share four bytes: Y0 U Y1 V in YUYV, U Y0 V Y1 in UYVY, so x = 3 puts
                // its luma at byte 2 or 3 of the pair. Both pixels write the pair's chroma, which
                // agrees because the colour boundary at x = 32 is even.
                uchar *pair = frame.bits(0) + y * frame.bytesPerLine(0) + 4 * (x / 2);
                const bool yuyv = format == QVideoFrameFormat::Format_YUYV;
                pair[(yuyv ? 0 : 1) + 2 * (x % 2)] = c.y;
                pair[yuyv ? 1 : 0] = c.u;
                pair[yuyv ? 3 : 2] = c.v;
                break;
            }
            case QVideoFrameFormat::Format_NV12:
            case QVideoFrameFormat::Format_NV21: {
                frame.bits(0)[y * frame.bytesPerLine(0) + x] = c.y;
                // Plane 1 holds interleaved chroma at half height, one pair per two columns; NV12
                // stores U first, NV21 V first.
                uchar *pair = frame.bits(1) + (y / 2) * frame.bytesPerLine(1) + 2 * (x / 2);
                const bool nv12 = format == QVideoFrameFormat::Format_NV12;
                if (chromaSite) {
                    pair[nv12 ? 0 : 1] = c.u;
                    pair[nv12 ? 1 : 0] = c.v;
                }
                break;
            }
            // I420 keeps U in plane 1 and V in plane 2, YV12 the reverse; the offset is computed
            // from plane 1's stride and used for both chroma planes.
            default: { // planar 4:2:0
                frame.bits(0)[y * frame.bytesPerLine(0) + x] = c.y;
                const bool i420 = format == QVideoFrameFormat::Format_YUV420P;
                const int at = (y / 2) * frame.bytesPerLine(1) + x / 2;
                if (chromaSite) {
                    frame.bits(i420 ? 1 : 2)[at] = c.u;
                    frame.bits(i420 ? 2 : 1)[at] = c.v;
                }
            }
            }
        }
    }
    frame.unmap();
    return frame;
}

// Even bytes get the luma and odd bytes 128, neutral chroma, giving a flat grey of that luma code.
QVideoFrame greyYuyv(const QVideoFrameFormat &format, uchar luma)
{
    QVideoFrame frame(format);
    frame.map(QVideoFrame::WriteOnly);
    for (int i = 0; i < frame.mappedBytes(0); ++i)
        frame.bits(0)[i] = i % 2 ? 128 : luma;
    frame.unmap();
    return frame;
}

// Allows up to 23 off per channel, room for rounding in the conversion and blending from
// subsampling and scaling.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

QString describe(QColor c)
{
    return c.name();
}

} // namespace

class TestFramePicture : public QObject {
    Q_OBJECT

private slots:
    void rawFramesKeepTheirColoursAndOrientation_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<QSize>("expected");
        const QList<QPair<const char *, QVideoFrameFormat::PixelFormat>> formats{
            {"YUYV", QVideoFrameFormat::Format_YUYV}, {"UYVY", QVideoFrameFormat::Format_UYVY},
            {"NV12", QVideoFrameFormat::Format_NV12}, {"NV21", QVideoFrameFormat::Format_NV21},
            {"I420", QVideoFrameFormat::Format_YUV420P}, {"YV12", QVideoFrameFormat::Format_YV12}};
        for (const auto &[name, format] : formats) {
            // An empty cover asks for no reduction, so the 64 x 48 frame keeps its size.
            QTest::addRow("%s full size", name) << int(format) << QSize() << QSize(64, 48);
            // 64 x 48 filling 16 x 10 shrinks by 4 and still covers it.
            QTest::addRow("%s reduced", name) << int(format) << QSize(16, 10) << QSize(16, 12);
        }
    }

    void rawFramesKeepTheirColoursAndOrientation()
    {
        QFETCH(int, format);
        QFETCH(QSize, cover);
        QFETCH(QSize, expected);
        const QImage image = FramePicture::of(yuvFrame(QVideoFrameFormat::PixelFormat(format), {64, 48}), cover);
        QCOMPARE(image.size(), expected);
        const int w = image.width(), h = image.height();
        // Quarter points sit in the middle of each region, away from the edges where scaling mixes
        // colours; for 16 x 12 they are (4,3), (12,3) and (8,9).
        const QColor topLeft = image.pixelColor(w / 4, h / 4), topRight = image.pixelColor(3 * w / 4, h / 4),
                     bottom = image.pixelColor(w / 2, 3 * h / 4);
        QVERIFY2(near(topLeft, Qt::red), qPrintable(describe(topLeft)));
        QVERIFY2(near(topRight, Qt::green), qPrintable(describe(topRight)));
        QVERIFY2(near(bottom, Qt::blue), qPrintable(describe(bottom)));
    }

    void rangeAndOtherEncodings()
    {
        // Studio range puts black at 16; a frame that says full range means 16.
        QVideoFrameFormat format({4, 2}, QVideoFrameFormat::Format_YUYV);
        QCOMPARE(FramePicture::of(greyYuyv(format, 16), {}).pixelColor(1, 1), QColor(0, 0, 0));
        format.setColorRange(QVideoFrameFormat::ColorRange_Full);
        QCOMPARE(FramePicture::of(greyYuyv(format, 16), {}).pixelColor(1, 1), QColor(16, 16, 16));

        // A JPEG frame is decoded at the reduced size.
        QImage source(640, 480, QImage::Format_RGB32);
        source.fill(Qt::blue);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(source.save(&buffer, "JPEG"));
        // The JPEG bytes are copied into the frame's mapped buffer, which the next check requires
        // to be at least as large.
        QVideoFrame compressed(QVideoFrameFormat({640, 480}, QVideoFrameFormat::Format_Jpeg));
        compressed.map(QVideoFrame::WriteOnly);
        QVERIFY(compressed.mappedBytes(0) >= jpeg.size());
        std::copy(jpeg.cbegin(), jpeg.cend(), compressed.bits(0));
        compressed.unmap();
        // Reduction 2 gives 320 x 240, which still covers 288 x 180; reduction 3 would give 213 x
        // 160, too small.
        const QImage decoded = FramePicture::of(compressed, {288, 180});
        QCOMPARE(decoded.size(), QSize(320, 240));
        QVERIFY(near(decoded.pixelColor(160, 120), Qt::blue));

        // Rows stored bottom first are turned the right way up.
        QVideoFrameFormat rgb({2, 2}, QVideoFrameFormat::Format_RGBX8888);
        rgb.setScanLineDirection(QVideoFrameFormat::BottomToTop);
        QVideoFrame upsideDown(rgb);
        upsideDown.map(QVideoFrame::WriteOnly);
        // The QImage writes straight into the frame's memory: memory row 0 becomes red, row 1
        // blue. Marked BottomToTop, the blue row is the picture's top, so pixel (0,0) must come
        // out blue.
        QImage wrapped(upsideDown.bits(0), 2, 2, upsideDown.bytesPerLine(0),
            QVideoFrameFormat::imageFormatFromPixelFormat(QVideoFrameFormat::Format_RGBX8888));
        wrapped.setPixelColor(0, 0, Qt::red);
        wrapped.setPixelColor(1, 0, Qt::red);
        wrapped.setPixelColor(0, 1, Qt::blue);
        wrapped.setPixelColor(1, 1, Qt::blue);
        upsideDown.unmap();
        QCOMPARE(FramePicture::of(upsideDown, {}).pixelColor(0, 0), QColor(Qt::blue));
    }

    void reductionStillCoversThePreview_data()
    {
        // Each row expects the largest factor that still covers the preview in both width and
        // height, never below 1: 1920/6 = 320 and 1080/6 = 180 fit 288 x 180, while 7 gives 274 in
        // width.
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<int>("factor");
        QTest::newRow("VGA in the panel") << QSize(640, 480) << QSize(288, 180) << 2;
        QTest::newRow("VGA on a doubled screen") << QSize(640, 480) << QSize(576, 360) << 1;
        QTest::newRow("1080p in the panel") << QSize(1920, 1080) << QSize(288, 180) << 6;
        QTest::newRow("tall preview: the height decides") << QSize(640, 480) << QSize(100, 200) << 2;
        QTest::newRow("frame smaller than the preview") << QSize(160, 120) << QSize(288, 180) << 1;
        QTest::newRow("no size yet") << QSize(640, 480) << QSize() << 1;
    }

    void reductionStillCoversThePreview()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, cover);
        QFETCH(int, factor);
        QCOMPARE(FramePicture::reduction(frame, cover), factor);
    }
};

QTEST_MAIN(TestFramePicture)
#include "tst_framepicture.moc"
