#include "transform/BatchRuns.h"

#include "primitives/KeyRing.h"
#include "transform/FileTransform.h"
#include "transform/SecureWipe.h"
#include "transform/UserInterface.h"
#include "platform/Files.h"

#include <functional>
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

namespace {
// A run's groups, each file counted once its group is committed: count counts a group's results and says whether
// the run ends after that group. A full group is committed behind the run's back while the next one is read; when
// the run ends after the group behind, the group read meanwhile is left as it was, as the rest of the list is.
class RunGroups
{
public:
    using Count = std::function<bool(const std::vector<TransformResult>&)>;
    RunGroups(GroupCommit& groups, Count count)
        : m_groups(groups)
        , m_count(std::move(count))
    {
    }
    // A file was held. Once the group is full, the one before is counted and this one handed behind: true when the
    // run ends here (the group read since dropped, its files and the filesAfter of the list not processed).
    bool CommitWhenFull(int filesAfter, RunOutcome& outcome)
    {
        if (!m_groups.GroupFull())
            return false;
        if (m_count(m_groups.FinishGroupBehind())) {
            outcome.notProcessed += filesAfter + int(m_groups.DropHeld());
            return true;
        }
        m_groups.CommitGroupBehind();
        return false;
    }
    // The group behind and the group in hand committed; how many files were left as they were (the group in hand,
    // when the run ends after the one behind).
    int Finish()
    {
        if (m_count(m_groups.FinishGroupBehind()))
            return int(m_groups.DropHeld());
        m_count(m_groups.CommitGroup());
        return 0;
    }

private:
    GroupCommit& m_groups;
    Count m_count;
};
} // namespace

RunOutcome BatchRuns::EncryptAll(const std::vector<WorkItem>& items)
{
    RunOutcome outcome;
    // This run's own choices, given to every file of it: nothing carries them into a later encipher.
    bool keepOriginals = false;
    m_ui.ShowPasswordDialog(PasswordDialog::Encryption, m_keys, keepOriginals);
    if (!m_keys.HasKey()) {
        m_keys.EmptyKey();
        return outcome;
    }
    outcome.started = true;
    const EncipherOptions options { keepOriginals ? SourceAfter::Kept : SourceAfter::Removed,
                                    m_ui.FormatChosen().value_or(m_defaultKind), m_defaultCost };
    BeginGroupedRun();
    EncipherEach(items, options, outcome);
    EndGroupedRun();
    m_keys.EmptyKey();
    return outcome;
}

void BatchRuns::BeginGroupedRun()
{
    m_ui.RunStarted();
    m_transform.BeginRun();
    // Small files wait in a group for their outputs to be made durable, named and their sources removed together.
    // A file counts once its group is committed.
    m_transform.Groups().SetGrouping(true);
}

void BatchRuns::EndGroupedRun()
{
    m_transform.Groups().SetGrouping(false);
    m_transform.EndRun();
    m_ui.RunEnded();
}

void BatchRuns::EncipherEach(const std::vector<WorkItem>& items, const EncipherOptions& options, RunOutcome& outcome)
{
    // A failure in a group ends the run after it, as a failure of a single file does.
    bool failed = false;
    RunGroups groups(m_transform.Groups(), [&](const std::vector<TransformResult>& results) {
        for (const TransformResult& result : results) {
            if (result.ok()) {
                ++outcome.succeeded;
            } else {
                ++outcome.failed;
                failed = true;
            }
        }
        return failed;
    });
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int after = int(items.size() - i - 1); // the files of the list after this one
        if (m_ui.StopRequested()) {
            outcome.notProcessed = after + 1 + groups.Finish();
            outcome.stopped = true;
            return;
        }
        m_ui.ShowStatus(StatusField::Path, items[i].path);
        m_ui.ShowStatus(StatusField::Activity, "Encryption in Progress...");
        const TransformResult result = m_transform.Encipher(items[i], options);
        if (result.outcome == TransformResult::Outcome::Abandoned) {
            outcome.notProcessed = after + 1 + groups.Finish();
            outcome.stopped = true;
            return;
        }
        if (result.outcome == TransformResult::Outcome::Held) {
            if (groups.CommitWhenFull(after, outcome))
                return;
            continue;
        }
        if (!result.ok()) {
            // The error was shown; the files held before it are finished, the rest of the list stays untouched.
            outcome.notProcessed = after + groups.Finish();
            ++outcome.failed;
            return;
        }
        ++outcome.succeeded;
    }
    outcome.notProcessed += groups.Finish();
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
    BeginGroupedRun();
    DecipherEach(items, { keepSources ? SourceAfter::Kept : SourceAfter::Removed }, outcome);
    EndGroupedRun();
    m_ui.ShowRunSummary({ Operation::Decryption, outcome.succeeded, outcome.wrongKeys });
    m_keys.EmptyKey();
    return outcome;
}

void BatchRuns::DecipherEach(const std::vector<WorkItem>& items, const DecipherOptions& options, RunOutcome& outcome)
{
    // A stop answered at a question about a name in a group gives up the files of the group after it.
    RunGroups groups(m_transform.Groups(), [&](const std::vector<TransformResult>& results) {
        int givenUp = 0;
        for (const TransformResult& result : results) {
            if (result.ok())
                ++outcome.succeeded;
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
    });
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int after = int(items.size() - i - 1); // the files of the list after this one
        if (m_ui.StopRequested()) {
            outcome.notProcessed += groups.Finish() + after + 1;
            outcome.stopped = true;
            return;
        }
        const TransformResult result = m_transform.Decipher(items[i], options);
        if (result.outcome == TransformResult::Outcome::Abandoned) {
            outcome.notProcessed += groups.Finish() + after + 1;
            outcome.stopped = true;
            return;
        }
        if (result.outcome == TransformResult::Outcome::Held) {
            if (groups.CommitWhenFull(after, outcome))
                return;
        } else if (result.ok()) {
            ++outcome.succeeded;
        } else {
            ++outcome.failed;
            if (result.wrongKey())
                ++outcome.wrongKeys;
        }
    }
    outcome.notProcessed += groups.Finish();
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
