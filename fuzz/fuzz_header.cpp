// Hostile enciphered files: arbitrary bytes under an arbitrary key go through the header reader, the name
// checks and both decipher paths. Nothing may crash, and nothing may be written but the restored file, in the
// enciphered file's own folder.
//
// Input: byte 0 holds flags (bit 7: the rest is plain text that is enciphered here first, so that mutations reach
// the name checks behind the key check; bits 0..5: key length - 1), then the key bytes, then the file.

#include "primitives/ByteCipher.h"
#include "transform/FileTransform.h"
#include "transform/SecureWipe.h"
#include "transform/UserInterface.h"
#include "format/Format.h"
#include "format/LegacyHeader.h"
#include "format/StrongFormat.h"
#include "platform/Files.h"
#include "platform/SecureMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillock;

namespace {

// A user who never answers: every question is cancelled, every box is dismissed unseen.
using SilentUi = SilentUserInterface;

[[noreturn]] void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "fuzz_header: %s %s\n", what, detail.c_str());
    std::abort();
}

void Check(bool condition, const char* what, const std::string& detail = {})
{
    if (!condition)
        Fail(what, detail);
}

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    const auto opened = platform::Folder::TryOpen(folder);
    for (const auto& e : opened ? opened->List().entries : std::vector<platform::FolderEntry>()) {
        if (e.name != "." && e.name != "..")
            names.insert(e.name);
    }
    return names;
}

std::string Contents(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        out.append(buffer, n);
    std::fclose(f);
    return out;
}

void Store(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr, "cannot create", path);
    Check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "cannot write", path);
    Check(std::fclose(f) == 0, "cannot close", path);
}

// Three levels, so that a name that climbs out of the file's folder lands where it is seen:
// root/ holds only outer/, outer/ only box/, box/ only the enciphered file and the restored one.
struct Sandbox
{
    std::string root, outer, box, file;
};

// Never destroyed, so that the clean-up at exit still finds it.
const Sandbox& TheSandbox()
{
    static const Sandbox* sandbox = [] {
        const char* base = std::getenv("QUILLOCK_FUZZ_DIR");
        std::string tmpl = std::string(base && *base                       ? base
                                           : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                                           : "/tmp")
            + "/quillock-fuzz-XXXXXX";
        Check(mkdtemp(tmpl.data()) != nullptr, "mkdtemp failed", tmpl);
        auto* made = new Sandbox;
        Sandbox& s = *made;
        s.root = tmpl + "/";
        s.outer = s.root + "outer/";
        s.box = s.outer + "box/";
        s.file = s.box + "input.QLP";
        Check(mkdir(s.outer.c_str(), 0700) == 0 && mkdir(s.box.c_str(), 0700) == 0, "mkdir failed", s.root);
        std::atexit([] {
            const Sandbox& t = TheSandbox();
            for (const auto& name : Entries(t.box))
                (void)platform::RemovePath(t.box + name);
            rmdir(t.box.c_str());
            rmdir(t.outer.c_str());
            rmdir(t.root.c_str());
        });
        return made;
    }();
    return *sandbox;
}

void ExpectOnly(const std::string& folder, const std::set<std::string>& expected, const char* when)
{
    const auto names = Entries(folder);
    if (names == expected)
        return;
    std::string listing;
    for (const auto& n : names)
        listing += "[" + n + "] ";
    Fail(when, folder + " holds " + listing);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The sandbox is made by the first input, so that a process that only runs fuzzing jobs leaves none behind.
    if (!platform::InitSecureMemory())
        Fail("cannot start the crypto library");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool plainInput = (data[0] & 0x80) != 0;
    const std::size_t keyLength = std::min<std::size_t>(1 + (data[0] & 0x3F), size - 1);
    const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
    std::string bytes(reinterpret_cast<const char*>(data + 1 + keyLength), size - 1 - keyLength);

    ByteCipher cipher;
    cipher.SetKey(key);
    cipher.ComputeKeySeed();
    const std::size_t headerBytes = std::min<std::size_t>(bytes.size(), HeaderSize);
    auto* raw = reinterpret_cast<std::uint8_t*>(bytes.data());
    if (plainInput) {
        // The writer's layout: the header as one run, then the body in runs of 4096.
        cipher.EncipherRun(raw, int(headerBytes));
        cipher.EncipherRuns(raw + headerBytes, bytes.size() - headerBytes);
    }

    // What the reader must conclude, worked out on a copy.
    std::string plain = bytes;
    auto* clear = reinterpret_cast<std::uint8_t*>(plain.data());
    cipher.DecipherRun(clear, int(headerBytes));
    cipher.DecipherRuns(clear + headerBytes, plain.size() - headerBytes);
    const std::string headerText = plain.substr(0, headerBytes);
    const std::string body = plain.substr(headerBytes);

    const auto name = CheckHeader(headerText, key);
    std::string decoded;
    bool safe = false;
    if (name) {
        Check(name->find(HeaderSeparator) == std::string::npos, "name holds the separator");
        Check(headerText.compare(0, name->size() + 1, *name + HeaderSeparator) == 0, "name is not the header's start");
        Check(headerText.compare(name->size() + 1, key.size() + 1, key + HeaderTerminator) == 0,
              "key check passed without the key and terminator");
        decoded = DecodeHeaderName(*name);
        Check(IsValidUtf8(decoded), "decoded name is not UTF-8");
        if (IsValidUtf8(*name))
            Check(decoded == *name, "valid UTF-8 name was changed");
        safe = IsSafeOriginalName(decoded);
        if (safe)
            Check(decoded != "." && decoded != ".." && decoded.find('/') == std::string::npos
                      && decoded.find('\0') == std::string::npos,
                  "unsafe name passed", decoded);
    }
    // The raw bytes under the same key: the check must never pass on fewer bytes than it needs.
    if (const auto rawName = CheckHeader(std::string(bytes, 0, headerBytes), key))
        Check(rawName->size() + key.size() + 2 <= headerBytes, "raw header check read past its text");

    const Sandbox& box = TheSandbox();
    Store(box.file, bytes);
    SilentUi ui;
    SecureWipe wipe(ui);
    KeyRing ring;
    ring.SetKey(key);
    FileTransform transform(ring, wipe, ui);

    const TransformResult result = transform.Decipher(box.file, { SourceAfter::Kept });
    const bool restored = result.ok();
    ExpectOnly(box.root, { "outer" }, "written outside the file's folder:");
    ExpectOnly(box.outer, { "box" }, "written outside the file's folder:");
    if (bytes.size() >= format::SniffSize && std::memcmp(bytes.data(), format::strong::Magic, format::SniffSize) == 0) {
        // Read as a strong file: without its password and an intact MAC nothing may come of it, and nothing changes.
        Check(!restored, "a strong file opened without its password");
        Check(Contents(box.file) == bytes, "the kept enciphered file changed");
        ExpectOnly(box.box, { "input.QLP" }, "a refused strong file left files:");
        Check(!transform.DecipherToMemory(box.file).result.ok(), "a strong file shown without its password");
        ExpectOnly(box.box, { "input.QLP" }, "deciphering into memory wrote files:");
        (void)platform::RemovePath(box.file);
        return 0;
    }
    // A file shorter than a header is no enciphered file, whatever its bytes say.
    const bool readable = name && bytes.size() >= std::size_t(HeaderSize);
    Check(result.wrongKey() == !readable, "wrong key outcome disagrees with the header");
    Check(Contents(box.file) == bytes, "the kept enciphered file changed");
    if (restored) {
        Check(readable && safe, "restored under a name that failed the checks", decoded);
        const std::string restoredName = FileNameOf(result.outputPath);
        Check(result.outputPath == box.box + decoded, "restored elsewhere", result.outputPath);
        ExpectOnly(box.box, { "input.QLP", restoredName }, "unexpected files after a decipher:");
        auto info = platform::Inspect(result.outputPath);
        Check(info && info->kind == platform::EntryKind::File, "restored file is not a plain file");
        Check(Contents(result.outputPath) == body, "restored bytes differ from the body");
        (void)platform::RemovePath(result.outputPath);
    } else {
        ExpectOnly(box.box, { "input.QLP" }, "a failed decipher left files:");
    }

    const PlainInMemory memory = transform.DecipherToMemory(box.file);
    const bool shown = memory.result.ok();
    ExpectOnly(box.box, { "input.QLP" }, "deciphering into memory wrote files:");
    Check(shown == (readable && safe), "deciphering into memory disagrees with the header checks");
    if (shown) {
        Check(memory.size == body.size(), "deciphered into memory a body of the wrong size");
        Check(std::equal(body.begin(), body.end(), reinterpret_cast<const char*>(memory.plain.Data())),
              "deciphered into memory the wrong bytes");
        Check(memory.result.originalPath == box.box + decoded, "original path names another folder");
    }
    (void)platform::RemovePath(box.file);
    return 0;
}
