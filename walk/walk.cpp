// The tick handler of Timer1: the character's random walk.
#include "walk/walk_tables.h"
#include "window/arith.h"
#include "window/form1.h"

namespace tobik {

void Form1::Timer1_Timer() {
    m_platform.reseed();
    float r = m_platform.rnd();
    if (movingDown) {
        walkY.write(walkY.read() + 100.0f * floorDraw(r, walk::stepDownSpan));
    } else {
        walkY.write(walkY.read() - 100.0f * floorDraw(r, walk::stepUpSpan));
    }

    m_platform.reseed();
    r = m_platform.rnd();
    if (movingRight.read()) {
        walkX.write(walkX.read() + 100.0f * floorDraw(r, walk::stepRightSpan));
    } else {
        walkX.write(walkX.read() - 100.0f * floorDraw(r, walk::stepLeftSpan));
    }

    // The edges are tested after the move, so a step may overshoot and the next tick turns back.
    // Laps are counted here only, at the bottom.
    if (walkY.read() > m_platform.screenHeight() - walk::bottomMargin) {
        movingDown = 0;
        lapCount = static_cast<std::int16_t>(lapCount + 1);
        for (const walk::CharacterChange& change : walk::characterCycle) {
            if (lapCount == change.lap) {
                characterChange(change.picture, change.name);
            }
        }
        // Reset after the loop, so a change due on the cycle's last lap still happens.
        if (lapCount == walk::cycleLength) {
            lapCount = 0;
        }
    }

    // Worked out anew each tick from the lap count after its reset, so the slow pace lasts the
    // whole lap.
    bool slow = false;
    for (const walk::CharacterChange& change : walk::characterCycle) {
        slow = slow || lapCount == change.lap;
    }
    Timer1.intervalMs = slow ? walk::slowIntervalMs : walk::fastIntervalMs;

    if (walkY.read() < 0) {
        movingDown = -1;
    }
    if (walkX.read() > m_platform.screenWidth() - walk::rightMargin) {
        movingRight.write(false);
    }
    if (walkX.read() < 0) {
        movingRight.write(true);
    }

    Image1.top = walkY.read();
    Image1.left = walkX.read();
    // Mirrors the picture's path: at walkX 2000 on a screen 15000 wide the label's left is 13000.
    Label1.left = m_platform.screenWidth() - walkX.read();
}

// k indexes Img unchecked, so it must be a valid picture number. The colour uses the next random
// number without a reseed.
void Form1::characterChange(int k, const char* name) {
    Image1.picture = Img[static_cast<std::size_t>(k)].picture;
    Label1.text = name;
    const float r = m_platform.rnd();
    Label2.color = walk::palette[static_cast<std::size_t>(nearest(10.0 * static_cast<double>(r)))];
    dayComment();
}

} // namespace tobik
