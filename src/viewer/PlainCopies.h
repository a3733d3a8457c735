// The plain copies the launcher has restored and handed to a program: each one stays listed, with whether
// its program still has it open and whether it changed since it was restored, until it is enciphered
// again or wiped. The list is kept in the settings (PlainCopyList), so that a copy left on disk at quit is
// named again at the next start; the copies on disk are watched through PlainCopyWatch. A name is never
// trusted: Wipe and Encrypt again act only on the very file the list holds, and replace only the .QLD the
// copy came from (EncipheredOriginal).
#pragma once

#include "viewer/PlainCopyList.h"
#include "viewer/PlainCopyWatch.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace quillock {

struct CipherSubsystem;
class EncipheredOriginal;
class KeyLifetime;
class ShellServices;

class PlainCopies : public QObject
{
    Q_OBJECT
public:
    enum class State { Open, Changed, Unchanged };
    using FileId = PlainCopyId;
    using Copy = PlainCopy;

    PlainCopies(CipherSubsystem& core, KeyLifetime& life, ShellServices& shell, QObject* parent = nullptr);
    ~PlainCopies() override;

    // A plain copy restored from encipheredPath (the .QLD still on disk) is about to be handed to a program.
    // Call before the .QLD may be deleted: the format is read from its first bytes.
    void Restored(const std::string& plainPath, const std::string& encipheredPath);
    // The program was started on the copy; pid 0 when its process is not known.
    void Started(const std::string& plainPath, long pid);
    // The copy will not be handed to a program after all (it is being wiped).
    void Forget(const std::string& plainPath);

    const std::vector<Copy>& Copies() const { return m_copies; }
    static State StateOf(const Copy& copy);
    static QString StateText(State state);
    int IndexOf(const std::string& plainPath) const;

    // Enciphers the copy again under the key in hand (asking for it, typed twice, when none is held), in the
    // format it came in; the old .QLD is replaced only once the new one is durable, and the plain copy is
    // wiped. When the password does not open the old .QLD, asks first. False, with the reason shown, when
    // it did not happen; the copy then stays listed, and both files stay as they were.
    bool EncipherAgain(int index);
    // Wipes the plain copy.
    bool Wipe(int index);

    // Re-reads the list from the settings, dropping copies no longer on disk.
    void Load();
    // The copies on disk, for the box shown at quit; empty when none is left.
    QString LeftOnDiskText() const;

    // Checks every open copy's program now (a timer does it while any is open).
    void CheckPrograms();
    // Between the new .QLD being durable and its taking the old one's name; tests look here.
    std::function<void(const std::string& newPath, const std::string& oldPath)> beforeReplace;
    // Whether a process still runs; tests put their own in.
    std::function<bool(long pid)> programRuns;

signals:
    void changed();

private:
    void NameChanged(const std::string& path);
    void ClosedAfterWrite(const std::string& path);
    void ProgramEnded(int index);
    // The file now under the copy's name becomes the copy (its program saved it by a rename).
    void Follow(Copy& copy);
    // Whether the name still holds the very copy listed at index, asking when that cannot be told. False
    // (said why) when the action must not go on.
    bool StillTheCopy(int index, bool wiping);
    void ReplaceOld(const EncipheredOriginal& old, const std::string& made);
    void Offer(int index);
    void Remove(int index);
    void Save() const;
    void UpdateTimer();
    bool Refresh(Copy& copy); // true when its changed flag moved
    // A copy whose wipe or Encrypt again did not finish: listed still, watched by its name only, never offered again;
    // once its overwrite may have begun, never enciphered again either.
    void KeepAfterFailedWipe(const std::string& plainPath, bool overwriteBegun);

    CipherSubsystem& m_core;
    KeyLifetime& m_life;
    ShellServices& m_host;
    std::vector<Copy> m_copies;
    PlainCopyWatch m_watch;
    QTimer m_poll;
};

} // namespace quillock
