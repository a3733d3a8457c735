// The cipher subsystem's objects, wired together: one user seam, one key, one wipe, one transform, one set of runs.
#pragma once

#include "transform/BatchRuns.h"
#include "primitives/KeyRing.h"
#include "transform/FileTransform.h"
#include "transform/SecureWipe.h"
#include "transform/UserInterface.h"

namespace quillock {

struct CipherSubsystem
{
    explicit CipherSubsystem(UserInterface& userInterface)
        : ui(userInterface)
        , wipe(ui)
        , transform(keys, wipe, ui)
        , runs(keys, transform, wipe, ui)
    {
    }
    UserInterface& ui; // whom the core talks to
    KeyRing keys;
    SecureWipe wipe;
    FileTransform transform;
    BatchRuns runs;
};

} // namespace quillock
