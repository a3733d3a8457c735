// The viewer's process, after showing a PCX, a WMF, a TIFF and a JPEG, has none of the picture readers
// in its memory: not ImageMagick, not one of Qt's picture plugins. The pictures are made by ImageMagick's
// own program, in another process, so that this one never loads a reader itself.
#include "viewer/PictureDecoder.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillock;

namespace {

QByteArray Made(const QTemporaryDir& dir, const QStringList& arguments, const QString& name)
{
    const QString path = dir.filePath(name);
    QProcess convert;
    convert.start(QStringLiteral("convert"), arguments + QStringList { path });
    EXPECT_TRUE(convert.waitForFinished(30000)) << name.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

TEST(ViewerProcess, MapsNoPictureReaderAfterShowingEveryKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList redThenBlue { QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("xc:red"),
                                    QStringLiteral("-fill"), QStringLiteral("blue"), QStringLiteral("-draw"),
                                    QStringLiteral("rectangle 32,0 63,47") };
    QFile wmf(QStringLiteral(QUILLOCK_TEST_DATA "/shapes-and-text.wmf"));
    ASSERT_TRUE(wmf.open(QIODevice::ReadOnly));
    const struct
    {
        const char* hint;
        QByteArray bytes;
        QSize size;
    } pictures[] = {
        { ".PCX", Made(dir, redThenBlue, QStringLiteral("p.pcx")), { 64, 48 } },
        { ".WMF", wmf.readAll(), { 400, 300 } },
        { ".TIF", Made(dir, redThenBlue, QStringLiteral("p.tif")), { 64, 48 } },
        { ".JPG", Made(dir, redThenBlue, QStringLiteral("p.jpg")), { 64, 48 } },
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.hint);
        PictureError error;
        const QImage image = DecodePicture(p.bytes, QString::fromLatin1(p.hint), {}, &error);
        ASSERT_FALSE(image.isNull()) << error.message.toStdString() << " / " << error.details.toStdString();
        EXPECT_EQ(image.size(), p.size);
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = maps.readAll().split('\n');
    ASSERT_GT(lines.size(), 10);
    for (const QByteArray& line : lines)
        for (const char* reader : { "libMagick", "/imageformats/", "libqjpeg", "libqtiff", "libqgif", "libjpeg",
                                    "libtiff", "libwmf" })
            EXPECT_FALSE(line.contains(reader)) << line.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
