/*
 * Exercises the local socket by which a second start of the program hands its request to the
 * running one. The directory is chosen and prepared first, then a claim takes the lock and opens
 * the socket, then serve() is called again and again to move the connections along without
 * waiting. Clients run on other threads or as raw connections that misbehave on purpose. What must
 * hold is that one instance owns the directory, that a request is done at most once and only for a
 * client still waiting, and that no client can hold up the server.
 */
#include "platform/instance/InstanceServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "RawConnection.h"
#include "StaleSocket.h"
#include "platform/instance/InstanceClient.h"
#include "platform/instance/InstanceDirectory.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestro-instance-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Named but not created, so that prepare() has to make it and its mode can be checked.
        dir_ = (root_ / "kestro").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string socketPath() const { return dir_ + "/" + InstanceServer::kSocketName; }

    // Sends `request` from another thread while this one serves, as the two processes would.
    InstanceClient::Result roundTrip(InstanceServer& server, const std::string& request) {
        auto reply = std::async(std::launch::async,
                                [&] { return InstanceClient::send(socketPath(), request, 5s); });
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Serving goes on until the reply is there, because one call may come before the client
        // has connected. The deadline ends the loop if no reply comes, and get() then waits no
        // longer than the client's own limit.
        while (reply.wait_for(10ms) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline)
            server.serve([](const std::string& r) { return "echo " + r; },
                         [](const std::string&) {});
        return reply.get();
    }

    // A claimed server in a fresh private directory. Call under ASSERT_NO_FATAL_FAILURE.
    void claimServer(InstanceServer::Limits limits = {}) {
        // ASSERT macros return from this function alone, which is why it returns void and why the
        // caller has to check for a fatal failure itself.
        ASSERT_EQ(InstanceDirectory::prepare(dir_, ::getuid()), std::nullopt);
        auto claim = InstanceServer::claim(dir_, limits);
        ASSERT_TRUE(claim.server) << claim.error;
        server_ = std::move(claim.server);
    }
    // Serves at least once, recording the requests handled, until `done` holds or five seconds
    // pass.
    bool serveUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (true) {
            // Comes before the check of done, so even a condition that already holds gets one
            // round of serving. A caller that waits for no connections relies on this, since the
            // list is empty before the first accept.
            server_->serve(
                [&](const std::string& r) {
                    handled_.push_back(r);
                    return "done " + r;
                },
                [](const std::string&) {});
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // serve() returns at once when there is nothing to do, so the pause keeps the loop
            // from spinning.
            std::this_thread::sleep_for(5ms);
        }
    }

    fs::path root_;
    std::string dir_;
    std::unique_ptr<InstanceServer> server_;
    std::vector<std::string> handled_;
};

// The place follows the user, not the environment: a private /run/user/<uid> when the system
// made one, else the home's cache folder; never a shared folder such as /tmp.
TEST_F(InstanceServerTest,
       DirectoryIsThePrivateRunUserFolderElseTheHomeCacheWhateverTheEnvironment) {
    const uid_t me = ::getuid();
    const std::string run = (root_ / "run-user").string();
    // The mode of a new folder depends on the umask, so it is set outright afterwards: the folder
    // counts as private only with the exact mode.
    fs::create_directory(run);
    ::chmod(run.c_str(), 0700);
    fs::create_directory(root_ / "open");
    ::chmod((root_ / "open").c_str(), 0755);
    // The link leads to the private folder, so a refusal can come only from its being a link and
    // not from the mode behind it.
    fs::create_directory_symlink(run, root_ / "linked");

    struct Case {
        const char* name;
        const char* override;
        std::string runUser, home;
        uid_t uid;
        std::string path;  // empty: refused
    };
    // Each row spoils one condition. An unusable run folder falls back to the home's cache, a
    // relative or empty home leaves nothing to fall back to, and a relative override is refused
    // outright although the other places would do. An empty override counts as none, and a home
    // with a trailing slash does not double it.
    const std::vector<Case> cases = {
        {"runUser", nullptr, run, "/home/u", me, run + "/kestro"},
        {"emptyOverrideIgnored", "", run, "/home/u", me, run + "/kestro"},
        {"runUserMissing", nullptr, (root_ / "none").string(), "/home/u", me,
         "/home/u/.cache/kestro"},
        {"runUserOpenToOthers", nullptr, (root_ / "open").string(), "/home/u/", me,
         "/home/u/.cache/kestro"},
        {"runUserALink", nullptr, (root_ / "linked").string(), "/home/u", me,
         "/home/u/.cache/kestro"},
        {"runUserOfAnotherUser", nullptr, run, "/home/u", me + 1, "/home/u/.cache/kestro"},
        {"relativeHome", nullptr, (root_ / "none").string(), "home/u", me, ""},
        {"noHome", nullptr, (root_ / "none").string(), "", me, ""},
        {"override", "/srv/test/kestro", run, "/home/u", me, "/srv/test/kestro"},
        {"relativeOverride", "test/kestro", run, "/home/u", me, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto location = InstanceDirectory::choose(c.override, c.runUser, c.home, c.uid);
        EXPECT_EQ(location.path, c.path);
        // Exactly one of path and error is filled in.
        EXPECT_EQ(location.error.empty(), !c.path.empty()) << location.error;
    }
}

TEST_F(InstanceServerTest, TheRuntimeVariableDoesNotMoveTheDirectory) {
    const char* override = std::getenv(InstanceDirectory::kOverrideVariable);
    // With the override set, both lookups would return it and the comparison would prove nothing.
    if (override) GTEST_SKIP() << "the override is set in this environment";
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the pointer from getenv may no longer be valid once the variable is changed.
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    const auto withVariable = InstanceDirectory::locate(::getuid());
    ::unsetenv("XDG_RUNTIME_DIR");
    const auto without = InstanceDirectory::locate(::getuid());
    // Restored before the checks, so a failing assertion cannot leave the variable changed for
    // later tests. If it was unset before, it simply stays unset.
    if (before) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_EQ(withVariable.path, without.path);
    ASSERT_FALSE(without.path.empty()) << without.error;
    EXPECT_EQ(without.path.front(), '/');
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // path begins with /tmp.
    EXPECT_NE(without.path.rfind("/tmp", 0), 0u) << without.path;
}

TEST_F(InstanceServerTest, DirectoryIsCreatedPrivateAndRefusedWhenOpenForeignOrALink) {
    ASSERT_EQ(InstanceDirectory::prepare(dir_, ::getuid()), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::lstat(dir_.c_str(), &st), 0);
    // The mask takes in the set-id and sticky bits as well, so none of them may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(InstanceDirectory::prepare(dir_, ::getuid()), std::nullopt) << "existing is fine";

    EXPECT_EQ(InstanceDirectory::inspect(dir_, ::getuid()), std::nullopt);
    auto refused = InstanceDirectory::prepare(dir_, ::getuid() + 1);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("belongs to uid"), std::string::npos) << *refused;

    ::chmod(dir_.c_str(), 0755);
    // Both functions take the same arguments and must refuse alike: prepare() reports a folder
    // with the wrong mode and does not tighten it.
    for (auto check : {InstanceDirectory::prepare, InstanceDirectory::inspect}) {
        refused = check(dir_, ::getuid());
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->find("open to other users (mode 0755)"), std::string::npos) << *refused;
    }

    const auto link = (root_ / "link").string();
    // The target is given mode 0700, so that being a link is the one thing wrong with the path.
    fs::create_directory(root_ / "elsewhere");
    ::chmod((root_ / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(root_ / "elsewhere", link);
    refused = InstanceDirectory::prepare(link, ::getuid());
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("not a directory"), std::string::npos) << *refused;

    // A home without a cache folder yet gets a private one.
    fs::create_directory(root_ / "home");
    // Neither .cache nor the folder inside it exists yet. The parent is the one inspected here,
    // because it must come out private too.
    const auto cache = root_ / "home" / ".cache";
    EXPECT_EQ(InstanceDirectory::prepare((cache / "kestro").string(), ::getuid()), std::nullopt);
    ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A path that cannot be followed is a reason, not a crash.
    fs::create_symlink(root_ / "loop", root_ / "loop");
    // The link points at itself, so resolving any path through it fails with too many levels of
    // symbolic links.
    const auto looped = (root_ / "loop" / "kestro").string();
    for (auto check : {InstanceDirectory::prepare, InstanceDirectory::inspect}) {
        refused = check(looped, ::getuid());
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->find("symbolic links"), std::string::npos) << *refused;
    }
}

TEST_F(InstanceServerTest, OneClaimHoldsTheLockUntilReleasedAndAnswersOneLinePerRequest) {
    ASSERT_EQ(InstanceDirectory::prepare(dir_, ::getuid()), std::nullopt);
    auto first = InstanceServer::claim(dir_);
    ASSERT_TRUE(first.server) << first.error;
    struct stat st {};
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
    // Only the owner may connect: neither group nor others have any access to the socket file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto second = InstanceServer::claim(dir_);
    EXPECT_FALSE(second.server);
    // A lock held by another claim is told apart from an error, so the caller can pass its request
    // on instead of giving up.
    EXPECT_TRUE(second.heldElsewhere);

    auto result = roundTrip(*first.server, "perform layout.leftHalf");
    EXPECT_EQ(result.status, InstanceClient::Status::answered) << result.reply;
    EXPECT_EQ(result.reply, "echo perform layout.leftHalf");

    // Release has to remove the socket file and drop the lock: the client must find no instance at
    // once, and the next claim must succeed.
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
    // Leaves a socket file that nobody listens on, so the path exists but a connection is refused.
    ASSERT_EQ(leaveStaleSocket(socketPath()), 0);
    ASSERT_TRUE(fs::exists(socketPath()));

    EXPECT_EQ(InstanceClient::send(socketPath(), "reopen", 1s).status,
              InstanceClient::Status::noInstance);
    auto claim = InstanceServer::claim(dir_);
    ASSERT_TRUE(claim.server) << claim.error;
    EXPECT_EQ(roundTrip(*claim.server, "reopen").reply, "echo reopen");
}

// Only a whole line whose client still waits for the answer is carried out.
TEST_F(InstanceServerTest, ARequestCountsOnlyWithItsNewlineAndWhileItsClientWaits) {
    ASSERT_NO_FATAL_FAILURE(claimServer());
    struct Case {
        const char* name;
        std::string bytes;
        // stopSending closes one direction, so the client can still read an answer; hangUp closes
        // the connection, so nobody is left to read one.
        bool stopSending, hangUp;
        std::string answer;  // empty: none
    };
    // The 600 bytes without a newline are refused while the client could still send more, so the
    // server does not collect a line without end. A client that sends nothing and stops gets no
    // answer at all. A whole line from a client that has hung up is dropped unhandled.
    const std::vector<Case> cases = {
        {"whole", "perform layout.maximize\n", false, false, "done perform layout.maximize\n"},
        {"noNewline", "perform layout.maximize", true, false, "error incomplete request\n"},
        {"clientGone", "perform layout.maximize\n", false, true, ""},
        {"tooLong", std::string(600, 'x'), false, false, "error request too long\n"},
        {"nothing", "", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handled_.clear();
        RawConnection client(socketPath());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(c.bytes.empty() || client.send(c.bytes));
        if (c.stopSending) client.stopSending();
        if (c.hangUp) client.hangUp();
        // Waits for the server to be done with the connection, so that the count of handled
        // requests below is final.
        ASSERT_TRUE(serveUntil([&] { return server_->connections().empty(); }));
        // The expected answer doubles as the expectation here: one that starts with "done" means
        // the handler ran once, and any other means it never ran.
        EXPECT_EQ(handled_.size(), c.answer.rfind("done", 0) == 0 ? 1u : 0u);
        if (!c.hangUp) {
            EXPECT_EQ(client.received(1s), c.answer);
        }
    }
}

// A stopped instance: the client gives up by its deadline, even while the queue of waiting
// connections is full, and what it asked is not done once the instance serves again.
TEST_F(InstanceServerTest, TheClientGivesUpByItsDeadlineAndWhatItAbandonedIsNeverDone) {
    ASSERT_NO_FATAL_FAILURE(claimServer());
    const auto asked = std::chrono::steady_clock::now();
    // Nothing calls serve() at this point. The system still accepts the connection into the
    // listening queue, so the client gets as far as sending and then waits for an answer.
    auto early = InstanceClient::send(socketPath(), "perform layout.leftHalf", 300ms);
    EXPECT_EQ(early.status, InstanceClient::Status::failed);
    EXPECT_NE(early.reply.find("in time"), std::string::npos) << early.reply;

    std::vector<std::unique_ptr<RawConnection>> queue;
    // Unserved connections pile up until the system takes no more. 64 is just an upper bound for
    // the loop, and the assertion below catches a queue that is longer.
    for (int i = 0; i < 64; ++i) {
        queue.push_back(std::make_unique<RawConnection>(socketPath()));
        if (!queue.back()->connected()) break;
    }
    ASSERT_FALSE(queue.back()->connected()) << "the queue never filled";
    auto blocked = InstanceClient::send(socketPath(), "perform layout.rightHalf", 300ms);
    EXPECT_EQ(blocked.status, InstanceClient::Status::failed);
    // The two sends may take 300 ms each, so three seconds leaves ample room for a slow machine
    // and still catches a client that hangs while connecting.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s) << "a client waited past its deadline";

    // The waiting clients have to hang up before the server runs, so that what is left in the
    // queue comes from clients that are gone.
    queue.clear();
    ASSERT_TRUE(serveUntil([&] { return server_->connections().empty(); }));
    // The message after the check is built only if it fails, and then the list has a first entry
    // to show.
    EXPECT_TRUE(handled_.empty()) << handled_.front();
}

// The interface thread serves: a silent, trickling or swamping client of the same user must
// never hold it up, and each connection has one deadline for its whole request.
TEST_F(InstanceServerTest, SilentTricklingAndSurplusClientsNeverHoldUpTheServer) {
    // Each connection gets 300 ms for its request, and at most three may be open at once.
    ASSERT_NO_FATAL_FAILURE(claimServer({300ms, 3}));
    RawConnection silent(socketPath());
    RawConnection trickle(socketPath());
    ASSERT_TRUE(silent.connected() && trickle.connected());

    const auto start = std::chrono::steady_clock::now();
    server_->serve([](const std::string&) { return "ok"; }, [](const std::string&) {});
    // The limit is below the 300 ms deadline, so a call that waited for a silent client until its
    // time ran out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms) << "serving waited for a client";
    ASSERT_EQ(server_->connections().size(), 2u);

    // With two slots taken, one more is served and the one beyond the cap is turned away.
    RawConnection third(socketPath());
    // Connected after the third, so it is the one that finds all three slots taken. It gets its
    // answer without having sent anything.
    RawConnection fourth(socketPath());
    ASSERT_TRUE(third.send("reopen\n"));
    ASSERT_TRUE(serveUntil([&] { return handled_.size() == 1; }));
    EXPECT_EQ(third.received(1s), "done reopen\n");
    EXPECT_EQ(fourth.received(1s), "error busy\n");

    // A byte now and then does not buy more time: the deadline is for the whole line.
    ASSERT_TRUE(serveUntil([&] {
        // Sends one byte in each round, about every 5 ms, so the connection is never idle for
        // long. It is dropped all the same once its 300 ms are over.
        trickle.send("p");
        return server_->connections().empty();
    }));
    // The clock was started before the server first saw these connections, so they cannot have run
    // out their time any sooner.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(trickle.received(1s).rfind("error incomplete request", 0), 0u);
    EXPECT_TRUE(silent.closedByPeer());
    EXPECT_EQ(handled_.size(), 1u);
    // With no connection open there is no deadline to wake up for.
    EXPECT_EQ(server_->nextDeadline(), std::nullopt);
}

// Turned away unread while every slot is taken, a client asks again: it is served once a slot
// frees, and says busy (nothing done) only when none did by its deadline.
TEST_F(InstanceServerTest, AClientTurnedAwayAsBusyAsksAgainUntilItsDeadline) {
    // One slot, and ten seconds for the silent client to keep it, so the slot does not free itself
    // while the test runs.
    ASSERT_NO_FATAL_FAILURE(claimServer({10s, 1}));
    auto silent = std::make_unique<RawConnection>(socketPath());
    ASSERT_TRUE(serveUntil([&] { return server_->connections().size() == 1; }));
    const auto finished = [](std::future<InstanceClient::Result>& reply) {
        // A wait of zero only asks whether the reply is there, so the server keeps being served in
        // between. The future is held by reference and must outlive the returned function.
        return [&reply] { return reply.wait_for(0s) == std::future_status::ready; };
    };

    auto turnedAway = std::async(
        std::launch::async, [&] { return InstanceClient::send(socketPath(), "reopen", 300ms); });
    ASSERT_TRUE(serveUntil(finished(turnedAway)));
    const auto busy = turnedAway.get();
    EXPECT_EQ(busy.status, InstanceClient::Status::busy) << busy.reply;
    // The client may have tried many times within its 300 ms, but none of its attempts may reach
    // the handler.
    EXPECT_TRUE(handled_.empty());

    auto servedLater = std::async(std::launch::async,
                                  [&] { return InstanceClient::send(socketPath(), "reopen", 5s); });
    // The slot is still taken, so this round has nothing to handle. If a request were let in by
    // mistake, its different answer would show in the reply checked below.
    server_->serve([](const std::string&) { return "not for this one"; },
                   [](const std::string&) {});
    // Closing the silent connection frees the only slot, and a later attempt of the waiting client
    // can take it.
    silent.reset();
    ASSERT_TRUE(serveUntil(finished(servedLater)));
    const auto served = servedLater.get();
    EXPECT_EQ(served.status, InstanceClient::Status::answered);
    EXPECT_EQ(served.reply, "done reopen");
}

TEST_F(InstanceServerTest, AnswersAreShownWithoutControlCharactersAndCutToLength) {
    struct Case {
        std::string from, shown;
    };
    // Replacement goes byte by byte: the two bytes of é become two question marks, as do the
    // escape and bell characters and the lone 0x9b. Text beyond 200 characters is cut and marked,
    // so 250 letters show as 200 and three dots.
    const std::vector<Case> cases = {
        {"ok", "ok"},
        {"error no active window", "error no active window"},
        {"\x1b]0;owned\x07\x1b[2J", "?]0;owned??[2J"},
        {"tab\there\r", "tab?here?"},
        {"caf\xc3\xa9 \x9b", "caf?? ?"},
        {std::string(250, 'a'), std::string(200, 'a') + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(InstanceClient::printable(c.from), c.shown);
}

}  // namespace
}  // namespace kestro
