// Throughput of the cipher kernel, of enciphering and deciphering whole files and of the wipe, each beside
// the plain operation it has to keep up with (memcpy, a file copy).
//
// Files are made in QUILLOCK_BENCH_DIR (default: the current folder, so that they sit on a real disk and not
// on a RAM-backed /tmp). QUILLOCK_BENCH_FILE_MB and QUILLOCK_BENCH_WIPE_MB change the file sizes.

#include "transform/CipherSubsystem.h"
#include "primitives/ByteCipher.h"
#include "transform/UserInterface.h"
#include "platform/SecureMemory.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quillock;

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;
constexpr const char* Password = "bench password";

// Benchmarks must not time a failure: an error box stops them.
class NullUi : public SilentUserInterface
{
public:
    NullUi()
        : SilentUserInterface(AnswerNo)
    {
    }
    void ShowFileError(const FileProblem& problem) override { throw std::runtime_error(ProblemLine(problem)); }
};

std::size_t SizeFromEnv(const char* name, std::size_t defaultMb)
{
    const char* value = std::getenv(name);
    const long mb = value ? std::atol(value) : 0;
    return (mb > 0 ? std::size_t(mb) : defaultMb) * MiB;
}

void FillPseudoRandom(std::uint8_t* data, std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 generator(seed);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint64_t v = generator();
        std::memcpy(data + i, &v, 8);
    }
    for (; i < count; ++i)
        data[i] = std::uint8_t(generator());
}

void WriteFile(const std::string& path, std::size_t size)
{
    std::vector<std::uint8_t> chunk(8 * MiB);
    FillPseudoRandom(chunk.data(), chunk.size(), size);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min(chunk.size(), size - done);
        if (::write(fd, chunk.data(), n) != ssize_t(n)) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        done += n;
    }
    ::close(fd);
}

// Reads a file once so that every contender starts with it in the page cache.
void ReadOnce(const std::string& path)
{
    std::vector<char> chunk(8 * MiB);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (::read(fd, chunk.data(), chunk.size()) > 0) { }
    ::close(fd);
}

// The benchmark's files: made once, removed at exit.
class Workspace
{
public:
    static Workspace& Get()
    {
        static Workspace workspace;
        return workspace;
    }
    const std::string& Folder() const { return m_folder; }
    std::size_t FileSize() const { return m_fileSize; }
    std::size_t WipeSize() const { return m_wipeSize; }

    // The plain input (in plain/) and its enciphered twin (in enciphered/, alone, so that deciphering it
    // finds its original name free).
    const std::string& PlainFile()
    {
        if (m_plain.empty()) {
            m_plain = m_folder + "/plain/input.bin";
            WriteFile(m_plain, m_fileSize);
        }
        return m_plain;
    }
    const std::string& EncipheredFile()
    {
        if (m_enciphered.empty()) {
            const std::string copy = m_folder + "/enciphered/input.bin";
            fs::copy_file(PlainFile(), copy, fs::copy_options::overwrite_existing);
            NullUi ui;
            CipherSubsystem core(ui);
            core.keys.SetPassword(Password);
            const TransformResult made = core.transform.Encipher(copy, { SourceAfter::Kept });
            if (!made.ok())
                throw std::runtime_error("cannot encipher " + copy);
            fs::remove(copy);
            m_enciphered = made.outputPath;
        }
        return m_enciphered;
    }

    ~Workspace()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

private:
    Workspace()
        : m_fileSize(SizeFromEnv("QUILLOCK_BENCH_FILE_MB", 256))
        , m_wipeSize(SizeFromEnv("QUILLOCK_BENCH_WIPE_MB", 64))
    {
        const char* base = std::getenv("QUILLOCK_BENCH_DIR");
        std::string pattern = std::string(base && *base ? base : ".") + "/quillock-bench.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder from " + pattern);
        m_folder = fs::absolute(pattern).string();
        fs::create_directory(m_folder + "/plain");
        fs::create_directory(m_folder + "/enciphered");
        fs::create_directory(m_folder + "/copies");
    }

    std::string m_folder;
    std::size_t m_fileSize;
    std::size_t m_wipeSize;
    std::string m_plain;
    std::string m_enciphered;
};

// --- the cipher kernel on 1 MiB in memory ---------------------------------------------------------------

// One pair of page-aligned buffers for all three, so that they differ only in what they do to the bytes.
// The cipher runs at a few offsets into its page: loads from the key-stream table and stores to the data
// can alias when their addresses agree modulo 4096, so its speed depends on where the data lies.
struct KernelBuffers
{
    static KernelBuffers& Get()
    {
        static KernelBuffers buffers;
        return buffers;
    }
    std::uint8_t* source;
    std::uint8_t* target;

private:
    KernelBuffers()
        : source(static_cast<std::uint8_t*>(std::aligned_alloc(4096, MiB + 4096)))
        , target(static_cast<std::uint8_t*>(std::aligned_alloc(4096, MiB)))
    {
        if (!source || !target)
            throw std::bad_alloc();
        FillPseudoRandom(source, MiB + 4096, 1);
        std::memset(target, 0, MiB);
    }
};

void BM_Memcpy(benchmark::State& state)
{
    KernelBuffers& b = KernelBuffers::Get();
    for (auto _ : state) {
        std::memcpy(b.target, b.source, MiB);
        benchmark::DoNotOptimize(b.target);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(MiB));
}
BENCHMARK(BM_Memcpy)->MinWarmUpTime(0.2);

void BM_EncipherRuns(benchmark::State& state)
{
    std::uint8_t* data = KernelBuffers::Get().source + state.range(0);
    ByteCipher cipher;
    cipher.SetKey(KeyBytesFromPassword(Password));
    cipher.ComputeKeySeed();
    for (auto _ : state) {
        cipher.EncipherRuns(data, MiB);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(MiB));
}
BENCHMARK(BM_EncipherRuns)->Arg(0)->Arg(1024)->Arg(2048)->Arg(3072)->MinWarmUpTime(0.2);

void BM_DecipherRuns(benchmark::State& state)
{
    std::uint8_t* data = KernelBuffers::Get().source + state.range(0);
    ByteCipher cipher;
    cipher.SetKey(KeyBytesFromPassword(Password));
    cipher.ComputeKeySeed();
    for (auto _ : state) {
        cipher.DecipherRuns(data, MiB);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(MiB));
}
BENCHMARK(BM_DecipherRuns)->Arg(0)->Arg(1024)->Arg(2048)->Arg(3072)->MinWarmUpTime(0.2);

// --- whole files ----------------------------------------------------------------------------------------

void BM_CipherFileEncipher(benchmark::State& state)
{
    Workspace& ws = Workspace::Get();
    const std::string& input = ws.PlainFile();
    ReadOnce(input);
    NullUi ui;
    CipherSubsystem core(ui);
    for (auto _ : state) {
        core.keys.SetPassword(Password);
        // The input is kept: every iteration uses it again.
        const TransformResult made = core.transform.Encipher(input, { SourceAfter::Kept });
        if (!made.ok()) {
            state.SkipWithError("encipher failed");
            break;
        }
        state.PauseTiming();
        fs::remove(made.outputPath);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ws.FileSize()));
}
BENCHMARK(BM_CipherFileEncipher)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_CipherFileDecipher(benchmark::State& state)
{
    Workspace& ws = Workspace::Get();
    const std::string& input = ws.EncipheredFile();
    ReadOnce(input);
    NullUi ui;
    CipherSubsystem core(ui);
    for (auto _ : state) {
        core.keys.SetPassword(Password);
        const TransformResult restored = core.transform.Decipher(input, { SourceAfter::Kept });
        if (!restored.ok()) {
            state.SkipWithError("decipher failed");
            break;
        }
        state.PauseTiming();
        fs::remove(restored.outputPath);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ws.FileSize()));
}
BENCHMARK(BM_CipherFileDecipher)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// A read/write copy loop in 1 MiB chunks; with sync set, the copy is made durable as the transform does.
void CopyLoop(const std::string& from, const std::string& to, bool sync)
{
    static std::vector<char> chunk(MiB);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0)
        throw std::runtime_error("cannot copy " + from);
    ssize_t n = 0;
    while ((n = ::read(in, chunk.data(), chunk.size())) > 0)
        if (::write(out, chunk.data(), std::size_t(n)) != n)
            throw std::runtime_error("cannot write " + to);
    if (sync)
        ::fsync(out);
    ::close(in);
    ::close(out);
}

void BM_CopyReadWrite(benchmark::State& state)
{
    Workspace& ws = Workspace::Get();
    const std::string& input = ws.PlainFile();
    const std::string output = ws.Folder() + "/copies/copy.bin";
    const bool sync = state.range(0) != 0;
    ReadOnce(input);
    for (auto _ : state) {
        CopyLoop(input, output, sync);
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
    state.SetLabel(sync ? "with fsync" : "no fsync");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ws.FileSize()));
}
BENCHMARK(BM_CopyReadWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_CopyFilesystem(benchmark::State& state)
{
    Workspace& ws = Workspace::Get();
    const std::string& input = ws.PlainFile();
    const std::string output = ws.Folder() + "/copies/copy.bin";
    ReadOnce(input);
    for (auto _ : state) {
        fs::copy_file(input, output, fs::copy_options::overwrite_existing);
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ws.FileSize()));
}
BENCHMARK(BM_CopyFilesystem)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// --- the wipe -------------------------------------------------------------------------------------------

void BM_WipeFile(benchmark::State& state)
{
    Workspace& ws = Workspace::Get();
    const std::string victim = ws.Folder() + "/copies/victim.bin";
    NullUi ui;
    CipherSubsystem core(ui);
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(victim, ws.WipeSize());
        ::sync(); // the new file's own write-back must not be counted as the wipe's
        state.ResumeTiming();
        core.wipe.WipeFile(victim);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ws.WipeSize()));
}
BENCHMARK(BM_WipeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    platform::InitSecureMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
