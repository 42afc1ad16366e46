#include "platform/linux/InstanceServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "StaleSocket.h"
#include "platform/linux/InstanceClient.h"
#include "platform/linux/InstanceDirectory.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestro-instance-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = (root_ / "kestro").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string socketPath() const { return dir_ + "/" + InstanceServer::kSocketName; }

    // Sends `request` from another thread while this one serves, as the two processes would.
    InstanceClient::Result roundTrip(InstanceServer& server, const std::string& request) {
        auto reply = std::async(std::launch::async,
                                [&] { return InstanceClient::send(socketPath(), request, 5s); });
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (reply.wait_for(10ms) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline)
            server.serve([](const std::string& r) { return "echo " + r; },
                         [](const std::string&) {});
        return reply.get();
    }

    fs::path root_;
    std::string dir_;
};

TEST_F(InstanceServerTest, DirectoryIsTheRuntimeDirectoryElseAPrivateOneUnderTmp) {
    EXPECT_EQ(InstanceDirectory::location("/run/user/1000", 1000), "/run/user/1000/kestro");
    EXPECT_EQ(InstanceDirectory::location("", 1000), "/tmp/kestro-1000");
    EXPECT_EQ(InstanceDirectory::location(nullptr, 1000), "/tmp/kestro-1000");
}

TEST_F(InstanceServerTest, DirectoryIsCreatedPrivateAndRefusedWhenOpenForeignOrALink) {
    ASSERT_EQ(InstanceDirectory::prepare(dir_, ::getuid()), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::lstat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(InstanceDirectory::prepare(dir_, ::getuid()), std::nullopt) << "existing is fine";

    auto refused = InstanceDirectory::prepare(dir_, ::getuid() + 1);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("belongs to uid"), std::string::npos) << *refused;

    ::chmod(dir_.c_str(), 0755);
    refused = InstanceDirectory::prepare(dir_, ::getuid());
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("open to other users (mode 0755)"), std::string::npos) << *refused;

    const auto link = (root_ / "link").string();
    fs::create_directory(root_ / "elsewhere");
    ::chmod((root_ / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(root_ / "elsewhere", link);
    refused = InstanceDirectory::prepare(link, ::getuid());
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("not a directory"), std::string::npos) << *refused;
}

TEST_F(InstanceServerTest, OneClaimHoldsTheLockUntilReleasedAndAnswersOneLinePerRequest) {
    ASSERT_EQ(InstanceDirectory::prepare(dir_, ::getuid()), std::nullopt);
    auto first = InstanceServer::claim(dir_);
    ASSERT_TRUE(first.server) << first.error;
    struct stat st {};
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto second = InstanceServer::claim(dir_);
    EXPECT_FALSE(second.server);
    EXPECT_TRUE(second.heldElsewhere);

    auto result = roundTrip(*first.server, "perform layout.leftHalf");
    EXPECT_EQ(result.status, InstanceClient::Status::answered) << result.reply;
    EXPECT_EQ(result.reply, "echo perform layout.leftHalf");

    first.server->release();
    EXPECT_FALSE(fs::exists(socketPath()));
    EXPECT_EQ(InstanceClient::send(socketPath(), "reopen", 1s).status,
              InstanceClient::Status::noInstance);
    auto third = InstanceServer::claim(dir_);
    EXPECT_TRUE(third.server) << "the lock went with the release";
}

// A killed instance leaves its socket file behind: nobody answers there, and the next claim
// replaces it.
TEST_F(InstanceServerTest, StaleSocketCountsAsNoInstanceAndIsReplaced) {
    ASSERT_EQ(InstanceDirectory::prepare(dir_, ::getuid()), std::nullopt);
    ASSERT_EQ(leaveStaleSocket(socketPath()), 0);
    ASSERT_TRUE(fs::exists(socketPath()));

    EXPECT_EQ(InstanceClient::send(socketPath(), "reopen", 1s).status,
              InstanceClient::Status::noInstance);
    auto claim = InstanceServer::claim(dir_);
    ASSERT_TRUE(claim.server) << claim.error;
    EXPECT_EQ(roundTrip(*claim.server, "reopen").reply, "echo reopen");
}

}  // namespace
}  // namespace kestro
