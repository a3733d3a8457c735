// The memory files handed to a child: sealed, they cannot change under either side; a mapping that held a
// secret's copy is zeroed before it goes.
#include "platform/SharedMemory.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

// Sealed against change, a memory cannot be grown, shrunk, mapped for writing or sealed otherwise; the
// sealer's own mapping still writes under SealWrites::FromNowOn, and SealWrites::All waits for none to be left.
TEST(SharedMemory, ASealedMemoryCannotBeChanged)
{
    SharedMemory memory = SharedMemory::Create("seal-test");
    memory.Resize(4096);
    MemoryMap own = memory.MapReadWrite();
    ASSERT_EQ(own.Size(), 4096u);
    EXPECT_EQ(memory.Seal(SealWrites::All).Error(), EBUSY); // a writable mapping is still there
    ASSERT_TRUE(memory.Seal(SealWrites::FromNowOn).Done());
    own.Data()[0] = 42;
    EXPECT_EQ(memory.MapReadOnly().Data()[0], 42);
    const struct
    {
        const char* name;
        std::function<void()> change;
    } refused[] = {
        { "grow", [&] { memory.Resize(8192); } },
        { "shrink", [&] { memory.Resize(0); } },
        { "map for writing", [&] { (void)memory.MapReadWrite(); } },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            c.change();
            ADD_FAILURE() << "changed";
        } catch (const FileError& e) {
            EXPECT_EQ(e.Error(), EPERM) << e.what();
        }
    }
    EXPECT_EQ(memory.Size(), 4096u);
    EXPECT_EQ(memory.Seal(SealWrites::All).Error(), EPERM); // no seal after the last
}

TEST(SharedMemory, ADroppedMappingIsZeroedWhenAsked)
{
    SharedMemory memory = SharedMemory::Create("zero-test");
    memory.Resize(100);
    for (const bool zero : { false, true }) {
        SCOPED_TRACE(zero);
        MemoryMap map = memory.MapReadWrite();
        std::memset(map.Data(), 0x5a, map.Size());
        if (zero)
            map.ZeroWhenDropped();
        map.Unmap();
        const MemoryMap view = memory.MapReadOnly();
        EXPECT_EQ(view.Data()[99], zero ? 0 : 0x5a);
    }
    ASSERT_TRUE(memory.Seal(SealWrites::All).Done()); // no writable mapping is left behind
}
