#include "app/ApplicationIdentity.h"

#include "quillock/Identity.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace quillock {

namespace {

// The icon is built in, at the sizes the hicolor theme is installed with: a window started from the build
// folder, or under a desktop whose theme cache misses us, still has it. Qt draws no SVG without its SVG
// module, so the PNGs are the ones used here.
// Read by Qt's built-in PNG reader alone: a picture whose reader is told from its content (as QIcon::addFile
// and QImage::load do) makes Qt load every picture reader plugin into the window's process, where no
// picture reader may run.
QIcon BuiltInIcon()
{
    QIcon icon;
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        QImageReader reader(
            QStringLiteral(":/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(QString::fromLatin1(identity::DesktopId)),
            "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

void SetApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(identity::Maker));
    QCoreApplication::setApplicationName(QString::fromLatin1(identity::SettingsApplication));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(identity::Version));
    // The task bar finds the entry (and so its name and icon) by this name, and groups the window with it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(identity::DesktopId));
    QGuiApplication::setWindowIcon(BuiltInIcon());
}

} // namespace quillock
