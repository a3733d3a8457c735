// The strong format: a key derived from the password with Argon2id, a header authenticated with BLAKE2b,
// and the file (a metadata record, then its bytes) sealed in chunks of 65536 bytes with
// ChaCha20-Poly1305, each chunk's nonce holding its index and whether it is the last. A changed, cut or
// extended file fails to open. docs/strong-format.md gives the layout byte by byte.
#include "format/StrongFormat.h"

#include "primitives/KeyRing.h"
#include "format/Format.h"
#include "format/Naming.h"
#include "format/Parallel.h"
#include "platform/Random.h"
#include "platform/SecureMemory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <sodium.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quillock::format {

namespace strong {

void ChunkNonce(std::uint64_t index, bool last, std::uint8_t nonce[12])
{
    std::memset(nonce, 0, 12);
    for (int i = 10; i >= 0 && index; --i, index >>= 8)
        nonce[i] = std::uint8_t(index & 0xFF);
    nonce[11] = last ? 1 : 0;
}

void SubKey(const std::uint8_t master[KeyBytes], const char* label, const std::uint8_t fileNonce[NonceBytes],
            std::uint8_t out[KeyBytes])
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, master, KeyBytes, KeyBytes);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(label), std::strlen(label));
    crypto_generichash_update(&state, fileNonce, NonceBytes);
    crypto_generichash_final(&state, out, KeyBytes);
    sodium_memzero(&state, sizeof state);
}

} // namespace strong

using namespace strong;

namespace {

// Chunks are sealed and opened this many at a time, on several cores.
constexpr std::size_t Batch = 64;
constexpr std::size_t SealedChunkBytes = ChunkBytes + TagBytes;
// The size of the writes to the enciphered file.
constexpr std::size_t WritePiece = 65536;

void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
void PutLe64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t Le64(const std::uint8_t* p)
{
    return std::uint64_t(Le32(p)) | std::uint64_t(Le32(p + 4)) << 32;
}

// How often a derivation that may be given up asks whether it is.
constexpr auto GiveUpInterval = std::chrono::milliseconds(100);

std::function<int(std::uint8_t*, std::size_t)> g_testDerivation;
std::atomic<int> g_liveDerivations { 0 };

// One Argon2id derivation with everything it reads and writes. Argon2id cannot be interrupted, so a derivation
// that may be given up runs on a thread of its own; given up, it runs to its end unseen, and since the thread
// shares the ownership of this, nothing it touches goes away under it. Its secrets are in locked memory,
// zeroed when the last owner lets go.
struct Derivation
{
    Derivation(std::string_view password, const std::uint8_t* salt, std::uint32_t ops, std::uint32_t memoryKiB)
        : password(password.size())
        , salt(SaltBytes)
        , key(KeyBytes)
        , ops(ops)
        , memoryKiB(memoryKiB)
    {
        if (!password.empty())
            std::memcpy(this->password.Data(), password.data(), password.size());
        std::memcpy(this->salt.Data(), salt, SaltBytes);
        g_liveDerivations.fetch_add(1);
    }
    ~Derivation() { g_liveDerivations.fetch_sub(1); }
    Derivation(const Derivation&) = delete;
    Derivation& operator=(const Derivation&) = delete;
    int Run()
    {
        if (g_testDerivation)
            return g_testDerivation(key.Data(), KeyBytes);
        return crypto_pwhash(key.Data(), KeyBytes, reinterpret_cast<const char*>(password.Data()), password.Size(),
                             salt.Data(), ops, std::size_t(memoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13);
    }

    platform::SecureBuffer password, salt, key;
    const std::uint32_t ops, memoryKiB;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false; // under lock
    int result = -1; // under lock
};

// The key for this password, salt and cost. With a give-up check the wait is cut short when it says so (raising
// Abandoned); the caller then goes on at once, and the key, when it comes, is dropped.
platform::SecureBuffer Derive(std::string_view password, const std::uint8_t* salt, std::uint32_t ops,
                              std::uint32_t memoryKiB, const GiveUpCheck& giveUp)
{
    if (giveUp && giveUp())
        throw Abandoned {};
    auto job = std::make_shared<Derivation>(password, salt, ops, memoryKiB);
    bool onThread = false;
    if (giveUp) {
        try {
            std::thread([job] {
                const int result = job->Run();
                std::lock_guard<std::mutex> hold(job->lock);
                job->result = result;
                job->done = true;
                job->ended.notify_all();
            }).detach();
            onThread = true;
        } catch (const std::system_error&) {
            // No thread to be had: derived here, and then it cannot be given up.
        }
    }
    if (!onThread) {
        job->result = job->Run();
        job->done = true;
    }
    std::unique_lock<std::mutex> hold(job->lock);
    while (!job->ended.wait_for(hold, GiveUpInterval, [&] { return job->done; })) {
        hold.unlock();
        if (giveUp())
            throw Abandoned {};
        hold.lock();
    }
    if (job->result != 0)
        throw std::bad_alloc(); // Argon2id fails only when its memory cannot be had
    return std::move(job->key);
}

// The key derived from the password for this salt and cost, derived once and kept with the password.
const std::uint8_t* MasterKey(KeyRing& key, const std::uint8_t* salt, std::uint32_t ops, std::uint32_t memoryKiB,
                              const GiveUpCheck& giveUp)
{
    std::uint8_t tag[SaltBytes + 8];
    std::memcpy(tag, salt, SaltBytes);
    PutLe32(tag + SaltBytes, ops);
    PutLe32(tag + SaltBytes + 4, memoryKiB);
    if (const std::uint8_t* found = key.FindDerived(tag, sizeof tag))
        return found;
    const platform::SecureBuffer master = Derive(key.PasswordView(), salt, ops, memoryKiB, giveUp);
    key.KeepDerived(tag, sizeof tag, master.Data(), KeyBytes);
    return key.FindDerived(tag, sizeof tag);
}

void HeaderMac(const std::uint8_t* header, const std::uint8_t hk[KeyBytes], std::uint8_t mac[KeyBytes])
{
    crypto_generichash(mac, KeyBytes, header, MacOffset, hk, KeyBytes);
}

bool IsPlainName(const std::string& name)
{
    return IsSafeOriginalName(name) && name.size() <= 255;
}

class StrongEncoder : public Encoder
{
public:
    StrongEncoder(KeyRing& key, const EncoderOptions& options)
        : m_key(key)
        , m_cost(options.cost)
        , m_giveUp(options.giveUp)
        , m_plain((Batch + 1) * ChunkBytes)
        , m_pk(KeyBytes)
    {
        // The end may seal one chunk more than a batch.
        for (auto& buffer : m_sealed)
            buffer.resize((Batch + 1) * SealedChunkBytes);
    }
    ~StrongEncoder() override { Cancel(); }
    void Cancel() override { m_writer.Settle(); }

    std::string WhyNot(const FileFacts& facts) const override
    {
        if (!IsPlainName(facts.name))
            return "its name cannot be carried in an enciphered file";
        if (m_key.PasswordView().empty())
            return "no password is held for the strong format";
        return std::string();
    }

    void Begin(const FileFacts& facts, Sink& out) override
    {
        std::uint8_t header[HeaderBytes] = {};
        std::memcpy(header, Magic, sizeof Magic);
        header[8] = Version;
        header[9] = KdfArgon2id;
        const std::uint32_t ops = std::clamp(m_cost.ops, MinOps, MaxOps);
        const std::uint32_t memoryKiB = std::clamp(m_cost.memoryMiB * 1024, MinMemoryKiB, MaxMemoryKiB);
        PutLe32(header + 12, ops);
        PutLe32(header + 16, memoryKiB);
        // One salt for every file of a run, so the run derives its key once; a nonce of its own per file.
        std::memcpy(header + 20, m_key.RunSalt(), SaltBytes);
        platform::FillRandom(header + 36, NonceBytes);
        const std::uint8_t* master = MasterKey(m_key, header + 20, ops, memoryKiB, m_giveUp);
        platform::SecureBuffer hk(KeyBytes);
        SubKey(master, HeaderKeyLabel, header + 36, hk.Data());
        SubKey(master, PayloadKeyLabel, header + 36, m_pk.Data());
        HeaderMac(header, hk.Data(), header + MacOffset);
        out.Put(header, HeaderBytes);
        m_given = HeaderBytes;

        // The stream opens with the metadata record.
        std::uint8_t* r = m_plain.Data();
        r[0] = RecordVersion;
        r[1] = std::uint8_t(facts.name.size());
        std::memcpy(r + 2, facts.name.data(), facts.name.size());
        std::uint8_t* p = r + 2 + facts.name.size();
        PutLe64(p, std::uint64_t(facts.modified.seconds));
        PutLe32(p + 8, std::uint32_t(facts.modified.nanoseconds));
        PutLe32(p + 12, facts.mode & 0777);
        PutLe64(p + 16, std::uint64_t(facts.size));
        m_pending = RecordFixedBytes + facts.name.size();
    }

    void Write(std::uint8_t* data, std::size_t count, Sink& out) override
    {
        const std::size_t capacity = m_plain.Size();
        while (count) {
            const std::size_t take = std::min(count, capacity - m_pending);
            std::memcpy(m_plain.Data() + m_pending, data, take); // the caller's buffer is locked and cleared by it
            m_pending += take;
            data += take;
            count -= take;
            if (m_pending == capacity) {
                // More than Batch chunks are waiting, so none of the first Batch can be the last.
                Seal(Batch, Batch * ChunkBytes, false, out);
                std::memmove(m_plain.Data(), m_plain.Data() + Batch * ChunkBytes, ChunkBytes);
                m_pending = ChunkBytes;
            }
        }
    }

    void End(Sink& out) override
    {
        // The record is never empty, so neither is the last chunk.
        const std::size_t chunks = (m_pending + ChunkBytes - 1) / ChunkBytes;
        Seal(chunks, m_pending, true, out);
        m_plain.Clear();
        m_pending = 0;
    }

private:
    // Seals the first bytes of the waiting stream as chunks; lastAtEnd marks the final one as the last. A
    // batch is written while the next one is sealed; the last is written before End returns.
    void Seal(std::size_t chunks, std::size_t bytes, bool lastAtEnd, Sink& out)
    {
        const std::uint64_t first = m_index;
        std::vector<std::uint8_t>& sealedOut = m_sealed[m_turn];
        m_turn ^= 1;
        m_pool.For(chunks, [&](std::size_t i) {
            const std::size_t length = std::min(ChunkBytes, bytes - i * ChunkBytes);
            std::uint8_t nonce[12];
            ChunkNonce(first + i, lastAtEnd && i + 1 == chunks, nonce);
            unsigned long long sealed = 0;
            crypto_aead_chacha20poly1305_ietf_encrypt(sealedOut.data() + i * SealedChunkBytes, &sealed,
                                                      m_plain.Data() + i * ChunkBytes, length, nullptr, 0, nullptr,
                                                      nonce, m_pk.Data());
        });
        m_index += chunks;
        // The batch before has been written by now (so its buffer may take the next one), and its errors
        // surface here.
        m_writer.Wait();
        // Full chunks lie back to back; only the last may be shorter.
        const std::size_t length = bytes + chunks * TagBytes;
        if (lastAtEnd) {
            PutInPieces(sealedOut.data(), length, out);
            return;
        }
        m_writer.Run([this, &out, &sealedOut, length] { PutInPieces(sealedOut.data(), length, out); });
    }

    // Hands bytes to the sink in pieces that end on the file's multiples of WritePiece, as the legacy format's
    // are. The page cache takes its pages in the size and alignment of each write: a write of megabytes gets
    // pages of megabytes, whose allocation may have to fetch and clear memory that the machine gave back, and
    // runs three times as long on some runs.
    void PutInPieces(const std::uint8_t* data, std::size_t count, Sink& out)
    {
        while (count) {
            const std::size_t take = std::min(count, WritePiece - std::size_t(m_given % WritePiece));
            out.Put(data, take);
            m_given += take;
            data += take;
            count -= take;
        }
    }

    KeyRing& m_key;
    StrongCost m_cost;
    GiveUpCheck m_giveUp;
    platform::SecureBuffer m_plain; // the waiting stream: plain bytes
    std::vector<std::uint8_t> m_sealed[2]; // one being written while the other is sealed
    int m_turn = 0;
    platform::SecureBuffer m_pk;
    std::size_t m_pending = 0;
    std::uint64_t m_index = 0;
    std::uint64_t m_given = 0; // bytes handed to the sink
    WorkerPool m_pool;
    BackgroundTask m_writer; // last, so that it ends before what it writes from goes
};

class StrongDecoder : public Decoder
{
public:
    StrongDecoder(KeyRing& key, GiveUpCheck giveUp)
        : m_key(key)
        , m_giveUp(std::move(giveUp))
        , m_plain { platform::SecureBuffer(Batch * ChunkBytes), platform::SecureBuffer(Batch * ChunkBytes) }
        , m_sealed(Batch * SealedChunkBytes)
        , m_pk(KeyBytes)
    {
    }
    ~StrongDecoder() override { m_opening.Settle(); }

    HeaderStatus Begin(Source& in, std::int64_t fileSize, std::string& reason) override
    {
        std::uint8_t header[HeaderBytes];
        const std::size_t n = in.Get(header, HeaderBytes);
        if (n < HeaderBytes) {
            reason = "it is cut short inside its header";
            return HeaderStatus::Damaged;
        }
        const std::uint32_t ops = Le32(header + 12);
        const std::uint32_t memoryKiB = Le32(header + 16);
        // Checked before any key is derived: a crafted cost must not make the program work for hours.
        if (header[8] != Version || header[9] != KdfArgon2id || header[10] != 0 || header[11] != 0) {
            reason = "it was made in a version of the strong format that this program cannot read";
            return HeaderStatus::Damaged;
        }
        if (ops < MinOps || ops > MaxOps || memoryKiB < MinMemoryKiB || memoryKiB > MaxMemoryKiB) {
            reason = "its key derivation cost is out of range";
            return HeaderStatus::Damaged;
        }
        if (m_key.PasswordView().empty())
            return HeaderStatus::WrongKey;
        const std::uint8_t* master = MasterKey(m_key, header + 20, ops, memoryKiB, m_giveUp);
        platform::SecureBuffer hk(KeyBytes);
        SubKey(master, HeaderKeyLabel, header + 36, hk.Data());
        std::uint8_t mac[KeyBytes];
        HeaderMac(header, hk.Data(), mac);
        if (sodium_memcmp(mac, header + MacOffset, KeyBytes) != 0)
            return HeaderStatus::WrongKey;
        SubKey(master, PayloadKeyLabel, header + 36, m_pk.Data());

        // The chunks' layout follows from the file's size: every chunk but the last is full.
        const std::int64_t payload = fileSize - std::int64_t(HeaderBytes);
        m_chunks = std::uint64_t(payload / std::int64_t(SealedChunkBytes));
        const std::int64_t rest = payload % std::int64_t(SealedChunkBytes);
        if (rest)
            ++m_chunks;
        if (payload <= std::int64_t(TagBytes) || (rest && rest <= std::int64_t(TagBytes))) {
            reason = "it is cut short";
            return HeaderStatus::Damaged;
        }
        m_lastSealed = rest ? std::size_t(rest) : SealedChunkBytes;
        try {
            StartBatch(in);
            TakeBatch();
            // The metadata record, inside the first chunk.
            const std::uint8_t* r = m_plain[m_turn].Data();
            const std::size_t have = m_end;
            if (have < 2 || r[0] != RecordVersion || r[1] == 0 || have < RecordFixedBytes + r[1])
                throw Damaged("its metadata record cannot be read");
            m_facts.name.assign(reinterpret_cast<const char*>(r + 2), r[1]);
            const std::uint8_t* p = r + 2 + r[1];
            m_facts.modified.seconds = std::int64_t(Le64(p));
            m_facts.modified.nanoseconds = Le32(p + 8);
            m_facts.mode = Le32(p + 12) & 0777;
            const std::uint64_t length = Le64(p + 16);
            if (m_facts.modified.nanoseconds >= 1000000000)
                throw Damaged("its metadata record cannot be read");
            if (!IsPlainName(m_facts.name))
                throw Damaged("the name it carries is not a plain file name");
            const std::uint64_t stream = std::uint64_t(payload) - m_chunks * TagBytes;
            if (length != stream - (RecordFixedBytes + r[1]))
                throw Damaged("its length does not match what it holds");
            m_facts.size = std::int64_t(length);
            m_pos = RecordFixedBytes + r[1];
        } catch (const Damaged& damaged) {
            reason = damaged.what();
            return HeaderStatus::Damaged;
        }
        return HeaderStatus::Ok;
    }

    const FileFacts& Facts() const override { return m_facts; }
    bool CarriesTimes() const override { return true; }

    std::size_t Read(Source& in, std::uint8_t* out, std::size_t capacity) override
    {
        // The next batch is opened while this one is handed out.
        if (!m_ahead.chunks)
            StartBatch(in);
        std::size_t done = 0;
        while (done < capacity) {
            if (m_pos == m_end) {
                if (m_index == m_chunks) {
                    std::uint8_t extra;
                    if (in.Get(&extra, 1) != 0)
                        throw Damaged("it goes on after its last chunk");
                    break;
                }
                TakeBatch();
                StartBatch(in);
            }
            const std::size_t take = std::min(capacity - done, m_end - m_pos);
            std::memcpy(out + done, m_plain[m_turn].Data() + m_pos, take);
            m_pos += take;
            done += take;
        }
        if (m_pos == m_end)
            m_plain[m_turn].Clear();
        return done;
    }

private:
    // Reads the batch after the last one read, when there is one, and opens it on the pool behind the caller's
    // back, into the buffer not being handed out. What it finds is raised when the batch's turn comes.
    void StartBatch(Source& in)
    {
        if (m_read == m_chunks || m_ahead.chunks)
            return;
        Ahead& a = m_ahead;
        a.first = m_read;
        a.chunks = std::size_t(std::min<std::uint64_t>(Batch, m_chunks - m_read));
        const bool endsWithLast = a.first + a.chunks == m_chunks;
        a.bytes = (a.chunks - 1) * SealedChunkBytes + (endsWithLast ? m_lastSealed : SealedChunkBytes);
        m_read += a.chunks;
        a.cut = in.Get(m_sealed.data(), a.bytes) != a.bytes;
        if (a.cut)
            return;
        a.opened.assign(a.chunks, 0);
        std::uint8_t* plain = m_plain[m_turn ^ 1].Data();
        m_opening.Run([this, plain, endsWithLast] {
            const Ahead& b = m_ahead;
            m_pool.For(b.chunks, [&](std::size_t i) {
                const bool last = endsWithLast && i + 1 == b.chunks;
                const std::size_t sealed = last ? m_lastSealed : SealedChunkBytes;
                std::uint8_t nonce[12];
                ChunkNonce(b.first + i, last, nonce);
                unsigned long long length = 0;
                m_ahead.opened[i] = crypto_aead_chacha20poly1305_ietf_decrypt(plain + i * ChunkBytes, &length,
                                                                              nullptr,
                                                                              m_sealed.data() + i * SealedChunkBytes,
                                                                              sealed, nullptr, 0, nonce, m_pk.Data())
                    == 0;
            });
        });
    }

    // Makes the batch opened behind the caller's back the one handed out, once it is open.
    void TakeBatch()
    {
        m_opening.Wait();
        Ahead& a = m_ahead;
        const std::size_t chunks = std::exchange(a.chunks, 0);
        if (a.cut)
            throw Damaged("it is cut short");
        for (std::size_t i = 0; i < chunks; ++i) {
            if (!a.opened[i]) {
                m_plain[m_turn ^ 1].Clear();
                throw Damaged("chunk " + std::to_string(a.first + i) + " was changed, moved or cut");
            }
        }
        m_plain[m_turn].Clear();
        m_turn ^= 1;
        m_index = a.first + chunks;
        m_pos = 0;
        m_end = a.bytes - chunks * TagBytes;
    }

    // The batch read and being opened (chunks is 0 when there is none).
    struct Ahead
    {
        std::uint64_t first = 0;
        std::size_t chunks = 0;
        std::size_t bytes = 0;
        bool cut = false; // the file ended before the batch did
        std::vector<char> opened; // per chunk: whether it opened
    };

    KeyRing& m_key;
    GiveUpCheck m_giveUp;
    platform::SecureBuffer m_plain[2]; // one handed out while the other is opened
    int m_turn = 0; // the one handed out
    std::vector<std::uint8_t> m_sealed;
    platform::SecureBuffer m_pk;
    FileFacts m_facts;
    std::uint64_t m_chunks = 0;
    std::uint64_t m_index = 0; // chunks handed out or being handed out
    std::uint64_t m_read = 0; // chunks read
    std::size_t m_lastSealed = 0;
    std::size_t m_pos = 0, m_end = 0;
    Ahead m_ahead;
    WorkerPool m_pool;
    BackgroundTask m_opening; // last, so that it ends before what it opens into goes
};

} // namespace

std::unique_ptr<Encoder> NewStrongEncoder(KeyRing& key, const EncoderOptions& options)
{
    return std::make_unique<StrongEncoder>(key, options);
}

std::unique_ptr<Decoder> NewStrongDecoder(KeyRing& key, GiveUpCheck giveUp)
{
    return std::make_unique<StrongDecoder>(key, std::move(giveUp));
}

} // namespace quillock::format

namespace quillock::format::strong_testing {

void SetKeyDerivation(std::function<int(std::uint8_t* key, std::size_t keyBytes)> derive)
{
    g_testDerivation = std::move(derive);
}

int LiveDerivations()
{
    return g_liveDerivations.load();
}

} // namespace quillock::format::strong_testing
