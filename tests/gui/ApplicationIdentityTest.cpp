// The window system's view of the program: the window icon, and the desktop entry the window is grouped with.
#include "app/ApplicationIdentity.h"

#include "quillock/Identity.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// Other tests of this process see the application as it was before.
class ApplicationIdentityDesktop : public ::testing::Test
{
protected:
    void SetUp() override { quillock::SetApplicationIdentity(); }
    void TearDown() override
    {
        QCoreApplication::setOrganizationName(m_organisation);
        QCoreApplication::setApplicationName(m_application);
        QCoreApplication::setApplicationVersion(m_version);
        QGuiApplication::setDesktopFileName(m_desktopFileName);
        QGuiApplication::setWindowIcon(m_icon);
    }

private:
    const QString m_organisation = QCoreApplication::organizationName();
    const QString m_application = QCoreApplication::applicationName();
    const QString m_version = QCoreApplication::applicationVersion();
    const QString m_desktopFileName = QGuiApplication::desktopFileName();
    const QIcon m_icon = QGuiApplication::windowIcon();
};

TEST_F(ApplicationIdentityDesktop, WindowIconHasEveryInstalledSize)
{
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        // Drawn, not an empty square: the padlock's body is opaque in the middle of every size.
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size * 3 / 4)), 255) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0) << size;
    }
}

TEST_F(ApplicationIdentityDesktop, DesktopFileNameIsTheInstalledEntry)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("quillock"));
    const QString entry
        = QStringLiteral(QUILLOCK_DATA_BUILD_DIR "/") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
    ASSERT_TRUE(QFile::exists(entry)) << entry.toStdString();
    // The entry names the same icon, so the task bar shows the theme's icon for the grouped window.
    QSettings desktop(entry, QSettings::IniFormat);
    EXPECT_EQ(desktop.value(QStringLiteral("Desktop Entry/Icon")).toString(), QGuiApplication::desktopFileName());
    EXPECT_TRUE(desktop.value(QStringLiteral("Desktop Entry/Exec")).toString().startsWith(QLatin1Char('/')));
}

} // namespace
