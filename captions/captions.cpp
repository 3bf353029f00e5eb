// The large caption's message: by date, else a random remark or the
// full-screen picture.
#include "captions/captions_tables.h"
#include "window/arith.h"
#include "window/form1.h"

namespace tobik {

void Form1::dayComment() {
    for (const captions::DateEntry& entry : captions::dateTable) {
        // The clock is read afresh for every entry, as the day can turn.
        const std::int16_t day = m_platform.dayOfMonth();
        const std::int16_t month = m_platform.month();
        if (day == entry.day && month == entry.month) {
            Label2.visible = true;
            Label2.text = entry.text;
            return;
        }
    }
    comment();
}

void Form1::comment() {
    m_platform.reseed();
    const std::int16_t outcome = floorDraw(m_platform.rnd(), captions::outcomeCount);

    if (outcome >= 1 && outcome <= static_cast<int>(captions::remarks.size())) {
        Label2.text = captions::remarks[static_cast<std::size_t>(outcome - 1)];
    } else if (outcome == captions::fullScreenOutcome) {
        Label2.visible = false;
        backPic.top = 0;
        backPic.left = 0;
        backPic.height = m_platform.screenHeight();
        backPic.width = m_platform.screenWidth();
        backPic.stretch = true;
        const int k = floorDraw(m_platform.rnd(), 3) - 1;
        backPic.picture = Img[static_cast<std::size_t>(k)].picture;
        Image1.visible = false;
        backPic.visible = true;
        return;
    }
    // Outcome 6 sets no text; every outcome but 5 ends here.
    backPic.visible = false;
    Label2.visible = true;
    Image1.visible = true;
}

} // namespace tobik
