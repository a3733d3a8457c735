// The desktop program's log category "quillock": silent unless --verbose turns its debug output on. What goes
// in it: start-up, page switches, runs, files viewed or opened, by path. Never a password, a key or what a
// file holds.
#pragma once

#include <QLoggingCategory>

#include <cstddef>

namespace quillock {

Q_DECLARE_LOGGING_CATEGORY(lcQuillock)

// Says that secret memory could not be locked into RAM (the reporter of platform::SetUnlockedMemoryReporter).
void LogUnlockedSecretMemory(std::size_t bytes);

} // namespace quillock
