// The .QLD a plain copy came from, at the copy's Encrypt again: whether the new file may take its name, what
// to ask the user first, and the one rename that puts the new file in its place. It answers in words; the
// caller shows them.
#pragma once

#include "format/Format.h"
#include "platform/Files.h"
#include "viewer/PlainCopyList.h"

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <string>

namespace quillock {

class KeyRing;

class EncipheredOriginal
{
    Q_DECLARE_TR_FUNCTIONS(PlainCopies)
public:
    // The format of the .QLD at path, told from its first bytes, and which inode it is: one open, no link
    // followed. The legacy format, and id untouched, when it cannot be read.
    static format::Kind KindOf(const std::string& path, PlainCopyId& id);
    // The .QLD copy came from as it is now. Opened once, no link followed; only its header is read, to tell
    // whether the key opens it.
    static EncipheredOriginal Examine(const PlainCopy& copy, KeyRing& keys);

    const std::string& Path() const { return m_path; }
    bool Exists() const { return m_exists; } // something has the name
    // To be asked before going on (the key does not open it, or it could not be checked); empty when none.
    const QString& Question() const { return m_question; }

    struct Outcome
    {
        enum Kind { Replaced, NotReplaced, Failed } kind = Replaced;
        QString text; // NotReplaced: why, and where the copy went; Failed: the error
    };
    // Puts made (a new file in the same folder) in its place by one rename, so that its name never lacks a
    // file, and makes the folder durable; only when it may be replaced and its name still holds the very file
    // examined. beforeReplace, when set, runs just before that last look.
    Outcome Replace(const std::string& made,
                    const std::function<void(const std::string& made, const std::string& old)>& beforeReplace) const;

private:
    std::string m_path;
    platform::Folder m_folder; // where it was examined; the rename goes through this descriptor
    bool m_exists = false;
    bool m_replaceable = false; // the very .QLD the copy came from, or a file enciphered by this program
    platform::FileState m_state; // the inode examined
    QString m_notReplaced; // when it exists and may not be replaced: why
    QString m_question;
};

} // namespace quillock
