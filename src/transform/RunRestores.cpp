#include "transform/RunRestores.h"

#include "transform/UserInterface.h"
#include "format/Naming.h"

#include <cerrno>

namespace quillock {

std::optional<std::string> RunRestores::Place(const OpenedSource& source, std::string restoredPath,
                                              PendingOutput& output)
{
    const std::string restoredName = FileNameOf(restoredPath);
    platform::PendingFile& file = output.file();
    int err = 0;
    if ((err = file.Commit(restoredPath).Error()) == 0)
        return restoredPath;
    if (err == EEXIST) {
        const auto existing = source.folder.Stat(restoredName);
        if (existing && m_made.count({ existing->device, existing->inode })) {
            // This run restored that file itself a moment ago: it is never replaced; the next free name is.
            for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
                restoredPath = UniqueFileName(restoredPath);
                if ((err = file.Commit(restoredPath).Error()) == 0)
                    return restoredPath;
            }
        } else {
            if (m_ui.AskQuestion(restoredName + " exists. Replace?") != AnswerYes) {
                output.Drop();
                return std::nullopt;
            }
            if ((err = file.CommitReplacing(restoredPath).Error()) == 0)
                return restoredPath;
        }
    }
    m_ui.ShowInformation("I can't rename " + FileNameOf(restoredPath), HelpContextMessages);
    output.Drop();
    return std::nullopt;
}

} // namespace quillock
