#include "app/ApplicationIdentity.h"

#include "quillock/Identity.h"

#include <QCoreApplication>

namespace quillock {

void SetApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(identity::Maker));
    QCoreApplication::setApplicationName(QString::fromLatin1(identity::SettingsApplication));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(identity::Version));
}

} // namespace quillock
