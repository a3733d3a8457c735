// What quillock-decoder does to itself before it reads a byte of the picture: it may then only compute,
// read the picture's descriptor, write its answer and progress, allocate within its limits, and exit.
#pragma once

#include <functional>
#include <string>

namespace quillock::decoder {

// The descriptors the viewer hands over, at these numbers.
constexpr int PictureFd = 3; // a sealed memory file with the picture's bytes
// Standard error is a memory file of the decoder's own, of a fixed size, that the viewer reads once the
// decoder has ended: never the viewer's own.
constexpr int DiagnosticsFd = 2;
// A memory file for the answer (FrameFormat.h), sized by the viewer to the most the request may need and
// sealed against growth: the decoder writes into it and never changes its size.
constexpr int AnswerFd = 4;
constexpr int ProgressFd = 5; // a pipe: one byte a percentage
// A stream on which the viewer says go, once the picture is in its memory file: one byte of flags (1: every
// frame of a GIF animation), one byte of length and the extension (".PCX", at most 15 bytes). The decoder
// may so be started, warmed up and confined before the picture is there.
constexpr int RequestFd = 6;
constexpr unsigned char RequestAllFrames = 1;
constexpr int MaxHintBytes = 15;
// Address space the decoder may have beyond what it holds once warmed up: the readers' 1 GB cap for one
// picture, and room for a conversion of it.
constexpr unsigned long long AddressSpaceAllowance = 3ULL * 1024 * 1024 * 1024;
constexpr unsigned CpuSeconds = 20;

struct ConfinementReport
{
    bool landlock = false; // false where the kernel has no Landlock: seccomp alone then
    int landlockAbi = 0;
};

// The fences Confine puts up; the tests leave one out to see the other hold alone.
struct Fences
{
    bool landlock = true; // false: as on a kernel without Landlock, the filter alone
    bool filter = true; // false: no descriptor limit and no seccomp filter, Landlock alone
};

// False with *why set when a step fails; the decoder then must not go on. startThreads starts, once the
// decoder's only thread is confined as far as a thread can be on its own, every further thread it will have
// that needs a descriptor of its own, and returns how many it started.
bool Confine(ConfinementReport* report, std::string* why, const std::function<int()>& startThreads,
             Fences fences = {});

} // namespace quillock::decoder
