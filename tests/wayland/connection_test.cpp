// The loop's side of the connection against a peer playing the compositor:
// a socket that takes no more is a flush still pending, not one done; a
// peer gone is the compositor gone; a refused request is named.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/wayland/connection.h"

namespace tobik::platform {
namespace {

class ConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::array<int, 2> fds{};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()), 0);
        const int small = 4096;
        setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        m_peer = fds[1];
        wl_display* display = wl_display_connect_to_fd(fds[0]);
        ASSERT_NE(display, nullptr);
        m_connection.emplace(display);
    }
    void TearDown() override {
        m_connection.reset();
        if (m_peer >= 0) {
            close(m_peer);
        }
    }

    // Requests, each flushed, until the socket takes no more; the number
    // of requests it took.
    int fillSocket() {
        for (int n = 1; n <= 100000; ++n) {
            wl_callback_destroy(wl_display_sync(m_connection->display()));
            if (!m_connection->flush()) {
                return n;
            }
        }
        return -1;
    }

    std::optional<WaylandConnection> m_connection;
    int m_peer = -1;
};

TEST_F(ConnectionTest, AFullSocketLeavesTheFlushPendingUntilThePeerReads) {
    const int sent = fillSocket();
    ASSERT_GT(sent, 0) << "the socket never filled";
    std::printf("the socket filled after %d requests\n", sent);
    // Still full: still pending.
    EXPECT_FALSE(m_connection->flush());
    std::array<char, 65536> sink{};
    while (recv(m_peer, sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
    }
    EXPECT_TRUE(m_connection->flush());
}

TEST_F(ConnectionTest, APeerGoneIsOneLineAndStatus1) {
    close(m_peer);
    m_peer = -1;
    EXPECT_EXIT(
        {
            wl_callback_destroy(wl_display_sync(m_connection->display()));
            m_connection->flush();
        },
        ::testing::ExitedWithCode(1), "^tobik: the Wayland compositor went away\n$");
}

// wl_display.error as a compositor sends it: object, code, message.
TEST_F(ConnectionTest, ARefusedRequestIsOneLineNamingTheError) {
    const char text[] = "no";
    const std::array<std::uint32_t, 6> event{
        1, (24u << 16) | 0, 1, 3, sizeof text, std::uint32_t{'n'} | std::uint32_t{'o'} << 8};
    ASSERT_EQ(send(m_peer, event.data(), sizeof event, 0), static_cast<ssize_t>(sizeof event));
    EXPECT_EXIT(
        {
            m_connection->drain([] {});
            m_connection->read(true);
            m_connection->drain([] {});
        },
        ::testing::ExitedWithCode(1),
        "^tobik: the Wayland compositor refused a request \\(error 3 on wl_display\\)\n$");
}

} // namespace
} // namespace tobik::platform
