/*
 * Writes the list of plain copies to the user's settings as an array, one element per copy, and
 * reads it back. Saving and loading share the group, the array name and the keys, so a key or text
 * form altered in one must be altered in the other. Each call opens its own settings object, and
 * nothing is held between calls.
 */
#include "viewer/PlainCopyList.h"

#include "platform/qt/NativePath.h"
#include "quillock/Identity.h"

#include <QSettings>

namespace quillock {

namespace {

const char* const kGroup = "Launcher";
const char* const kArray = "PlainCopies";

QSettings Settings()
{
    // QSettings can be neither copied nor moved: the object is built straight in the caller's
    // variable, which a named local returned from here would not allow.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(identity::Maker),
                     QString::fromLatin1(identity::SettingsApplication));
}

} // namespace

void SavePlainCopyList(const std::vector<PlainCopy>& copies)
{
    QSettings settings = Settings();
    settings.beginGroup(QString::fromLatin1(kGroup));
    // The old array goes first, since writing only overwrites the keys it sets. Saving two copies
    // over three would leave the third one's keys behind, and an optional key such as
    // WipeUnfinished would pass to whichever copy now has that index.
    settings.remove(QString::fromLatin1(kArray));
    settings.beginWriteArray(QString::fromLatin1(kArray), int(copies.size()));
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const PlainCopy& c = copies[i];
        settings.setArrayIndex(int(i));
        settings.setValue(QStringLiteral("Plain"), FromNativePath(c.plainPath));
        settings.setValue(QStringLiteral("Encrypted"), FromNativePath(c.encipheredPath));
        settings.setValue(QStringLiteral("Format"), c.kind ? QString::fromLatin1(format::NameOf(*c.kind))
                                                           : QString::fromStdString(c.unknownFormat));
        // 64-bit numbers are kept as decimal text, so that a time in nanoseconds such as
        // 1700000000123456789 comes back digit for digit.
        settings.setValue(QStringLiteral("Size"), QString::number(c.restoredSize));
        settings.setValue(QStringLiteral("Modified"), QString::number(c.restoredTime));
        if (c.wipeUnfinished)
            settings.setValue(QStringLiteral("WipeUnfinished"), true);
        // Which inodes: without them a name would be taken on trust at the next start.
        const auto saveId = [&settings](const char* device, const char* inode, const PlainCopyId& id) {
            if (id.known) {
                settings.setValue(QLatin1String(device), QString::number(id.device));
                settings.setValue(QLatin1String(inode), QString::number(id.inode));
            }
        };
        saveId("Device", "Inode", c.plainId);
        saveId("EncryptedDevice", "EncryptedInode", c.encipheredId);
    }
    settings.endArray();
    settings.endGroup();
    settings.sync();
}

std::vector<PlainCopy> LoadPlainCopyList()
{
    std::vector<PlainCopy> copies;
    QSettings settings = Settings();
    settings.beginGroup(QString::fromLatin1(kGroup));
    const int n = settings.beginReadArray(QString::fromLatin1(kArray));
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        // A fresh copy for each entry, so nothing carries over from the one before; what is not
        // stored keeps its default: pid 0, and open, changed and offered false.
        PlainCopy c;
        c.plainPath = ToNativePath(settings.value(QStringLiteral("Plain")).toString());
        c.encipheredPath = ToNativePath(settings.value(QStringLiteral("Encrypted")).toString());
        // An entry of an earlier version names no format: it was legacy, the only one then. Any other name is
        // read through the formats' table, and one it does not have stays unknown, never taken for legacy.
        if (settings.contains(QStringLiteral("Format"))) {
            const std::string name = settings.value(QStringLiteral("Format")).toString().toStdString();
            c.kind = format::KindNamed(name);
            if (!c.kind)
                c.unknownFormat = name;
        }
        // A missing or unreadable number gives 0 here, not the -1 a new PlainCopy starts with.
        c.restoredSize = settings.value(QStringLiteral("Size")).toString().toLongLong();
        c.restoredTime = settings.value(QStringLiteral("Modified")).toString().toLongLong();
        c.wipeUnfinished = settings.value(QStringLiteral("WipeUnfinished"), false).toBool();
        // Entries of an earlier version hold no inode: unknown, so nothing is done to them unasked.
        const auto loadId = [&settings](const char* device, const char* inode, PlainCopyId& id) {
            bool deviceOk = false, inodeOk = false;
            id.device = settings.value(QLatin1String(device)).toString().toULongLong(&deviceOk);
            id.inode = settings.value(QLatin1String(inode)).toString().toULongLong(&inodeOk);
            // Both halves must parse: device "2049" with an empty inode gives known false, and
            // PlainCopyId::Is then matches no file.
            id.known = deviceOk && inodeOk;
        };
        loadId("Device", "Inode", c.plainId);
        loadId("EncryptedDevice", "EncryptedInode", c.encipheredId);
        copies.push_back(c);
    }
    settings.endArray();
    settings.endGroup();
    return copies;
}

} // namespace quillock
