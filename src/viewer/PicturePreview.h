// The "En&crypt/Decrypt" page's preview: a plain picture clicked in the file list is shown in the small
// "Viewer" panel before it is enciphered.
#pragma once

#include <QString>

namespace quillock {

class SecureWipe;
class PictureControl;
class ShellServices;

class PicturePreview
{
public:
    PicturePreview(PictureControl& preview, SecureWipe& wipe, ShellServices& shell);

    // Shows the file when its name is a picture's; an empty file gives a box instead.
    void ShowPicture(const std::string& path); // the file system's bytes
    void Clear();

private:
    PictureControl& m_preview;
    SecureWipe& m_wipe;
    ShellServices& m_host;
};

} // namespace quillock
