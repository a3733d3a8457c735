// The application's names and version as the settings, the window system and Qt's own dialogs see them.
#pragma once

namespace quillock {

// Organisation and application name (which choose the settings file), the version, the window icon and the
// desktop entry's name, from the product's identity. Called once, right after the QApplication is made.
void SetApplicationIdentity();

} // namespace quillock
