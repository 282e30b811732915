// The pointer in the enhanced menu: a click on an item selects it, a second click on the same
// item soon after opens it. The text screen is 80 x 50 cells of 9 x 8 dots (720 x 400), and
// the driver's coordinates are set to those dots.
#include <cstring>

#include "COMMON/INT386.h"
#include "viewer/catalogue.h"
#include "viewer/enhanced.h"
#include "viewer/pointer.h"

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 8;
constexpr uint16_t kScreenWidth = 80 * kCellWidth;
constexpr uint16_t kScreenHeight = 50 * kCellHeight;

// The item whose label covers the dot (x, y); -1 for none.
int ItemAt(int x, int y) {
    const int col = x / kCellWidth, row = y / kCellHeight;
    for (int i = 0; i < MENU_ITEM_COUNT; ++i) {
        const MenuItem& item = g_MenuItems[i];
        const int length = static_cast<int>(std::strlen(item.pLabel));
        if (row == item.ubRow && col >= item.ubColumn && col < item.ubColumn + length) return i;
    }
    return -1;
}

}  // namespace

void MenuPointerBegin(MenuPointer* p) {
    *p = MenuPointer{};
    if (!g_Enhanced.enabled) return;
    if (INT_InitMouse() != 0xFFFF) return;
    INT_SetMouseZone(0, 0, kScreenWidth, kScreenHeight);
    p->active = true;
}

void MenuPointerPoll(MenuPointer* p, uint8_t* selected, bool* confirmed) {
    if (!p->active) return;
    uint16_t x = 0, y = 0;
    uint16_t releases = INT_GetMouseReleases(0, &x, &y);
    if (releases == 0) return;
    // A click is counted at its release; two in one frame are a double-click.
    const int item = ItemAt(x, y);
    if (item < 0) {
        p->clicked = false;
        return;
    }
    const uint32_t now = INT_GetTicks();
    const bool again = releases >= 2 || (p->clicked && p->ubClickedItem == item &&
                                         now - p->ulClickTicks <= POINTER_DOUBLE_TICKS);
    *selected = static_cast<uint8_t>(item);
    if (again) {
        *confirmed = true;
        p->clicked = false;
        return;
    }
    p->clicked = true;
    p->ubClickedItem = static_cast<uint8_t>(item);
    p->ulClickTicks = now;
}
