/*
 * Tests whether an enciphered file can be read to its end with the key in hand, and writes no
 * output. Check turns what happens into a CheckResult; ReadThrough opens the file, has OpenDecoder
 * settle the format and header, then decodes chunk by chunk into m_chunk, each chunk overwriting
 * the last. Bad findings below Check travel as exceptions, so a normal return from ReadThrough
 * means Ok.
 */
#include "transform/FileCheck.h"

#include "primitives/KeyRing.h"
#include "transform/FileSource.h"
#include "transform/GaugeStepper.h"
#include "transform/UserInterface.h"
#include "format/Format.h"
#include "format/LegacyHeader.h"
#include "format/Naming.h"
#include "platform/Files.h"

#include <memory>
#include <new>

namespace quillock {

namespace {

constexpr std::size_t ChunkSize = format::BodyUnit;

// Thrown rather than returned: it carries an outcome and its reason from ReadThrough or
// OpenDecoder straight up to Check.
struct Verdict
{
    CheckResult::Outcome outcome;
    std::string reason;
};

} // namespace

FileCheck::FileCheck(KeyRing& key, UserInterface& ui)
    : m_key(key)
    , m_ui(ui)
{
}

CheckResult FileCheck::Check(const WorkItem& item)
{
    using Outcome = CheckResult::Outcome;
    CheckResult result;
    // A name refused here returns before the file is opened, so no work is announced to the
    // interface.
    if (!IsEncipheredExtension(ExtensionOf(item.path))) {
        result.reason = std::string("not an enciphered file (its name does not end in ") + PictureCipherExtension
            + " or " + DataCipherExtension + ")";
        return result;
    }
    // ReadThrough sets this after FileWorkStarted, so that FileWorkFinished is called for a file
    // that failed midway but not for one that could not be opened.
    bool started = false;
    try {
        ReadThrough(item, started);
        result.outcome = Outcome::Ok;
    } catch (const Verdict& verdict) {
        result.outcome = verdict.outcome;
        result.reason = verdict.reason;
    } catch (const format::Damaged& damaged) {
        result.outcome = Outcome::Damaged;
        result.reason = damaged.what();
    } catch (const platform::FileError& error) {
        result.outcome = Outcome::NotChecked;
        result.reason = error.Reason();
    } catch (const std::bad_alloc&) {
        result.outcome = Outcome::NotChecked;
        result.reason = "there is not enough memory";
    } catch (const format::Abandoned&) {
        result.outcome = Outcome::Abandoned;
    }
    // A throw skips the clearing in ReadThrough, so the deciphered bytes of a failed check are
    // cleared here.
    m_chunk.Clear();
    if (started)
        m_ui.FileWorkFinished();
    return result;
}

void FileCheck::ReadThrough(const WorkItem& item, bool& started)
{
    const std::string folderPath = FolderOf(item.path);
    const platform::Folder folder = platform::Folder::OpenBeneath(
        folderPath, item.trusted == std::string::npos ? folderPath.size() : item.trusted);
    const std::string name = FileNameOf(item.path);
    // Shared: a run that wipes or deletes this file holds it exclusively, and the check then waits for nothing.
    platform::File file = platform::File::OpenAt(folder, name, platform::Access::Read, platform::Lock::Shared);
    const platform::FileState opened = file.OpenedState();
    // Compares the state of the file already open, so a later change of the name cannot alter the
    // answer. An expectInode of 0 skips the test.
    if (item.expectInode && (opened.device != item.expectedDevice || opened.inode != item.expectedInode))
        throw platform::FileError("Cannot open", item.path, 0, "another file now has its name");
    m_ui.FileWorkStarted(opened.size);
    started = true;
    GaugeStepper gauge(m_ui, opened.size);
    m_ui.ShowStatus(StatusField::Activity, name);
    file.AdviseSequential();

    FileSource in(file);
    // The header is read through the same source as the body, so in.Total() below covers both.
    std::unique_ptr<format::Decoder> decoder = OpenDecoder(file, opened, in);
    if (m_chunk.Size() == 0)
        m_chunk = platform::SecureBuffer(ChunkSize);
    for (;;) {
        if (m_ui.AbandonRequested())
            throw format::Abandoned {};
        // The strong decoder authenticates every chunk here, and at its end that nothing follows.
        const std::size_t n = decoder->Read(in, m_chunk.Data(), ChunkSize);
        if (n == 0)
            break;
        gauge.Written(n);
    }
    m_chunk.Clear();
    // Compared only after the last read. If a file of 10000 bytes grew to 10500 meanwhile, the
    // bytes read belong to no single state of it, so the result is NotChecked rather than Damaged.
    if (in.Total() != opened.size || !file.State().SameContent(opened))
        throw Verdict { CheckResult::Outcome::NotChecked, "it changed while it was checked" };
}

std::unique_ptr<format::Decoder> FileCheck::OpenDecoder(platform::File& file, const platform::FileState& opened,
                                                        format::Source& in)
{
    using Outcome = CheckResult::Outcome;
    std::uint8_t first[format::SniffSize];
    // Read from the file itself and not through the source, so these bytes are not counted twice
    // in its total. The count read is passed along because a file may be shorter than SniffSize.
    const format::Kind kind = format::Sniff(first, file.ReadAt(0, first, sizeof first));
    // The legacy format carries no length: a file of fewer bytes than its header is the one length
    // that no password can make whole.
    if (kind == format::Kind::Legacy && opened.size < HeaderSize)
        throw Verdict { Outcome::Damaged, "it is shorter than a header (" + std::to_string(HeaderSize) + " bytes)" };
    // The decoder gets the same stop test as the read loop, so that it can ask from inside its own
    // calls too.
    std::unique_ptr<format::Decoder> decoder
        = format::NewDecoder(kind, m_key, [this] { return m_ui.AbandonRequested(); });
    std::string reason;
    // Begin has to succeed before Facts() is asked for the name. Only Damaged passes on the reason
    // it filled in; a wrong key is told by the outcome alone.
    switch (decoder->Begin(in, opened.size, reason)) {
    case format::HeaderStatus::Ok:
        break;
    case format::HeaderStatus::WrongKey:
        throw Verdict { Outcome::WrongKey, {} };
    case format::HeaderStatus::Damaged:
        throw Verdict { Outcome::Damaged, reason };
    }
    // A decipher would refuse it: the name would not stay a plain name in this folder.
    if (!IsSafeOriginalName(decoder->Facts().name))
        throw Verdict { Outcome::Damaged, "the name it carries is not a plain file name" };
    return decoder;
}

} // namespace quillock
