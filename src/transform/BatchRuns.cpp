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

namespace {
// An encipher run's groups, each file counted once its group is committed. A failure in a group ends the run after
// it, as a failure of a single file does; after a failure in the group behind, the files read meanwhile are left as
// they were, as the rest of the list is.
class EncipherGroups
{
public:
    EncipherGroups(GroupCommit& groups, RunOutcome& outcome)
        : m_groups(groups)
        , m_outcome(outcome)
    {
    }
    // A file was held. A full group is committed behind the run's back while the next one is read, once the one
    // before is counted: true when that one failed, and the run ends here (the group read since dropped, its files
    // and the filesAfter of the list counted as not processed).
    bool CommitWhenFull(int filesAfter)
    {
        if (!m_groups.GroupFull())
            return false;
        Count(m_groups.FinishGroupBehind());
        if (m_failed) {
            // The errors were shown; the group read since and the rest of the list stay untouched.
            m_outcome.notProcessed += filesAfter + int(m_groups.DropHeld());
            return true;
        }
        Count(m_groups.CommitGroupBehind());
        return false;
    }
    // The group behind and the group in hand committed; how many files were left as they were (the group in hand,
    // when the one behind failed).
    int Finish()
    {
        Count(m_groups.FinishGroupBehind());
        if (m_failed)
            return int(m_groups.DropHeld());
        Count(m_groups.CommitGroup());
        return 0;
    }

private:
    void Count(const std::vector<TransformResult>& results)
    {
        for (const TransformResult& result : results) {
            if (result.ok()) {
                ++m_outcome.succeeded;
            } else {
                ++m_outcome.failed;
                m_failed = true;
            }
        }
    }

    GroupCommit& m_groups;
    RunOutcome& m_outcome;
    bool m_failed = false; // a file of a committed group failed
};

// A decipher run's groups, each file counted once its group is committed. A stop answered at a question about a
// name in a group gives up the files of the group after it; when that was the group behind, the files read
// meanwhile are left as they were too.
class DecipherGroups
{
public:
    DecipherGroups(GroupCommit& groups, RunOutcome& outcome)
        : m_groups(groups)
        , m_outcome(outcome)
    {
    }
    // A file was held. A full group is committed behind the run's back while the next one is read, once the one
    // before is counted: true when the run stopped at a question about a name of either, and ends here (the files
    // left as they were, and the filesAfter of the list, counted as not processed).
    bool CommitWhenFull(int filesAfter)
    {
        if (!m_groups.GroupFull())
            return false;
        if (Count(m_groups.FinishGroupBehind())) {
            m_outcome.notProcessed += filesAfter + int(m_groups.DropHeld());
            return true;
        }
        if (Count(m_groups.CommitGroupBehind())) {
            m_outcome.notProcessed += filesAfter;
            return true;
        }
        return false;
    }
    // The group behind and the group in hand committed (the one in hand dropped when the run stopped at a question
    // of the one behind).
    void Finish()
    {
        if (Count(m_groups.FinishGroupBehind())) {
            m_outcome.notProcessed += int(m_groups.DropHeld());
            return;
        }
        Count(m_groups.CommitGroup());
    }

private:
    // Counts a group's results; true when the run stopped at a question about one of its names (the files of the
    // group after it were given up).
    bool Count(const std::vector<TransformResult>& results)
    {
        int givenUp = 0;
        for (const TransformResult& result : results) {
            if (result.ok())
                ++m_outcome.succeeded;
            else if (result.outcome == TransformResult::Outcome::Abandoned)
                ++givenUp;
            else
                ++m_outcome.failed;
        }
        if (givenUp) {
            m_outcome.stopped = true;
            m_outcome.notProcessed += givenUp;
        }
        return givenUp != 0;
    }

    GroupCommit& m_groups;
    RunOutcome& m_outcome;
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
    EncipherGroups groups(m_transform.Groups(), outcome);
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
            if (groups.CommitWhenFull(after))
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
    DecipherGroups groups(m_transform.Groups(), outcome);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int after = int(items.size() - i - 1); // the files of the list after this one
        if (m_ui.StopRequested()) {
            groups.Finish();
            outcome.stopped = true;
            outcome.notProcessed += after + 1;
            return;
        }
        const TransformResult result = m_transform.Decipher(items[i], options);
        if (result.outcome == TransformResult::Outcome::Abandoned) {
            groups.Finish();
            outcome.stopped = true;
            outcome.notProcessed += after + 1;
            return;
        }
        if (result.outcome == TransformResult::Outcome::Held) {
            if (groups.CommitWhenFull(after))
                return;
        } else if (result.ok()) {
            ++outcome.succeeded;
        } else {
            ++outcome.failed;
            if (result.wrongKey())
                ++outcome.wrongKeys;
        }
    }
    groups.Finish();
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
