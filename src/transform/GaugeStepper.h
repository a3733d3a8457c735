// The gauge rule of the transforms: the step is 5 % of the file's size, and after each 4096-byte block
// the gauge advances by 5 once the bytes counted since the last advance exceed the step.
#pragma once

#include "primitives/ByteCipher.h"
#include "transform/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillock {

class GaugeStepper
{
public:
    GaugeStepper(UserInterface& ui, std::int64_t size)
        : m_ui(ui)
        , m_step(std::int64_t(std::nearbyint(double(size) * 0.05))) // ties to even
    {
    }
    // Counts bytes moved, block by block.
    void Written(std::size_t bytes)
    {
        for (std::size_t off = 0; off < bytes; off += WorkBufferSize) {
            m_counter += std::int64_t(std::min<std::size_t>(WorkBufferSize, bytes - off));
            if (m_counter > m_step) {
                m_ui.FileWorkAdvanced(5);
                m_counter = 0;
            }
        }
    }

private:
    UserInterface& m_ui;
    std::int64_t m_step;
    std::int64_t m_counter = 0;
};

} // namespace quillock
