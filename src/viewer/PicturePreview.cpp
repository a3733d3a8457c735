/*
 * Screens a picked file by name and size, then has the picture control read and draw it while the
 * host shows a gauge and keeps the file list disabled. The control reports its own read failures,
 * so only a size that cannot be obtained or is below one byte is reported here.
 */
#include "viewer/PicturePreview.h"

#include "transform/SecureWipe.h"
#include "format/Naming.h"
#include "platform/Files.h"
#include "platform/qt/NativePath.h"
#include "viewer/PictureControl.h"
#include "viewer/SecureViewer.h"

#include <QColor>
#include <cstdint>

namespace quillock {

PicturePreview::PicturePreview(PictureControl& preview, SecureWipe& wipe, ShellServices& shell)
    : m_preview(preview)
    , m_wipe(wipe)
    , m_host(shell)
{
}

void PicturePreview::Clear()
{
    m_preview.setMediaName(QString());
}

void PicturePreview::ShowPicture(const std::string& path)
{
    if (!IsPictureExtension(ExtensionOf(path)))
        return;
    std::int64_t size = 0;
    try {
        size = m_wipe.FileSizeOf(path);
    } catch (const platform::FileError& e) {
        m_host.ShowError(FromNativePath(e.what()));
        return;
    }
    if (size < 1) {
        m_host.ShowInformation(QStringLiteral("File contains no data"), 0);
        return;
    }
    // The calls after the read undo these states, so a return added in between would leave the
    // file list disabled.
    m_host.SetBusy(true);
    m_host.SetFileListEnabled(false);
    m_host.ShowGauge(true);
    m_host.SetGaugeValue(0);
    m_host.SetGaugeColor(Qt::blue);
    m_preview.setMediaName(FromNativePath(path)); // the picture control opens files by Qt's text
    m_host.SetWaitCursor(false);
    m_host.SetFileListEnabled(true);
    m_host.FocusFileList();
    m_host.SetGaugeValue(0);
    m_host.ShowGauge(false);
    m_host.SetBusy(false);
}

} // namespace quillock
