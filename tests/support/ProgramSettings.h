// The program's own settings file, as a test reads, fills or empties it (tests run with QStandardPaths' test mode,
// so this is never the user's).
#pragma once

#include "quillock/Identity.h"

#include <QSettings>

namespace quillock::test {

inline QSettings ProgramSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(identity::Maker),
                     QString::fromLatin1(identity::SettingsApplication));
}

inline void ClearProgramSettings()
{
    ProgramSettings().clear();
}

} // namespace quillock::test
