#include "tools/lib/demo_tiles.h"

#include <cstring>
#include <string>

namespace vdata::demo {

namespace {

// The colours a look paints with, by role (EGA palette indices).
struct Colors {
    // The three tables below fill these fields by position, so a field added or moved here needs
    // the same change at the same place in each of them; a slip between two uint8_t fields still
    // compiles.
    uint8_t deep, water, waterLight, foam;
    uint8_t grass, grassLight, grassDark;
    uint8_t leaf, leafLight, outline, trunk;
    uint8_t rock, rockLight, rockDark, snow;
    uint8_t sand, sandDark;
    uint8_t wall, mortar, floor, floorLine;
    uint8_t wood, woodDark, roof, roofLight;
    uint8_t gold, red, glass, white;
    uint8_t lava, lavaHot, lavaBright;
    uint8_t cave, caveDark, black;
    uint8_t flowerA, flowerB;
    bool pines;       // conifers instead of round trees
};

// EGA indices: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
// 8 dark grey, 9 light blue, 10 light green, 11 light cyan, 12 light red, 13 light magenta,
// 14 yellow, 15 white. The 4-colour look keeps to 0, 3, 5 and 7.
const Colors kCga = {
    3, 3, 7, 7,      // deep, water, waterLight, foam
    0, 3, 5,         // grass
    3, 7, 0, 5,      // leaf, leafLight, outline, trunk
    7, 7, 5, 7,      // rock
    5, 7,            // sand
    7, 0, 0, 5,      // wall, mortar, floor, floorLine
    5, 0, 5, 7,      // wood, woodDark, roof, roofLight
    7, 5, 3, 7,      // gold, red, glass, white
    5, 7, 3,         // lava
    0, 5, 0,         // cave, caveDark, black
    5, 7, false,
};

// Equal values matter as much as the colours: deep and water are both 1 here, and rockDark and
// woodDark equal black. Several drawing steps test for such pairs and switch to another role so
// that a detail does not vanish. Tufts use grassLight, which is 2 on a ground of 10, so they come
// out darker than the ground.
const Colors kEga = {
    1, 1, 9, 11,
    10, 2, 6,
    2, 10, 0, 6,
    8, 7, 0, 15,
    14, 6,
    7, 8, 8, 0,
    6, 0, 4, 12,
    14, 4, 9, 15,
    4, 12, 14,
    6, 0, 0,
    12, 13, false,
};

// Compared with kEga, wall and mortar swap their greys, as do floor and floorLine, and roof and
// roofLight trade 4 and 12. Snow and rockLight are both 15, so a snow cap stands out only against
// the right, rock-coloured side of a peak.
const Colors kEgaBright = {
    1, 1, 3, 11,
    10, 2, 14,
    2, 10, 0, 6,
    7, 15, 8, 15,
    14, 6,
    8, 7, 7, 8,
    6, 0, 12, 4,
    14, 12, 11, 15,
    4, 12, 14,
    6, 0, 0,
    13, 14, true,
};

// The references point at constants with static lifetime and may be kept.
const Colors& ColorsOf(Look look) {
    switch (look) {
        case Look::Cga: return kCga;
        case Look::Ega: return kEga;
        case Look::EgaBright: return kEgaBright;
    }
    // Reached only by a value outside the named looks; the switch has no default, so a compiler
    // can warn when a new look lacks a case.
    return kEga;
}

// A 16 x 16 drawing surface. Texture strokes wrap at the edges so that neighbouring tiles
// of the same ground join without seams; shapes are clipped.
class Canvas {
public:
    // Keeps the pointer without copying or owning it; the buffer must hold 256 bytes, 16 rows of
    // 16, and outlive the canvas.
    explicit Canvas(uint8_t* pixels) : p_(pixels) {}
    void Fill(uint8_t c) { std::memset(p_, c, 256); }
    // Drops points outside the tile, which lets the shape helpers run past an edge without checks
    // of their own.
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && x < 16 && y >= 0 && y < 16) p_[y * 16 + x] = c;
    }
    // Masking with 15 also brings negative coordinates back inside: -1 becomes 15 and 16 becomes
    // 0.
    void Wrap(int x, int y, uint8_t c) { p_[(y & 15) * 16 + (x & 15)] = c; }
    uint8_t Get(int x, int y) const { return p_[(y & 15) * 16 + (x & 15)]; }
    // Both corners are included, so 3 to 12 is ten pixels; if an end lies before its start nothing
    // is drawn.
    void FillRect(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Set(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int x = x0; x <= x1; ++x) {
            Set(x, y0, c);
            Set(x, y1, c);
        }
        for (int y = y0; y <= y1; ++y) {
            Set(x0, y, c);
            Set(x1, y, c);
        }
    }
    // A disc of radius r (in half pixels: r2 = 2r) centred at pixel (cx, cy).
    void Disc(int cx, int cy, int r, uint8_t c) {
        // The limit r * r + r rounds the rim outwards to a width of 2r + 1. With r = 1 the limit
        // is 2, so the corners (1 + 1) count and the disc is a full 3 x 3 block; with r = 2 it is
        // 6, so the corners (4 + 4) drop out of the 5 x 5 block.
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + r) Set(x, y, c);
    }
    void Ring(int cx, int cy, int r, uint8_t c) {
        for (int y = cy - r - 1; y <= cy + r + 1; ++y)
            for (int x = cx - r - 1; x <= cx + r + 1; ++x) {
                int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d <= r * r + r && d > (r - 1) * (r - 1) + (r - 1)) Set(x, y, c);
            }
    }
    // A wave crest: a short arc of four pixels.
    void Wave(int x, int y, uint8_t c) {
        // The two middle pixels sit one row above the two ends. Wrapping keeps a crest that starts
        // at column 14 whole across the join, in columns 14, 15, 0 and 1.
        Wrap(x, y + 1, c);
        Wrap(x + 1, y, c);
        Wrap(x + 2, y, c);
        Wrap(x + 3, y + 1, c);
    }
    // An upright triangle: apex at (ax, ay), base on row `base`, sides sloping one pixel out
    // per `step` rows. The left half gets `left`, the right half `right`.
    void Peak(int ax, int ay, int base, int step, uint8_t left, uint8_t right) {
        // Integer division makes the slope: step 1 gives row widths 1, 3, 5, and step 2 gives 1,
        // 1, 3, 3, 5. The apex column belongs to the right colour. The step must not be zero.
        for (int y = ay; y <= base; ++y) {
            int half = (y - ay) / step;
            for (int x = ax - half; x <= ax + half; ++x) Set(x, y, x < ax ? left : right);
        }
    }
    // Swaps column 0 with 15 up to 7 with 8; going on past column 7 would swap the pairs back.
    void Mirror() {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) std::swap(p_[y * 16 + x], p_[y * 16 + 15 - x]);
    }

private:
    uint8_t* p_;
};

void Speckle(Canvas& c, Rng& rng, int count, uint8_t colour) {
    // The row is drawn before the column (the order GCC gave these arguments), in statements
    // of their own so that every compiler makes the same tiles.
    for (int i = 0; i < count; ++i) {
        const int y = rng.Range(0, 15);
        const int x = rng.Range(0, 15);
        c.Wrap(x, y, colour);
    }
}

// Overwrites the whole tile, so it must come before any shape on top of it.
void Grass(Canvas& c, Rng& rng, const Colors& k, int tufts) {
    c.Fill(k.grass);
    for (int i = 0; i < tufts; ++i) {
        int x = rng.Range(0, 15), y = rng.Range(0, 15);
        c.Wrap(x, y, k.grassLight);
        if (rng.Chance(128)) c.Wrap(x + 1, y - 1, k.grassLight);
    }
    // The division rounds down: 22 tufts bring 4 dark specks, 6 bring one, and 4 bring none.
    Speckle(c, rng, tufts / 5, k.grassDark);
}

// Rows and crests are spread evenly, then shifted a little at random. With rows = 4 they start
// from 0, 4, 8 and 12; with perRow = 2 the crests start 8 columns apart, leaving room for their
// four pixels. Both divisions sit inside their loops, so a count of zero just leaves the plain
// base colour.
void Water(Canvas& c, Rng& rng, uint8_t base, uint8_t crest, int rows, int perRow) {
    c.Fill(base);
    for (int r = 0; r < rows; ++r) {
        int y = r * 16 / rows + rng.Range(0, 1);
        int offset = rng.Range(0, 15);
        for (int i = 0; i < perRow; ++i) c.Wave(offset + i * 16 / perRow + rng.Range(0, 1), y, crest);
    }
}

// The painting order builds the tree: the outline disc covers the top row of the trunk, and the
// leaf disc, one smaller, leaves a dark rim. With r = 3 the trunk spans y + 3 to y + 5, of which
// the last two rows stay visible. The light pixels sit at the upper left.
void RoundTree(Canvas& c, const Colors& k, int x, int y, int r) {
    c.FillRect(x, y + r, x + 1, y + r + 2, k.trunk);
    c.Disc(x, y, r, k.outline);
    c.Disc(x, y, r - 1, k.leaf);
    c.Set(x - 1, y - 1, k.leafLight);
    c.Set(x, y - 1, k.leafLight);
    c.Set(x - 1, y, k.leafLight);
}

// Here y is the tip, not the centre: the crown takes h rows from y down, and the trunk the two
// rows below it.
void Pine(Canvas& c, const Colors& k, int x, int y, int h) {
    c.FillRect(x, y + h, x, y + h + 1, k.trunk);
    c.Peak(x, y, y + h - 1, 2, k.leaf, k.leafLight);
    c.Set(x, y, k.leafLight);
}

// Takes the crown's centre for both shapes and converts it to a tip for the pine. Size 3 gives a
// pine of 7 rows from y - 3 to y + 3, 7 wide at its base, the same extent as the disc of radius 3,
// so callers can place trees without knowing the look.
void Tree(Canvas& c, const Colors& k, int x, int y, int size) {
    if (k.pines)
        Pine(c, k, x, y - size, 2 * size + 1);
    else
        RoundTree(c, k, x, y, size);
}

// Here x is the left wall column and y the tip of the roof. Use an odd w, or the roof and door
// cannot sit in the middle of the walls.
void House(Canvas& c, const Colors& k, int x, int y, int w) {
    // Roof: a triangle of w + 2 over walls w wide, 3 high; a dark door.
    int cx = x + w / 2;
    // For w = 5 the roof has rows 0 to 3, the last 7 wide and in roofLight as the eaves; the walls
    // follow in rows 4 to 6, so the house is 7 rows high and sticks out one column on each side of
    // its walls.
    for (int row = 0; row <= w / 2 + 1; ++row)
        for (int dx = -row; dx <= row; ++dx) c.Set(cx + dx, y + row, row == w / 2 + 1 ? k.roofLight : k.roof);
    c.FillRect(x, y + w / 2 + 2, x + w - 1, y + w / 2 + 4, k.wall);
    c.Set(cx, y + w / 2 + 3, k.black);
    c.Set(cx, y + w / 2 + 4, k.black);
}

// Each course ends in a full mortar row, and odd courses move their upright joints by half a
// brick. With 4 and 8, mortar lies in rows 3, 7, 11 and 15, and joints in columns 0 and 8, then 4
// and 12. Four whole courses fit the tile, so the bond carries on into the next one.
void Bricks(Canvas& c, uint8_t brick, uint8_t mortar, int rowHeight, int length) {
    c.Fill(brick);
    for (int y = 0; y < 16; ++y) {
        if (y % rowHeight == rowHeight - 1) {
            for (int x = 0; x < 16; ++x) c.Set(x, y, mortar);
            continue;
        }
        int shift = (y / rowHeight) % 2 ? length / 2 : 0;
        for (int x = shift; x < 16 + length; x += length) c.Wrap(x, y, mortar);
    }
}

void Cobbles(Canvas& c, Rng& rng, const Colors& k) {
    // A black rockDark would leave black gaps, so the ground then takes rock. In kEga that makes
    // ground and stone edges both 8, and only the rockLight pixels show the stones.
    c.Fill(k.rockDark == k.black ? k.rock : k.rockDark);
    for (int gy = 0; gy < 4; ++gy)
        for (int gx = 0; gx < 4; ++gx) {
            // Odd rows move by half a stone. The last stone there starts at column 14, and its
            // third column wraps to 0, so it is completed by the next tile.
            int x = gx * 4 + (gy % 2) * 2, y = gy * 4;
            c.Wrap(x, y, k.rock);
            c.Wrap(x + 1, y, k.rockLight);
            c.Wrap(x, y + 1, k.rockLight);
            c.Wrap(x + 1, y + 1, k.rockLight);
            c.Wrap(x + 2, y + 1, k.rock);
            c.Wrap(x + 1, y + 2, k.rock);
            if (rng.Chance(60)) c.Wrap(x + 2, y + 2, k.rock);
        }
}

void StoneFloor(Canvas& c, Rng& rng, const Colors& k) {
    c.Fill(k.floor);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Slabs are 8 x 8 with their line in the last row and column. The upper course has
            // upright lines at columns 7 and 15; the shift of 4 puts those of the lower course at
            // 3 and 11.
            int shift = (y / 8) % 2 ? 4 : 0;
            if (y % 8 == 7 || (x + shift) % 8 == 7) c.Set(x, y, k.floorLine);
        }
    Speckle(c, rng, 5, k.floorLine);
}

void WoodFloor(Canvas& c, const Colors& k) {
    c.Fill(k.wood);
    for (int y = 0; y < 16; ++y) {
        if (y % 4 == 3) {
            for (int x = 0; x < 16; ++x) c.Set(x, y, k.woodDark);
            continue;
        }
        // Gives each plank one joint away from its neighbours': columns 3, 8, 13 and 2 from top to
        // bottom. No random draw is involved, so the floor is the same for any variant.
        int joint = ((y / 4) * 5 + 3) % 16;
        c.Set(joint, y, k.woodDark);
    }
}

void CaveFloor(Canvas& c, Rng& rng, const Colors& k) {
    c.Fill(k.cave);
    Speckle(c, rng, 14, k.caveDark);
    // If rockLight equals the ground the specks would disappear, so rock is used instead.
    Speckle(c, rng, 4, k.rockLight == k.cave ? k.rock : k.rockLight);
}

// The shaft always runs down to row 15, and battlements stand on every other column one row above
// top. For columns 1 to 4 and top 4, the battlements are at 1 and 3 in row 3, mortar lies in rows
// 7, 11 and 15, and the window slit is at column 2, row 6.
void CastleTower(Canvas& c, const Colors& k, int x0, int x1, int top) {
    c.FillRect(x0, top, x1, 15, k.wall);
    for (int x = x0; x <= x1; x += 2) c.Set(x, top - 1, k.wall);
    for (int y = top + 3; y < 16; y += 4)
        for (int x = x0; x <= x1; ++x) c.Set(x, y, k.mortar);
    c.Set((x0 + x1) / 2, top + 2, k.black);
}

void Draw(Terrain kind, const Colors& k, Rng& rng, Canvas& c) {
    switch (kind) {
        case Terrain::Void:
        case Terrain::Count:
            c.Fill(k.black);
            break;
        case Terrain::DeepWater:
            Water(c, rng, k.deep, k.deep == k.water ? k.waterLight : k.water, 2, 2);
            if (k.deep == k.water) Speckle(c, rng, 3, k.black);
            break;
        case Terrain::Water:
            Water(c, rng, k.water, k.waterLight, 4, 2);
            Speckle(c, rng, 2, k.foam);
            break;
        case Terrain::Shallows:
            Water(c, rng, k.waterLight, k.foam, 4, 2);
            Speckle(c, rng, 6, k.water);
            break;
        case Terrain::Swamp:
            c.Fill(k.leaf);
            Speckle(c, rng, 70, k.trunk);
            for (int i = 0; i < 3; ++i) {
                int x = rng.Range(1, 11), y = rng.Range(1, 13);
                c.FillRect(x, y, x + 3, y + 1, k.water);
                c.Set(x + 1, y, k.waterLight);
            }
            for (int i = 0; i < 4; ++i) {
                int x = rng.Range(0, 15), y = rng.Range(2, 14);
                c.Set(x, y, k.trunk);
                c.Set(x, y - 1, k.grassLight);
            }
            break;
        case Terrain::Grass:
            Grass(c, rng, k, 22);
            break;
        case Terrain::Scrub:
            Grass(c, rng, k, 10);
            for (int i = 0; i < 4; ++i) {
                int x = (i % 2) * 8 + rng.Range(2, 5), y = (i / 2) * 8 + rng.Range(2, 5);
                c.Disc(x, y, 1, k.leafLight);
                c.Set(x, y + 1, k.leaf);
                c.Set(x - 1, y + 2, k.trunk);
            }
            break;
        case Terrain::Forest: {
            // Dark undergrowth between dense crowns, so a forest stays darker than open
            // land at every zoom level.
            c.Fill(k.outline);
            Speckle(c, rng, 40, k.leaf);
            int jitter = static_cast<int>(rng.Below(2));
            Tree(c, k, 3 + jitter, 3, 3);
            Tree(c, k, 12, 2 + jitter, 3);
            Tree(c, k, 7, 8 - jitter, 3);
            Tree(c, k, 2, 12, 2);
            Tree(c, k, 12 - jitter, 12, 3);
            break;
        }
        case Terrain::Hills:
            Grass(c, rng, k, 8);
            for (int i = 0; i < 2; ++i) {
                int cx = i ? 11 : 5, base = i ? 9 : 14, r = i ? 4 : 5;
                for (int y = base - r; y <= base; ++y)
                    for (int x = cx - r - 1; x <= cx + r + 1; ++x) {
                        int dx = x - cx, dy = y - base;
                        int d = dx * dx + 2 * dy * dy;
                        if (d <= r * r + r) c.Set(x, y, d > (r - 1) * (r - 1) && dy < 0 ? k.sand : k.sandDark);
                    }
            }
            break;
        case Terrain::Mountains:
            Grass(c, rng, k, 6);
            c.Peak(11, 4, 13, 1, k.rockLight, k.rock);
            c.Peak(6, 1, 15, 1, k.rockLight, k.rock);
            for (int y = 1; y <= 3; ++y)
                for (int x = 6 - (y - 1); x <= 6 + (y - 1); ++x) c.Set(x, y, k.snow);
            for (int y = 4; y <= 5; ++y) c.Set(11, y, k.snow);
            for (int y = 1; y <= 15; ++y) c.Set(6 - (y - 1) - 1, y, k.rockDark);
            break;
        case Terrain::Desert:
            c.Fill(k.sand);
            Speckle(c, rng, 10, k.sandDark);
            for (int i = 0; i < 3; ++i) {
                int x = rng.Range(0, 15), y = i * 5 + rng.Range(1, 3);
                for (int d = 0; d < 6; ++d) c.Wrap(x + d, y + (d == 0 || d == 5 ? 1 : 0), k.sandDark);
            }
            break;
        case Terrain::Dungeon:
            Grass(c, rng, k, 6);
            c.Peak(8, 2, 15, 1, k.rockLight, k.rock);
            c.FillRect(6, 10, 10, 15, k.black);
            c.FillRect(7, 9, 9, 9, k.black);
            break;
        case Terrain::Town:
            Grass(c, rng, k, 10);
            House(c, k, 1, 1, 5);
            House(c, k, 9, 0, 5);
            House(c, k, 5, 8, 5);
            break;
        case Terrain::Village:
            Grass(c, rng, k, 12);
            House(c, k, 4, 3, 7);
            for (int x = 1; x < 15; x += 2) c.Set(x, 14, k.sandDark);
            break;
        case Terrain::Castle:
            Grass(c, rng, k, 8);
            c.FillRect(3, 7, 12, 15, k.wall);
            for (int x = 3; x <= 12; x += 2) c.Set(x, 6, k.wall);
            CastleTower(c, k, 1, 4, 4);
            CastleTower(c, k, 11, 14, 4);
            c.FillRect(7, 11, 8, 15, k.black);
            c.FillRect(8, 0, 8, 5, k.woodDark == k.black ? k.rockDark : k.woodDark);
            c.FillRect(9, 0, 10, 1, k.red);
            break;
        case Terrain::Shrine:
            Grass(c, rng, k, 10);
            c.FillRect(2, 12, 13, 14, k.rockLight);
            for (int x = 3; x <= 12; x += 3) c.FillRect(x, 6, x, 11, k.white);
            for (int row = 0; row < 4; ++row) c.FillRect(2 + row * 2, 5 - row, 13 - row * 2, 5 - row, k.gold);
            break;
        case Terrain::CastleWest:
        case Terrain::CastleEast:
            Grass(c, rng, k, 6);
            c.FillRect(0, 8, 15, 15, k.wall);
            for (int x = 0; x < 16; x += 2) c.Set(x, 7, k.wall);
            CastleTower(c, k, 3, 8, 3);
            c.FillRect(6, 0, 6, 2, k.woodDark == k.black ? k.rockDark : k.woodDark);
            c.FillRect(7, 0, 8, 1, k.red);
            for (int y = 11; y < 16; y += 4)
                for (int x = 0; x < 16; ++x) c.Set(x, y, k.mortar);
            if (kind == Terrain::CastleEast) c.Mirror();
            break;
        case Terrain::CastleGate:
            Grass(c, rng, k, 4);
            c.FillRect(0, 5, 15, 15, k.wall);
            for (int x = 1; x < 16; x += 2) c.Set(x, 4, k.wall);
            c.FillRect(4, 8, 11, 15, k.black);
            c.FillRect(5, 7, 10, 7, k.black);
            for (int x = 5; x <= 10; x += 2) c.FillRect(x, 8, x, 12, k.rockLight);
            for (int y = 9; y <= 12; y += 3) c.FillRect(4, y, 11, y, k.rockLight);
            break;
        case Terrain::Wall:
            Bricks(c, k.wall, k.mortar, 4, 8);
            break;
        case Terrain::Window:
            Bricks(c, k.wall, k.mortar, 4, 8);
            c.FillRect(4, 3, 11, 11, k.mortar);
            c.FillRect(5, 4, 10, 10, k.glass);
            c.FillRect(5, 7, 10, 7, k.mortar);
            c.FillRect(7, 4, 8, 10, k.mortar);
            c.Set(5, 4, k.white);
            break;
        case Terrain::Door:
            Bricks(c, k.wall, k.mortar, 4, 8);
            c.FillRect(3, 3, 12, 15, k.wood);
            c.FillRect(4, 2, 11, 2, k.wood);
            for (int y = 4; y < 16; ++y) {
                c.Set(6, y, k.woodDark);
                c.Set(9, y, k.woodDark);
            }
            c.Set(11, 9, k.gold);
            break;
        case Terrain::Gate:
            Bricks(c, k.wall, k.mortar, 4, 8);
            c.FillRect(2, 5, 13, 15, k.black);
            c.FillRect(4, 3, 11, 4, k.black);
            for (int x = 3; x <= 12; x += 3) c.FillRect(x, 3, x, 6, k.rockLight);
            break;
        case Terrain::StoneFloor:
            StoneFloor(c, rng, k);
            break;
        case Terrain::BrickFloor:
            Bricks(c, k.roof, k.roofLight == k.roof ? k.black : k.roofLight, 3, 6);
            break;
        case Terrain::WoodFloor:
            WoodFloor(c, k);
            break;
        case Terrain::Road:
            Cobbles(c, rng, k);
            break;
        case Terrain::Bridge:
            Water(c, rng, k.water, k.waterLight, 4, 2);
            c.FillRect(0, 2, 15, 13, k.wood);
            for (int x = 2; x < 16; x += 3) c.FillRect(x, 2, x, 13, k.woodDark);
            c.FillRect(0, 2, 15, 2, k.woodDark);
            c.FillRect(0, 13, 15, 13, k.woodDark);
            break;
        case Terrain::Counter:
            WoodFloor(c, k);
            c.FillRect(0, 4, 15, 11, k.woodDark);
            c.FillRect(0, 4, 15, 5, k.gold);
            for (int x = 2; x < 16; x += 4) c.FillRect(x, 7, x + 1, 10, k.wood);
            break;
        case Terrain::Chest:
            WoodFloor(c, k);
            c.FillRect(3, 5, 12, 13, k.woodDark);
            c.FillRect(4, 6, 11, 12, k.gold);
            c.FillRect(4, 8, 11, 8, k.woodDark);
            c.FillRect(7, 9, 8, 10, k.black);
            break;
        case Terrain::Table:
            WoodFloor(c, k);
            c.FillRect(2, 4, 13, 10, k.woodDark);
            c.FillRect(3, 5, 12, 9, k.gold);
            c.FillRect(3, 11, 3, 13, k.woodDark);
            c.FillRect(12, 11, 12, 13, k.woodDark);
            c.Set(6, 6, k.white);
            c.Set(9, 7, k.white);
            break;
        case Terrain::Bed:
            WoodFloor(c, k);
            c.FillRect(2, 1, 13, 14, k.woodDark);
            c.FillRect(3, 2, 12, 4, k.white);
            c.FillRect(3, 5, 12, 13, k.red);
            for (int y = 7; y < 14; y += 3) c.FillRect(3, y, 12, y, k.roofLight == k.red ? k.woodDark : k.roofLight);
            break;
        case Terrain::Throne:
            StoneFloor(c, rng, k);
            c.FillRect(3, 0, 12, 15, k.red);
            c.FillRect(4, 1, 11, 8, k.gold);
            c.FillRect(5, 2, 10, 7, k.red);
            c.FillRect(4, 9, 11, 12, k.gold);
            c.Set(7, 4, k.gold);
            c.Set(8, 4, k.gold);
            break;
        case Terrain::Altar:
            StoneFloor(c, rng, k);
            c.FillRect(2, 6, 13, 13, k.rockLight);
            c.FillRect(2, 6, 13, 7, k.white);
            c.FillRect(4, 3, 4, 5, k.gold);
            c.FillRect(11, 3, 11, 5, k.gold);
            c.Set(4, 2, k.red);
            c.Set(11, 2, k.red);
            break;
        case Terrain::Fountain:
            StoneFloor(c, rng, k);
            c.Disc(8, 8, 6, k.rockLight);
            c.Disc(8, 8, 4, k.water);
            c.Set(8, 8, k.white);
            c.Set(7, 6, k.white);
            c.Set(9, 6, k.white);
            c.Set(8, 5, k.foam);
            break;
        case Terrain::Field:
            c.Fill(k.trunk);
            for (int x = 0; x < 16; ++x)
                for (int y = 0; y < 16; ++y)
                    if (x % 4 == 1 || x % 4 == 2) c.Set(x, y, (y + x / 4) % 3 == 0 ? k.sandDark : k.gold);
            break;
        case Terrain::Flowers:
            Grass(c, rng, k, 12);
            for (int i = 0; i < 9; ++i) {
                int x = (i % 3) * 5 + rng.Range(1, 3), y = (i / 3) * 5 + rng.Range(1, 3);
                uint8_t colour = i % 3 == 0 ? k.flowerA : i % 3 == 1 ? k.flowerB : k.gold;
                c.Set(x, y, colour);
                c.Set(x - 1, y, colour);
                c.Set(x + 1, y, colour);
                c.Set(x, y - 1, colour);
                c.Set(x, y + 1, k.grassLight == colour ? k.grass : k.grassLight);
            }
            break;
        case Terrain::Tree:
            Grass(c, rng, k, 14);
            if (k.pines) {
                Pine(c, k, 8, 1, 12);
            } else {
                c.FillRect(7, 10, 8, 14, k.trunk);
                c.Disc(8, 6, 6, k.outline);
                c.Disc(8, 6, 5, k.leafLight);
                for (int i = 0; i < 6; ++i) {
                    const int y = rng.Range(3, 9);  // row first, as in Speckle
                    const int x = rng.Range(4, 12);
                    c.Set(x, y, k.leaf);
                }
            }
            break;
        case Terrain::LadderUp:
            StoneFloor(c, rng, k);
            c.FillRect(4, 0, 4, 15, k.wood);
            c.FillRect(11, 0, 11, 15, k.wood);
            for (int y = 1; y < 16; y += 3) c.FillRect(5, y, 10, y, k.gold);
            break;
        case Terrain::LadderDown:
            StoneFloor(c, rng, k);
            c.FillRect(3, 3, 12, 12, k.black);
            c.FillRect(5, 3, 5, 12, k.wood);
            c.FillRect(10, 3, 10, 12, k.wood);
            for (int y = 4; y < 12; y += 3) c.FillRect(6, y, 9, y, k.gold);
            break;
        case Terrain::Lava:
            c.Fill(k.lava);
            for (int i = 0; i < 6; ++i) {
                const int y = rng.Range(2, 13);  // row first, as in Speckle
                const int x = rng.Range(2, 13);
                c.Disc(x, y, 2, k.lavaHot);
            }
            Speckle(c, rng, 12, k.lavaBright);
            for (int i = 0; i < 2; ++i) {
                int x = rng.Range(0, 15), y = rng.Range(0, 15);
                for (int d = 0; d < 5; ++d) c.Wrap(x + d, y + (d / 2), k.black);
            }
            break;
        case Terrain::CaveFloor:
            CaveFloor(c, rng, k);
            break;
        case Terrain::Rock:
            c.Fill(k.caveDark);
            for (int i = 0; i < 6; ++i) {
                int x = rng.Range(0, 15), y = rng.Range(0, 15), r = rng.Range(1, 3);
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx)
                        if (dx * dx + dy * dy <= r * r) c.Wrap(x + dx, y + dy, k.rock);
                c.Wrap(x - r / 2, y - r / 2, k.rockLight);
            }
            break;
        case Terrain::Stalagmite:
            CaveFloor(c, rng, k);
            c.Peak(8, 2, 14, 2, k.rockLight, k.rock);
            c.Peak(3, 9, 14, 2, k.rockLight, k.rock);
            break;
        case Terrain::Crystal:
            CaveFloor(c, rng, k);
            for (int i = 0; i < 3; ++i) {
                int x = 3 + i * 5, y = i == 1 ? 5 : 9;
                for (int d = 0; d < 4; ++d) {
                    c.FillRect(x - d / 2, y - 3 + d, x + d / 2, y - 3 + d, k.glass);
                    c.FillRect(x - d / 2, y + 3 - d, x + d / 2, y + 3 - d, k.glass);
                }
                c.Set(x, y - 2, k.white);
                c.Set(x, y, k.flowerA);
            }
            break;
        case Terrain::Mushroom:
            CaveFloor(c, rng, k);
            for (int i = 0; i < 3; ++i) {
                int x = 3 + i * 5, y = i == 1 ? 5 : 10;
                c.FillRect(x, y, x, y + 3, k.white);
                c.FillRect(x - 2, y - 1, x + 2, y - 1, k.red);
                c.FillRect(x - 1, y - 2, x + 1, y - 2, k.red);
                c.Set(x - 1, y - 1, k.white);
            }
            break;
    }
}

// Numbers follow the position in order, counting from first. They are stored in a byte, so first
// plus the length of order must not exceed 256, however large count is. A kind listed twice uses
// up two numbers and keeps the later one.
TileTable MakeTable(Look look, size_t count, std::initializer_list<Terrain> order, size_t first) {
    TileTable t{};
    t.look = look;
    t.tileCount = count;
    // Kinds not in the order fall back to plain ground rather than to tile 0.
    size_t n = first;
    std::memset(t.id, 0, sizeof t.id);
    bool placed[kTerrainCount] = {};
    for (Terrain kind : order) {
        t.id[static_cast<size_t>(kind)] = static_cast<uint8_t>(n++);
        placed[static_cast<size_t>(kind)] = true;
    }
    // Must run after the list is numbered, since it copies the number given to Grass. Each order
    // has to contain Grass, or the missing kinds would end up on 0.
    for (size_t i = 0; i < kTerrainCount; ++i)
        if (!placed[i]) t.id[i] = t.id[static_cast<size_t>(Terrain::Grass)];
    return t;
}

}  // namespace

// The first kinds of each table follow the order the games themselves use for their
// basic ground tiles, so a sample map looks sensible with a game's own tile set too.
const TileTable& Ultima3Tiles() {
    // Built on the first call and kept for the rest of the program, so the reference stays valid.
    // The place in the list is the tile number: Water is 0, Grass 1, and Void, the fortieth, 39.
    // Inserting a kind renumbers all after it. The three castle front kinds, Stalagmite, Crystal
    // and Mushroom are not listed and share tile 1.
    static const TileTable table = MakeTable(
        Look::Cga, 80,
        {Terrain::Water, Terrain::Grass, Terrain::Scrub, Terrain::Forest, Terrain::Mountains, Terrain::Dungeon,
         Terrain::Town, Terrain::Castle, Terrain::StoneFloor, Terrain::Chest, Terrain::Wall, Terrain::Door,
         Terrain::BrickFloor, Terrain::WoodFloor, Terrain::Counter, Terrain::Fountain, Terrain::Road,
         Terrain::Bridge, Terrain::Lava, Terrain::Field, Terrain::Flowers, Terrain::Tree, Terrain::Throne,
         Terrain::Altar, Terrain::Window, Terrain::Swamp, Terrain::DeepWater, Terrain::Hills, Terrain::Desert,
         Terrain::Village, Terrain::Shrine, Terrain::Bed, Terrain::Table, Terrain::Gate, Terrain::Shallows,
         Terrain::LadderUp, Terrain::LadderDown, Terrain::CaveFloor, Terrain::Rock, Terrain::Void},
        0);
    return table;
}

const TileTable& Ultima4Tiles() {
    // Grass is 4 here, and Stalagmite, Crystal and Mushroom fall back to it. The castle front
    // parts take 13, 14 and 15 from west to east.
    static const TileTable table = MakeTable(
        Look::Ega, 256,
        {Terrain::DeepWater, Terrain::Water, Terrain::Shallows, Terrain::Swamp, Terrain::Grass, Terrain::Scrub,
         Terrain::Forest, Terrain::Hills, Terrain::Mountains, Terrain::Dungeon, Terrain::Town, Terrain::Castle,
         Terrain::Village, Terrain::CastleWest, Terrain::CastleGate, Terrain::CastleEast, Terrain::Road,
         Terrain::Bridge, Terrain::Desert, Terrain::Shrine, Terrain::Wall, Terrain::Window, Terrain::Door,
         Terrain::Gate, Terrain::StoneFloor, Terrain::BrickFloor, Terrain::WoodFloor, Terrain::Counter,
         Terrain::Chest, Terrain::Table, Terrain::Bed, Terrain::Throne, Terrain::Altar, Terrain::Fountain,
         Terrain::Field, Terrain::Flowers, Terrain::Tree, Terrain::LadderUp, Terrain::LadderDown, Terrain::Lava,
         Terrain::CaveFloor, Terrain::Rock, Terrain::Void},
        0);
    return table;
}

const TileTable& Ultima5Tiles() {
    // Void comes first, so tile 0 is black. All 46 kinds that Draw can paint are listed, as 0 to
    // 45, so none falls back to Grass; the numbers from 46 to 511 get placeholders.
    static const TileTable table = MakeTable(
        Look::EgaBright, 512,
        {Terrain::Void, Terrain::DeepWater, Terrain::Water, Terrain::Shallows, Terrain::Swamp, Terrain::Grass,
         Terrain::Scrub, Terrain::Desert, Terrain::Hills, Terrain::Mountains, Terrain::Forest, Terrain::Tree,
         Terrain::Town, Terrain::Village, Terrain::Castle, Terrain::Dungeon, Terrain::Shrine, Terrain::Road,
         Terrain::Bridge, Terrain::Wall, Terrain::Window, Terrain::Door, Terrain::Gate, Terrain::StoneFloor,
         Terrain::BrickFloor, Terrain::WoodFloor, Terrain::Counter, Terrain::Chest, Terrain::Table, Terrain::Bed,
         Terrain::Throne, Terrain::Altar, Terrain::Fountain, Terrain::Field, Terrain::Flowers, Terrain::LadderUp,
         Terrain::LadderDown, Terrain::Lava, Terrain::CaveFloor, Terrain::Rock, Terrain::Stalagmite,
         Terrain::Crystal, Terrain::Mushroom, Terrain::CastleWest, Terrain::CastleGate, Terrain::CastleEast},
        0);
    return table;
}

// Writes 256 bytes to pixels. The different factors keep small changes in kind, variant and look
// from adding up to the same seed; changing a factor redraws the random texture of the samples.
void DrawTile(Terrain kind, Look look, uint32_t variant, uint8_t* pixels) {
    Rng rng(0x5EED0000ull + static_cast<uint64_t>(kind) * 7919u + static_cast<uint64_t>(variant) * 104729u +
            static_cast<uint64_t>(look) * 31u);
    Canvas canvas(pixels);
    Draw(kind, ColorsOf(look), rng, canvas);
}

// The name is joined to a std::string and must not be null.
TileSet MakeTileSet(const TileTable& table, const char* gameName) {
    TileSet set;
    SetEgaPalette(set);
    set.pixels.assign(table.tileCount * kTilePixels, 0);
    // Indexed by tile number and sized for the largest table, 512 tiles; a table with more would
    // need a larger array.
    bool drawn[512] = {};
    for (size_t k = 0; k < kTerrainCount; ++k) {
        Terrain kind = static_cast<Terrain>(k);
        uint8_t id = table.id[k];
        if (drawn[id]) continue;   // a kind that shares another kind's tile
        // Kinds without a tile of their own carry the number of Grass. Without this test, such a
        // kind standing before Grass in the enum would paint its picture into the grass tile.
        if (id == table[Terrain::Grass] && kind != Terrain::Grass) continue;
        DrawTile(kind, table.look, 0, set.Tile(id));
        drawn[id] = true;
    }
    if (!drawn[table[Terrain::Grass]]) DrawTile(Terrain::Grass, table.look, 0, set.Tile(table[Terrain::Grass]));
    // Quiet placeholders for the numbers no sample map uses: a dotted frame on black.
    uint8_t dot = table.look == Look::Cga ? 5 : 8;
    // Index 5 keeps the dots within the four colours of the Cga look; the others use dark grey.
    // The black ground is the zero that the pixels were filled with above.
    for (size_t t = 0; t < table.tileCount; ++t) {
        if (drawn[t]) continue;
        uint8_t* p = set.Tile(t);
        // Dots take even columns at the top and odd ones at the bottom, even rows at the right and
        // odd ones at the left, so the borders of adjoining placeholders interlock like a
        // chequerboard. As i stops at 14, i + 1 stays inside the tile.
        for (int i = 0; i < 16; i += 2) {
            p[i] = dot;
            p[15 * 16 + i + 1] = dot;
            p[i * 16 + 15] = dot;
            p[(i + 1) * 16] = dot;
        }
    }
    // The text has DOS line ends and closes with 0x1A, the DOS end-of-file mark, at which the TYPE
    // command stops printing.
    set.text = std::string("Velquor sample tile set in the style of ") + gameName +
               "\r\nDrawn by velquor-data demo; not the game's own tiles\r\n"
               "16 x 16 pixels per tile, one palette index per pixel\r\n\x1A";
    return set;
}

}  // namespace vdata::demo
