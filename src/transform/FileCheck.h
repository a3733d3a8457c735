// Whether an enciphered file opens under the password in hand and is whole, found by reading it through
// without writing anything anywhere: the plain bytes pass through one small locked buffer and are dropped.
#pragma once

#include "transform/WorkItem.h"
#include "format/Format.h"
#include "platform/Files.h"
#include "platform/SecureMemory.h"

#include <memory>
#include <string>

namespace quillock {

class KeyRing;
class UserInterface;

struct CheckResult
{
    enum class Outcome {
        Ok, // strong: every chunk and the end authenticated; legacy: the header opens, names a plain file and fits
        WrongKey, // enciphered under another password (or a header changed so that the two cannot be told apart)
        Damaged, // changed, cut short or extended: reason says where
        NotChecked, // not an enciphered file, or it could not be read: reason says why
        Abandoned, // the user gave the check up in the middle of this file
    };
    Outcome outcome = Outcome::NotChecked;
    std::string reason;
    bool ok() const { return outcome == Outcome::Ok; }
};

class FileCheck
{
public:
    // key: the password in hand; the strong format's derived keys are kept with it, so files that share a
    // salt derive their key once. ui: the file's progress and the give-up question.
    FileCheck(KeyRing& key, UserInterface& ui);

    // Opens the file once, read only and under a shared lock, and reads it to its end. Nothing is written,
    // renamed or created, and no error box is shown: the result says it all.
    CheckResult Check(const WorkItem& item);

private:
    // Opens the file and decodes it to its end; raises what it found when that is not a whole file. started:
    // the file's work was begun (its progress shown).
    void ReadThrough(const WorkItem& item, bool& started);
    // Tells the format and reads the header: raises a verdict on a wrong key or a damaged header.
    std::unique_ptr<format::Decoder> OpenDecoder(platform::File& file, const platform::FileState& opened,
                                                 format::Source& in);

    KeyRing& m_key;
    UserInterface& m_ui;
    platform::SecureBuffer m_chunk; // plain bytes, dropped as soon as they are decoded
};

} // namespace quillock
