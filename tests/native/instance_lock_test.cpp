// One app per data folder: the lock that a second launch on the same folder finds taken.
#include "instance_lock.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support.h"

using namespace ovrel;
using ovrel::testing::TempApp;

// first stays in scope, so its lock is held during the second attempt. That attempt comes from the
// same process and is still turned away.
TEST(InstanceLock, OneHolderPerDataFolderUntilItLetsGo) {
    TempApp t;
    auto first = take_instance_lock(t.data);
    ASSERT_EQ(first.state, LockState::Taken) << first.error;
    EXPECT_TRUE(std::filesystem::exists(t.data / kInstanceLockName));
    EXPECT_EQ(take_instance_lock(t.data).state, LockState::HeldElsewhere);
    auto other_folder = take_instance_lock(t.base / "other" / kAppId);
    EXPECT_EQ(other_folder.state, LockState::Taken) << "another data folder is another app";
    // Assigning an empty lock gives up the held one, as the end of its holder would.
    first.lock = InstanceLock();
    EXPECT_EQ(take_instance_lock(t.data).state, LockState::Taken) << "released with its holder";
}

// No folder can be made below a plain file, so the attempt fails with the system's error number in
// its text, which is distinct from a lock held elsewhere.
TEST(InstanceLock, AnUnusableFolderIsAFailureWithItsReason) {
    TempApp t;
    std::ofstream(t.base / "plain-file") << "x";
    auto attempt = take_instance_lock(t.base / "plain-file" / "below");
    EXPECT_EQ(attempt.state, LockState::Failed);
    EXPECT_NE(attempt.error.find("(os error "), std::string::npos) << attempt.error;
}
