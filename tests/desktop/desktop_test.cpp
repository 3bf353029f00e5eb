// What both Linux backends share: a keymap replaced only by a good one, the
// loop waiting for a full socket to drain, and screens too large to draw.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/desktop/ending.h"
#include "platform/desktop/keyboard.h"
#include "platform/desktop/loop.h"
#include "platform/desktop/startup.h"
#include "platform/headless/headless.h"
#include "platform/random.h"

namespace tobik::test {
namespace {

constexpr xkb_keycode_t keyA = KEY_A + 8;

xkb_keymap* layout(platform::Keyboard& keyboard, const char* name) {
    const xkb_rule_names names{"evdev", "pc105", name, "", ""};
    return xkb_keymap_new_from_names(keyboard.context(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

TEST(Keyboard, AKeymapIsReplacedOnlyByAGoodOne) {
    platform::Keyboard keyboard;
    EXPECT_FALSE(keyboard.typed(keyA)) << "no keymap yet";
    ASSERT_TRUE(keyboard.replace(layout(keyboard, "us")));
    EXPECT_EQ(keyboard.typed(keyA), std::int16_t{'a'});

    // A keymap that does not compile leaves the old one working.
    const std::string broken = "xkb_keymap { this is not a keymap };";
    EXPECT_FALSE(keyboard.replaceFromText(broken.c_str(), broken.size()));
    EXPECT_EQ(keyboard.typed(keyA), std::int16_t{'a'});

    // The French layout has A where the US one has Q.
    ASSERT_TRUE(keyboard.replace(layout(keyboard, "fr")));
    EXPECT_EQ(keyboard.typed(KEY_Q + 8), std::int16_t{'a'});

    // Shift held (its modifier bit from the keymap) types the capital.
    keyboard.forget();
    ASSERT_TRUE(keyboard.replace(layout(keyboard, "us")));
    xkb_keymap* probe = layout(keyboard, "us");
    const xkb_mod_index_t shift = xkb_keymap_mod_get_index(probe, XKB_MOD_NAME_SHIFT);
    xkb_keymap_unref(probe);
    keyboard.updateMask(1u << shift, 0, 0, 0, 0, 0);
    EXPECT_EQ(keyboard.typed(keyA), std::int16_t{'A'});

    keyboard.forget();
    EXPECT_FALSE(keyboard.typed(keyA)) << "the keyboard left";
}

// A connection whose socket is full: the first flush leaves bytes pending,
// and the peer reads them at once. The loop must then wait for the socket
// to take more, not only for input, or the rest waits for the next tick.
class FullSocket : public platform::LoopClient {
  public:
    struct Stop {};

    FullSocket() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, m_ends), 0);
        const std::vector<char> junk(4096, 'x');
        while (send(m_ends[0], junk.data(), junk.size(), 0) > 0) {
        }
    }
    ~FullSocket() override {
        close(m_ends[0]);
        close(m_ends[1]);
    }
    int fd() const override { return m_ends[0]; }
    void drain() override { steps += "d"; }
    bool flush() override {
        steps += "f";
        if (++m_flushes > 1) {
            throw Stop{}; // the pending bytes went out before the tick
        }
        std::vector<char> sink(1 << 16);
        while (::read(m_ends[1], sink.data(), sink.size()) > 0) {
        }
        return false;
    }
    void read(bool readable) override { steps += readable ? "r" : "-"; }
    void tick() override {
        steps += "t";
        throw Stop{};
    }
    [[noreturn]] void lost() override { throw Stop{}; }

    std::string steps;

  private:
    int m_ends[2] = {-1, -1};
    int m_flushes = 0;
};

TEST(Loop, DrainsBeforeFlushingAndWaitsForAFullSocketToTakeMore) {
    platform::HeadlessBackend backend;
    platform::ScriptedRandom random;
    platform::Platform platform(backend, random);
    platform::Timer timer;
    timer.intervalMs = 2000; // a wait for input alone would last until this tick
    platform::Window window;
    window.timer = &timer;
    platform.attach(window);
    platform::EventLoop loop;
    FullSocket client;
    try {
        platform::runLoop(loop, client, platform);
    } catch (const FullSocket::Stop&) {
    }
    EXPECT_EQ(client.steps, "df-df");
}

TEST(Startup, ScreensTooLargeToDrawAreRefusedByName) {
    EXPECT_EQ(platform::frameBytes(1920, 1080, 4, 2, 1u << 31), 1920u * 1080 * 4 * 2);
    struct Case {
        int w, h;
        std::string named;
    };
    for (const Case& c : {Case{16384, 16384, "16384x16384"}, Case{0, 1080, "0x1080"},
                          Case{1920, -1, "1920x-1"}, Case{65536, 65536, "65536x65536"}}) {
        try {
            platform::frameBytes(c.w, c.h, 4, 2, 0x7fffffff);
            ADD_FAILURE() << c.named << " was accepted";
        } catch (const platform::StartFailure& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace tobik::test
