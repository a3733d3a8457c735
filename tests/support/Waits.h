// How long a test waits for something that must happen. The wait ends as soon as it happens, so the bound is
// only there to turn a fault into a failure instead of a hang: it is far beyond what the slowest, busiest machine
// takes, never a guess at how long the event takes.
#pragma once

namespace quillock::test {

constexpr int EventWaitMs = 60000;

} // namespace quillock::test
