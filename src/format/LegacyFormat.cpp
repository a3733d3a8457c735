// The legacy format: a 255-byte header block (name, "|", key, "\", random filler) enciphered as one run,
// then the body enciphered in runs of 4096 bytes. Byte for byte what files made by earlier versions hold.
#include "format/Format.h"
#include "primitives/ByteCipher.h"
#include "primitives/KeyRing.h"
#include "format/LegacyHeader.h"
#include "platform/Random.h"
#include "platform/SecureMemory.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace quillock::format {

namespace {

// A cipher of its own per file would cost three locked mappings a file, more than a small file's own writes:
// each encoder and decoder takes one from here and gives it back emptied and zeroed.
class CipherPool
{
public:
    struct GiveBack
    {
        void operator()(ByteCipher* cipher) const;
    };
    using Held = std::unique_ptr<ByteCipher, GiveBack>;

    static Held Take()
    {
        CipherPool& pool = The();
        std::lock_guard<std::mutex> hold(pool.m_lock);
        if (pool.m_free.empty())
            return Held(new ByteCipher);
        Held cipher(pool.m_free.back().release());
        pool.m_free.pop_back();
        return cipher;
    }

private:
    static CipherPool& The()
    {
        static CipherPool pool;
        return pool;
    }

    static constexpr std::size_t MaxKept = 4; // a few threads at once; the rest are unmapped
    std::mutex m_lock;
    std::vector<std::unique_ptr<ByteCipher>> m_free;
};

void CipherPool::GiveBack::operator()(ByteCipher* cipher) const
{
    std::unique_ptr<ByteCipher> owned(cipher);
    owned->EmptyKey();
    platform::SecureZero(owned->WorkBuffer(), WorkBufferSize);
    CipherPool& pool = The();
    std::lock_guard<std::mutex> hold(pool.m_lock);
    if (pool.m_free.size() < MaxKept)
        pool.m_free.push_back(std::move(owned));
}

class LegacyEncoder : public Encoder
{
public:
    explicit LegacyEncoder(KeyRing& key)
        : m_key(key)
        , m_cipher(CipherPool::Take())
    {
    }

    std::string WhyNot(const FileFacts& facts) const override
    {
        // The restore gives back the name the header holds, decoded: it must be this very name, byte for
        // byte, or the file could never come back as it was.
        if (DecodeHeaderName(facts.name) != facts.name)
            return "its name is not valid UTF-8, so it could not be restored under the same name";
        auto trial = BuildHeaderText(facts.name, m_key.KeyView());
        if (!trial)
            return facts.name.find(HeaderSeparator) != std::string::npos
                ? "its name holds \"|\", which an enciphered file cannot carry"
                : "its name is too long to be carried in an enciphered file";
        platform::SecureZero(trial->data(), trial->size()); // the trial text holds the key
        return std::string();
    }

    void Begin(const FileFacts& facts, Sink& out) override
    {
        auto text = BuildHeaderText(facts.name, m_key.KeyView());
        if (!text)
            throw Damaged(WhyNot(facts)); // WhyNot was asked first; this cannot happen
        m_cipher->SetKey(m_key);
        std::uint8_t* work = m_cipher->WorkBuffer();
        m_cipher->TextToBuffer(*text);
        // Filler: random, so that the header never carries bytes of an earlier file.
        platform::FillRandom(work + text->size(), HeaderSize - text->size());
        platform::SecureZero(text->data(), text->size());
        m_cipher->EncipherBuffer(HeaderSize);
        out.Put(work, HeaderSize);
        platform::SecureZero(work, HeaderSize);
    }

    void Write(std::uint8_t* data, std::size_t count, Sink& out) override
    {
        m_cipher->EncipherRuns(data, count);
        out.Put(data, count);
    }

    void End(Sink&) override { }

private:
    KeyRing& m_key;
    CipherPool::Held m_cipher; // set to the key (and its stream) at the start of the file
};

class LegacyDecoder : public Decoder
{
public:
    explicit LegacyDecoder(KeyRing& key)
        : m_key(key)
        , m_cipher(CipherPool::Take())
    {
    }

    HeaderStatus Begin(Source& in, std::int64_t fileSize, std::string&) override
    {
        m_cipher->SetKey(m_key);
        std::uint8_t* work = m_cipher->WorkBuffer();
        const int n = int(in.Get(work, HeaderSize));
        m_cipher->DecipherBuffer(n);
        // Read in place: a copy of the deciphered block would put the key on the heap. A file shorter than
        // a header is no enciphered file, even if its bytes happen to pass the check.
        const std::string_view text(reinterpret_cast<const char*>(work), std::size_t(n));
        auto name = n == HeaderSize ? CheckHeader(text, m_key.KeyView()) : std::nullopt;
        platform::SecureZero(work, HeaderSize);
        if (!name)
            return HeaderStatus::WrongKey;
        m_facts.name = DecodeHeaderName(*name);
        m_facts.size = std::max<std::int64_t>(0, fileSize - HeaderSize);
        return HeaderStatus::Ok;
    }

    const FileFacts& Facts() const override { return m_facts; }
    bool CarriesTimes() const override { return false; }

    std::size_t Read(Source& in, std::uint8_t* out, std::size_t capacity) override
    {
        // Every call but the last starts at a multiple of the run length, so the key stream meets each run
        // at its start.
        const std::size_t n = in.Get(out, capacity);
        m_cipher->DecipherRuns(out, n);
        return n;
    }

private:
    KeyRing& m_key;
    CipherPool::Held m_cipher; // set to the key (and its stream) at the start of the file
    FileFacts m_facts;
};

} // namespace

// No derivation here takes long: the options and the give-up check have nothing to tell.
std::unique_ptr<Encoder> NewLegacyEncoder(KeyRing& key, const EncoderOptions&)
{
    return std::make_unique<LegacyEncoder>(key);
}

std::unique_ptr<Decoder> NewLegacyDecoder(KeyRing& key, GiveUpCheck)
{
    return std::make_unique<LegacyDecoder>(key);
}

} // namespace quillock::format
