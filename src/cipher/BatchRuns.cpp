/*
 * Takes a list of paths through enciphering, deciphering or wiping, one file at a time, and
 * returns the counts in a RunOutcome. A run asks the user first, shows the busy display, and
 * restores the idle one whether its loop finishes or throws. The key stays in the shared cipher
 * from the password dialog until the run empties it; wiping uses none. Encryption stops at the
 * first failure, while decryption goes on to the next file.
 */
#include "cipher/BatchRuns.h"

#include "cipher/ByteCipher.h"
#include "cipher/CipherFile.h"
#include "cipher/UserInterface.h"
#include "cipher/WipeFile.h"

#include <string>

namespace quillock {

BatchRuns::BatchRuns(ByteCipher& cipher, FileTransform& transform, SecureWipe& wipe, UserInterface& ui)
    : m_cipher(cipher)
    , m_transform(transform)
    , m_wipe(wipe)
    , m_ui(ui)
{
}

RunOutcome BatchRuns::EncryptAll(const std::vector<std::string>& paths)
{
    RunOutcome outcome;
    // The transform later reads KeepOriginals to decide whether an enciphered source is wiped.
    m_ui.ShowPasswordDialog(PasswordDialog::Encryption, m_cipher, m_transform.KeepOriginals);
    if (!m_cipher.HasKey()) {
        m_cipher.EmptyKey();
        return outcome;
    }
    outcome.started = true;
    m_ui.ShowRunBusy();
    try {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            m_ui.SetStatusText(2, paths[i]);
            m_ui.SetStatusText(0, "Encryption in Progress...");
            if (!m_transform.CipherFile(paths[i], ModeEncipher, false)) {
                // The error box was shown; the rest of the list stays untouched.
                ++outcome.failed;
                // With 5 paths and a failure at i = 1, succeeded is 1, failed is 1 and
                // notProcessed is 5 - 1 - 1 = 3.
                outcome.notProcessed = int(paths.size() - i - 1);
                break;
            }
            ++outcome.succeeded;
        }
    } catch (...) {
        // A wipe that failed ends the run; the window and the key are put back before the error shows.
        m_ui.ShowRunIdle();
        m_cipher.EmptyKey();
        throw;
    }
    m_ui.ShowRunIdle();
    m_cipher.EmptyKey();
    return outcome;
}

RunOutcome BatchRuns::DecryptAll(const std::vector<std::string>& paths, bool keepSources)
{
    RunOutcome outcome;
    bool unused = false;
    m_ui.ShowPasswordDialog(PasswordDialog::Decryption, m_cipher, unused);
    if (!m_cipher.HasKey()) {
        m_cipher.EmptyKey();
        return outcome;
    }
    outcome.started = true;
    m_ui.ShowRunBusy();
    // The transform adds to this counter whenever a header fails its check, so without the reset
    // the report would include earlier runs.
    m_transform.WrongKeyCount = 0;
    int decrypted = 0;
    try {
        for (const auto& path : paths) {
            // A wrong key also returns false: of 10 files with 2 wrong keys and 1 other error,
            // decrypted is 7, failed 3 and wrongKeys 2.
            if (m_transform.CipherFile(path, ModeDecipher, keepSources))
                ++decrypted;
            else
                ++outcome.failed;
        }
    } catch (...) {
        m_ui.ShowRunIdle();
        m_cipher.EmptyKey();
        throw;
    }
    m_ui.ShowRunIdle();
    outcome.succeeded = decrypted;
    outcome.wrongKeys = m_transform.WrongKeyCount;
    if (m_transform.WrongKeyCount != 0)
        m_ui.ShowInformation(std::to_string(decrypted) + " files decrypted, "
                                 + std::to_string(m_transform.WrongKeyCount) + " files with wrong key.",
                             HelpContextMessages);
    else
        m_ui.ShowInformation(std::to_string(decrypted) + " files decrypted.", HelpContextMessages);
    m_cipher.EmptyKey();
    return outcome;
}

RunOutcome BatchRuns::WipeAll(const std::vector<std::string>& paths)
{
    RunOutcome outcome;
    if (m_ui.AskQuestion("DELETE THE FILES ?") != AnswerYes)
        return outcome;
    outcome.started = true;
    m_ui.ShowRunBusy();
    m_ui.SetStatusText(0, "Wiping in Progress...");
    const std::string total = std::to_string(paths.size());
    try {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // A failure arrives as an exception, which ends the run and skips the closing box, so
            // the total shown there is reached only after the whole list.
            m_wipe.WipeFile(paths[i]);
            ++outcome.succeeded;
            m_ui.SetStatusText(1, std::to_string(i + 1) + "/" + total);
            m_ui.SetStatusText(2, paths[i]);
        }
    } catch (...) {
        m_ui.ShowRunIdle();
        throw;
    }
    m_ui.ShowRunIdle();
    m_ui.ShowInformation(total + " files wiped.", HelpContextMessages);
    return outcome;
}

} // namespace quillock
