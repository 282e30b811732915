// The built-in catalogue and the counted allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "viewer/alloc.h"
#include "viewer/catalogue.h"

namespace {

// Runs over the whole menu, including items that have no map behind them. The padding spaces are
// part of each label, so a label edited without adjusting its spaces fails here.
TEST(Catalogue, EveryLabelIsSeventeenCharactersWithTheCommonAttributes) {
    for (int i = 0; i < MENU_ITEM_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::strlen(g_MenuItems[i].pLabel), 17u);
        EXPECT_EQ(g_MenuItems[i].uwNormalAttr, 0x0800);
        EXPECT_EQ(g_MenuItems[i].uwSelectedAttr, 0x9800);
    }
    // Seven spaces, four letters and six spaces make the 17 characters. The table in EveryRow
    // covers only the maps, so this item's text is checked here.
    EXPECT_STREQ(g_MenuItems[QUIT_ITEM].pLabel, "       QUIT      ");
}

// The groups are inclusive index ranges that together cover items 0 to 36 without a gap. The
// second group ends on row 16 + 16 = 32, and item 36 shares its column at row 34, which leaves row
// 33 empty between them.
TEST(Catalogue, ColumnsGroupTheGamesAndRowsRunDownEachColumn) {
    struct Group { int first, last, column, firstRow; };
    const Group groups[] = {{0, 12, 12, 16}, {13, 29, 32, 16}, {30, 35, 52, 16}, {36, 36, 32, 34}};
    for (const Group& g : groups) {
        for (int i = g.first; i <= g.last; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g_MenuItems[i].ubColumn, g.column);
            // A group's rows follow the item order with no gaps: item 20 is in the group starting
            // at 13, so its row is 16 + (20 - 13) = 23.
            EXPECT_EQ(g_MenuItems[i].ubRow, g.firstRow + (i - g.first));
        }
    }
}

// Every row in full: the label, both paths and the chunk geometry.
TEST(Catalogue, EveryRow) {
    // a and d are the chunks across and down, cw and ch the size of one chunk. Their products give
    // the size of the map: row 13 is 8 * 32 = 256 each way, row 14 is 1 * 32 by 2 * 16, so 32 by
    // 32.
    struct Row { int index; const char* label; const char* map; const char* tiles; uint16_t a, d, cw, ch; };
    const Row rows[] = {
        {0, " SOSARIA         ", "DATA\\ULTIMA3\\SOSARIA.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {1, " AMBROSIA        ", "DATA\\ULTIMA3\\AMBROSIA.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {2, " LB CASTLE       ", "DATA\\ULTIMA3\\BRITISH.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {3, " DAWN            ", "DATA\\ULTIMA3\\DAWN.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {4, " DEATH GULCH     ", "DATA\\ULTIMA3\\DEATH.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {5, " DEVIL GUARD     ", "DATA\\ULTIMA3\\DEVIL.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {6, " EXODUS          ", "DATA\\ULTIMA3\\EXODUS.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {7, " FAWN            ", "DATA\\ULTIMA3\\FAWN.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {8, " GREY            ", "DATA\\ULTIMA3\\GREY.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {9, " LCB             ", "DATA\\ULTIMA3\\LCB.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {10, " MONTOR EAST     ", "DATA\\ULTIMA3\\MONTOR_E.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {11, " MONTOR WEST     ", "DATA\\ULTIMA3\\MONTOR_W.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {12, " MOON            ", "DATA\\ULTIMA3\\MOON.MAP", "DATA\\ULTIMA3\\ULTIMA3.QVT", 1, 1, 64, 64},
        {13, " BRITANNIA       ", "DATA\\ULTIMA4\\WORLD.MAP", "DATA\\ULTIMA4\\ULTIMA4.QVT", 8, 8, 32, 32},
        {14, " COVE            ", "DATA\\ULTIMA4\\COVE.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {15, " BUCCANEER'S DEN ", "DATA\\ULTIMA4\\DEN.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {16, " EMPATH ABBEY    ", "DATA\\ULTIMA4\\EMPATH.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {17, " JHELOM          ", "DATA\\ULTIMA4\\JHELOM.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {18, " LB CASTLE [1]   ", "DATA\\ULTIMA4\\LCB_1.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {19, " LB CASTLE [2]   ", "DATA\\ULTIMA4\\LCB_2.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {20, " LYCAEUM         ", "DATA\\ULTIMA4\\LYCAEUM.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {21, " MAGINCIA        ", "DATA\\ULTIMA4\\MAGINCIA.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {22, " MINOC           ", "DATA\\ULTIMA4\\MINOC.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {23, " MOONGLOW        ", "DATA\\ULTIMA4\\MOONGLOW.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {24, " PAWS            ", "DATA\\ULTIMA4\\PAWS.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {25, " SERPENT ISLE    ", "DATA\\ULTIMA4\\SERPENT.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {26, " SKARA BRAE      ", "DATA\\ULTIMA4\\SKARA.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {27, " TRINSIC         ", "DATA\\ULTIMA4\\TRINSIC.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {28, " VESPER          ", "DATA\\ULTIMA4\\VESPER.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {29, " YEW             ", "DATA\\ULTIMA4\\YEW.ULT", "DATA\\ULTIMA4\\ULTIMA4.QVT", 1, 2, 32, 16},
        {30, " UNDERWORLD      ", "DATA\\ULTIMA5\\UNDER.DAT", "DATA\\ULTIMA5\\ULTIMA5.QVT", 16, 16, 16, 16},
        {31, " BRITANNIA       ", "DATA\\ULTIMA5\\NEWBRIT.DAT", "DATA\\ULTIMA5\\ULTIMA5.QVT", 16, 16, 16, 16},
        {32, " DWELLINGS       ", "DATA\\ULTIMA5\\DWELLING.DAT", "DATA\\ULTIMA5\\ULTIMA5.QVT", 1, 32, 32, 16},
        {33, " KEEPS           ", "DATA\\ULTIMA5\\KEEP.DAT", "DATA\\ULTIMA5\\ULTIMA5.QVT", 1, 32, 32, 16},
        {34, " CASTLES         ", "DATA\\ULTIMA5\\CASTLE.DAT", "DATA\\ULTIMA5\\ULTIMA5.QVT", 1, 32, 32, 16},
        {35, " TOWNES          ", "DATA\\ULTIMA5\\TOWNE.DAT", "DATA\\ULTIMA5\\ULTIMA5.QVT", 1, 32, 32, 16},
    };
    // A map added to the catalogue without a row here fails at once, before any row is compared.
    ASSERT_EQ(std::size(rows), size_t(MAP_COUNT));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        // One index serves both arrays: menu item i must describe map entry i, so a map has to be
        // inserted or moved in both together.
        EXPECT_STREQ(g_MenuItems[r.index].pLabel, r.label);
        const MapEntry& e = g_MapEntries[r.index];
        EXPECT_STREQ(e.pMapPath, r.map);
        EXPECT_STREQ(e.pTileSetPath, r.tiles);
        EXPECT_EQ(e.uwChunksAcross, r.a);
        EXPECT_EQ(e.uwChunksDown, r.d);
        EXPECT_EQ(e.uwChunkWidth, r.cw);
        EXPECT_EQ(e.uwChunkHeight, r.ch);
    }
}

TEST(Catalogue, EveryMapNamesItsGamesFolderAndTileSet) {
    for (int i = 0; i < MAP_COUNT; ++i) {
        SCOPED_TRACE(i);
        // The limits are those of the column groups above: 0 to 12, 13 to 29, and 30 onwards.
        // Adding a map to a game shifts them in both tests.
        const char game = i < 13 ? '3' : i < 30 ? '4' : '5';
        const std::string folder = std::string("DATA\\ULTIMA") + game + "\\";
        // With a start position of 0, rfind can match only at the beginning, so 0 means the path
        // starts with the folder and anything else gives npos.
        EXPECT_EQ(std::string(g_MapEntries[i].pMapPath).rfind(folder, 0), 0u);
        EXPECT_EQ(std::string(g_MapEntries[i].pTileSetPath), folder + "ULTIMA" + game + ".QVT");
    }
}

// The counters and the list of held blocks outlive a single test, so this one clears both before
// it starts and again at the end.
TEST(ViewerAllocator, FailsTheArmedAllocationOnceAndCountsWhatIsHeld) {
    ViewerReleaseAll();
    ViewerAllocReset();
    // The count starts from the reset just above, so the third ViewerAlloc call from here is the
    // one that fails.
    ViewerAllocFailAt(3);
    void* a = ViewerAlloc(10);
    // A request for zero bytes still yields a block of its own, which is counted and held like the
    // others.
    void* b = ViewerAlloc(0);
    void* c = ViewerAlloc(10);  // the third: fails
    void* d = ViewerAlloc(10);  // disarmed again
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    ASSERT_NE(d, nullptr);
    // Four calls were made but only a, b and d succeeded: the failed one adds neither to the count
    // nor to the live blocks.
    EXPECT_EQ(ViewerAllocCount(), 3u);
    EXPECT_EQ(ViewerLiveBlocks(), 3u);
    ViewerFree(a);
    // Freeing null is accepted and not counted, so the free count below is 1 after two calls.
    ViewerFree(nullptr);
    EXPECT_EQ(ViewerFreeCount(), 1u);
    EXPECT_EQ(ViewerLiveBlocks(), 2u);
    // b and d are still held here and are released without being named, so neither pointer may be
    // used afterwards.
    ViewerReleaseAll();
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
    ViewerAllocReset();
    EXPECT_EQ(ViewerAllocCount(), 0u);
    EXPECT_EQ(ViewerFreeCount(), 0u);
}

}  // namespace
