#include "transform/BatchRuns.h"

#include "primitives/KeyRing.h"
#include "transform/FileTransform.h"
#include "transform/SecureWipe.h"
#include "transform/UserInterface.h"
#include "platform/Files.h"

#include <string>

namespace quillock {

BatchRuns::BatchRuns(KeyRing& keys, FileTransform& transform, SecureWipe& wipe, UserInterface& ui)
    : m_keys(keys)
    , m_transform(transform)
    , m_wipe(wipe)
    , m_ui(ui)
{
}

RunOutcome BatchRuns::Run(RunKind kind, const std::vector<WorkItem>& items, bool keepSources)
{
    switch (kind) {
    case RunKind::Encrypt:
        return EncryptAll(items);
    case RunKind::Decrypt:
        return DecryptAll(items, keepSources);
    case RunKind::Wipe:
        break;
    }
    return WipeAll(items);
}

RunOutcome BatchRuns::EncryptAll(const std::vector<WorkItem>& items)
{
    RunOutcome outcome;
    // This run's own choice, given to every file of it: nothing carries it into a later encipher.
    bool keepOriginals = false;
    m_ui.ShowPasswordDialog(PasswordDialog::Encryption, m_keys, keepOriginals);
    if (!m_keys.HasKey()) {
        m_keys.EmptyKey();
        return outcome;
    }
    outcome.started = true;
    if (const auto strong = m_ui.StrongFormatChosen())
        m_transform.SetEncipherFormat(*strong ? format::Kind::Strong : format::Kind::Legacy,
                                      m_transform.EncipherCost());
    m_ui.RunStarted();
    m_transform.BeginRun();
    // Small files wait in a group for their outputs to be made durable, named and their originals wiped
    // together. A file counts once its group is committed; a failure in a group ends the run after it, as
    // a failure of a single file does.
    m_transform.Groups().SetGrouping(true);
    bool groupFailed = false;
    const auto count = [&](const std::vector<TransformResult>& results) {
        for (const TransformResult& result : results) {
            if (result.ok()) {
                ++outcome.succeeded;
            } else {
                ++outcome.failed;
                groupFailed = true;
            }
        }
    };
    // A full group is committed behind the run's back while the next one is read; its results are known when
    // the next one is full, or at the end. After a failure in the group behind, the files read meanwhile are
    // left as they were, as the rest of the list is. Returns how many were so left.
    const auto commitGroup = [&]() -> int {
        count(m_transform.Groups().FinishGroupBehind());
        if (groupFailed)
            return int(m_transform.Groups().DropHeld());
        count(m_transform.Groups().CommitGroup());
        return 0;
    };
    std::size_t i = 0;
    for (; i < items.size(); ++i) {
        if (m_ui.StopRequested()) {
            outcome.notProcessed = int(items.size() - i) + commitGroup();
            outcome.stopped = true;
            break;
        }
        m_ui.ShowStatus(StatusField::Path, items[i].path);
        m_ui.ShowStatus(StatusField::Activity, "Encryption in Progress...");
        const TransformResult result = m_transform.Encipher(
            items[i], { keepOriginals ? SourceAfter::Kept : SourceAfter::Removed });
        if (result.outcome == TransformResult::Outcome::Abandoned) {
            outcome.notProcessed = int(items.size() - i) + commitGroup();
            outcome.stopped = true;
            break;
        }
        if (result.outcome == TransformResult::Outcome::Held) {
            if (m_transform.Groups().GroupFull()) {
                count(m_transform.Groups().FinishGroupBehind());
                if (groupFailed) {
                    // The errors were shown; the group read since and the rest of the list stay untouched.
                    outcome.notProcessed = int(items.size() - i - 1) + int(m_transform.Groups().DropHeld());
                    break;
                }
                count(m_transform.Groups().CommitGroupBehind());
            }
            continue;
        }
        if (!result.ok()) {
            // The error was shown; the files held before it are finished, the rest of the list stays untouched.
            outcome.notProcessed = int(items.size() - i - 1) + commitGroup();
            ++outcome.failed;
            break;
        }
        ++outcome.succeeded;
    }
    if (i == items.size())
        outcome.notProcessed += commitGroup();
    m_transform.Groups().SetGrouping(false);
    m_transform.EndRun();
    m_ui.RunEnded();
    m_keys.EmptyKey();
    return outcome;
}

RunOutcome BatchRuns::DecryptAll(const std::vector<WorkItem>& items, bool keepSources)
{
    RunOutcome outcome;
    bool unused = false;
    m_ui.ShowPasswordDialog(PasswordDialog::Decryption, m_keys, unused);
    if (!m_keys.HasKey()) {
        m_keys.EmptyKey();
        return outcome;
    }
    outcome.started = true;
    m_ui.RunStarted();
    m_transform.BeginRun();
    int decrypted = 0;
    // Small files are committed in groups, as an encipher run's are; a file counts once its group is.
    m_transform.Groups().SetGrouping(true);
    // Counts a group's results; true when the run stopped at a question about one of its names (the files of
    // the group after it were given up).
    const auto count = [&](const std::vector<TransformResult>& results) {
        int givenUp = 0;
        for (const TransformResult& result : results) {
            if (result.ok())
                ++decrypted;
            else if (result.outcome == TransformResult::Outcome::Abandoned)
                ++givenUp;
            else
                ++outcome.failed;
        }
        if (givenUp) {
            outcome.stopped = true;
            outcome.notProcessed += givenUp;
        }
        return givenUp != 0;
    };
    // A full group is committed behind the run's back while the next one is read. When the run stopped at a
    // question about a name of the group behind, the files read meanwhile are left as they were.
    const auto commitGroup = [&] {
        if (count(m_transform.Groups().FinishGroupBehind())) {
            outcome.notProcessed += int(m_transform.Groups().DropHeld());
            return true;
        }
        return count(m_transform.Groups().CommitGroup());
    };
    std::size_t i = 0;
    for (; i < items.size(); ++i) {
        if (m_ui.StopRequested()) {
            commitGroup();
            outcome.stopped = true;
            outcome.notProcessed += int(items.size() - i);
            break;
        }
        const TransformResult result
            = m_transform.Decipher(items[i], { keepSources ? SourceAfter::Kept : SourceAfter::Removed });
        if (result.outcome == TransformResult::Outcome::Abandoned) {
            commitGroup();
            outcome.stopped = true;
            outcome.notProcessed += int(items.size() - i);
            break;
        }
        if (result.outcome == TransformResult::Outcome::Held) {
            if (m_transform.Groups().GroupFull()) {
                if (count(m_transform.Groups().FinishGroupBehind())) {
                    outcome.notProcessed += int(items.size() - i - 1) + int(m_transform.Groups().DropHeld());
                    break;
                }
                if (count(m_transform.Groups().CommitGroupBehind())) {
                    outcome.notProcessed += int(items.size() - i - 1);
                    break;
                }
            }
        } else if (result.ok()) {
            ++decrypted;
        } else {
            ++outcome.failed;
            if (result.wrongKey())
                ++outcome.wrongKeys;
        }
    }
    if (i == items.size())
        commitGroup();
    m_transform.Groups().SetGrouping(false);
    m_transform.EndRun();
    m_ui.RunEnded();
    outcome.succeeded = decrypted;
    m_ui.ShowRunSummary({ Operation::Decryption, decrypted, outcome.wrongKeys });
    m_keys.EmptyKey();
    return outcome;
}

RunOutcome BatchRuns::WipeAll(const std::vector<WorkItem>& items)
{
    RunOutcome outcome;
    if (m_ui.AskQuestion("DELETE THE FILES ?") != AnswerYes)
        return outcome;
    outcome.started = true;
    m_ui.RunStarted();
    m_ui.ShowStatus(StatusField::Activity, "Wiping in Progress...");
    m_wipe.BeginRun();
    const std::string total = std::to_string(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (m_ui.StopRequested()) {
            outcome.stopped = true;
            outcome.notProcessed = int(items.size() - i);
            break;
        }
        try {
            m_wipe.WipeFile(items[i]);
            ++outcome.succeeded;
        } catch (const platform::FileError& error) {
            // Reported and not counted as wiped; the other files are still wiped.
            ++outcome.failed;
            m_ui.ShowFileError({ Operation::Wipe, items[i].path, error.Reason() });
        }
        m_ui.ShowStatus(StatusField::Information, std::to_string(i + 1) + "/" + total);
        m_ui.ShowStatus(StatusField::Path, items[i].path);
    }
    // The removals made durable before any file counts as wiped; one whose folder could not be synced may come
    // back, so it is reported and not counted.
    for (const SecureWipe::NotDurable& failure : m_wipe.SyncRemovals()) {
        --outcome.succeeded;
        ++outcome.failed;
        m_ui.ShowFileError({ Operation::Wipe, failure.path, failure.reason });
    }
    m_wipe.EndRun();
    m_ui.RunResultsDue();
    m_ui.ShowRunSummary({ Operation::Wipe, outcome.succeeded, 0 });
    m_ui.RunEnded();
    return outcome;
}

} // namespace quillock
