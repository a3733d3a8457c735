// The three batch runs over a work list: encipher all, decipher all, wipe all.
#pragma once

#include "transform/WorkItem.h"
#include "format/Format.h"

#include <string>
#include <vector>

namespace quillock {

class KeyRing;
class FileTransform;
struct EncipherOptions;
struct DecipherOptions;
class SecureWipe;
class UserInterface;

// The three runs of the work list.
enum class RunKind { Encrypt, Decrypt, Wipe };

struct RunOutcome
{
    bool started = false; // false: password cancelled or wipe not confirmed
    int succeeded = 0; // files enciphered, deciphered or wiped
    int failed = 0; // files that failed (a wrong key counts here too)
    int wrongKeys = 0;
    // Rows left after the encrypt run stopped, or after a stop request: always the list's last ones, whose files
    // are as they were.
    int notProcessed = 0;
    bool stopped = false; // the user asked the run to stop
};

class BatchRuns
{
public:
    BatchRuns(KeyRing& keys, FileTransform& transform, SecureWipe& wipe, UserInterface& ui);

    // Every file that fails is reported with its reason (ShowFileError) and counted as failed. A stop
    // request is honoured between files: the rest are counted as not processed.
    RunOutcome EncryptAll(const std::vector<WorkItem>& items);
    RunOutcome DecryptAll(const std::vector<WorkItem>& items, bool keepSources = false);
    RunOutcome WipeAll(const std::vector<WorkItem>& items);
    // The run of that kind; keepSources counts for a decrypt run only.
    RunOutcome Run(RunKind kind, const std::vector<WorkItem>& items, bool keepSources = false);

    // The front end's default: the format an encrypt run writes when the user interface chose none
    // (UserInterface::FormatChosen), and the strong format's cost, kept until it sets another. A format the
    // user interface chose counts for its own run only.
    void SetDefaultFormat(format::Kind kind, const format::StrongCost& cost)
    {
        m_defaultKind = kind;
        m_defaultCost = cost;
    }
    // The cost set, for an encipher outside a run that writes the strong format (the launcher's Encrypt again).
    const format::StrongCost& DefaultCost() const { return m_defaultCost; }

private:
    // Around an encipher or decipher run's files: the run started, its small files committed in groups.
    void BeginGroupedRun();
    void EndGroupedRun();
    // Each file of the list in turn, until one ends the run (a stop, a failure when enciphering); the files of a
    // group counted once it is committed.
    void EncipherEach(const std::vector<WorkItem>& items, const EncipherOptions& options, RunOutcome& outcome);
    void DecipherEach(const std::vector<WorkItem>& items, const DecipherOptions& options, RunOutcome& outcome);

    KeyRing& m_keys;
    FileTransform& m_transform;
    SecureWipe& m_wipe;
    UserInterface& m_ui;
    format::Kind m_defaultKind = format::Kind::Legacy;
    format::StrongCost m_defaultCost;
};

} // namespace quillock
