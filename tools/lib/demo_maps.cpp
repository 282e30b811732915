/*
 * Generates terrain grids from a seed: landscapes with coasts, rivers and places to visit,
 * settlements with walls and furnished buildings, and caves. A last function turns a finished grid
 * into the bytes of a map file. Randomness comes from two sources: a position hash, which gives
 * the same answer in whatever order cells are visited, and a sequential generator, where adding or
 * moving one draw changes everything drawn after it. The generators work in layers, from noise or
 * ground cover up to single features, and later layers read what earlier ones left in the grid, so
 * their order is part of the result.
 */
#include "tools/lib/demo_maps.h"

#include <algorithm>
#include <cstdlib>

namespace vdata::demo {

namespace {

// ---------------------------------------------------------------------------------------
// Integer value noise: random heights on a square lattice, blended with a smoothstep in
// fixed point (0..256), so every machine computes the same numbers.

uint32_t Hash(int32_t x, int32_t y, uint64_t seed) {
    // The casts through uint32_t give negative coordinates a defined value. Different multipliers
    // for x and y keep (3, 5) and (5, 3) from hashing alike.
    uint64_t h = seed ^ (static_cast<uint64_t>(static_cast<uint32_t>(x)) * 0x9E3779B185EBCA87ull) ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(y)) * 0xC2B2AE3D27D4EB4Full);
    // The shifts bring high bits down and the multiplications carry low bits up. Callers keep just
    // the low 16 bits or a small remainder, so those bits must depend on the whole input.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

// The curve 3t² - 2t³ scaled to 0..256: 64 gives 40, 128 gives 128, 192 gives 216. It is flat at
// both ends, so neighbouring lattice cells join without a visible crease. The largest product, 256
// * 256 * 256, fits an int.
int Smooth(int t) { return t * t * (768 - 2 * t) / 65536; }

// One octave: the lattice heights are hashed once up front for the area that will be
// sampled (0..maxX, 0..maxY), so sampling is arithmetic only.
class ValueNoise {
public:
    // At reads the lattice point to the right of and below a position, hence the two extra columns
    // and rows. With maxX 64 and cell 16 there are 6 columns; position 64 lies in column 4 and
    // reads columns 4 and 5.
    ValueNoise(int cell, uint64_t seed, int maxX, int maxY)
        : cell_(cell), columns_(maxX / cell + 2), rows_(maxY / cell + 2),
          lattice_(static_cast<size_t>(columns_) * rows_), weights_(static_cast<size_t>(cell)) {
        for (int i = 0; i < cell; ++i) weights_[static_cast<size_t>(i)] = Smooth(i * 256 / cell);
        for (int gy = 0; gy < rows_; ++gy)
            for (int gx = 0; gx < columns_; ++gx)
                lattice_[static_cast<size_t>(gy) * columns_ + gx] = static_cast<int>(Hash(gx, gy, seed) & 0xFFFF);
    }

    // Blends the four surrounding lattice heights, first along x on the upper and lower side, then
    // along y between the two results. Positions must lie in 0..maxX and 0..maxY, since nothing is
    // checked here. The result stays between the smallest and largest of the four corners.
    int At(int x, int y) const {
        int gx = x / cell_, gy = y / cell_;
        int sx = weights_[static_cast<size_t>(x % cell_)], sy = weights_[static_cast<size_t>(y % cell_)];
        const int* row = lattice_.data() + static_cast<size_t>(gy) * columns_ + gx;
        int a = row[0], b = row[1], c = row[columns_], d = row[columns_ + 1];
        int top = a + (b - a) * sx / 256, bottom = c + (d - c) * sx / 256;
        return top + (bottom - top) * sy / 256;
    }

private:
    // The declaration order matters: members are initialised in this order, and the size of
    // lattice_ is computed from columns_ and rows_.
    int cell_, columns_, rows_;
    std::vector<int> lattice_;
    std::vector<int> weights_;   // the smoothstep of every position within a cell
};

// Several octaves, the largest of `cell` lattice spacing, each half the size and weight of
// the one before; values 0..65535, for positions 0..maxX, 0..maxY.
class Fractal {
public:
    // With 5 octaves the amplitudes are 32, 16, 8, 4 and 2, and weight_ ends at 62. At least one
    // octave is needed, because At divides by weight_.
    Fractal(int cell, int octaves, uint64_t seed, int maxX, int maxY) {
        int amplitude = 1 << octaves;
        for (int o = 0; o < octaves; ++o) {
            // The spacing never drops below 2, however many octaves are asked for. Each octave has
            // its own seed; with a shared one, the octaves would repeat the same lattice values at
            // different scales.
            octaves_.emplace_back(std::max(2, cell >> o), seed + static_cast<uint64_t>(o) * 0x632BE59BD9B4E019ull,
                                  maxX, maxY);
            amplitudes_.push_back(amplitude);
            weight_ += amplitude;
            amplitude /= 2;
        }
    }

    // A weighted mean, so the sum is back in the range of a single octave whatever the number of
    // octaves.
    int At(int x, int y) const {
        int total = 0;
        for (size_t o = 0; o < octaves_.size(); ++o) total += octaves_[o].At(x, y) * amplitudes_[o];
        return total / weight_;
    }

private:
    std::vector<ValueNoise> octaves_;
    std::vector<int> amplitudes_;
    int weight_ = 0;
};

bool IsWater(Terrain t) { return t == Terrain::DeepWater || t == Terrain::Water || t == Terrain::Shallows; }

// Returns the value that about perMille thousandths of the list lie below: for 4096 values and 700
// that is index 2867 in sorted order. The list is taken by value because nth_element reorders it,
// while callers still need theirs in map order. An empty list gives 0.
int Percentile(std::vector<int> values, int perMille) {
    if (values.empty()) return 0;
    size_t k = std::min(values.size() - 1, values.size() * static_cast<size_t>(perMille) / 1000);
    std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
    return values[k];
}

// Places features at random cells that pass `fits`, at least `spacing` apart from each
// other and from everything already placed.
template <typename Fits>
void Scatter(TerrainGrid& g, Rng& rng, std::vector<std::pair<int, int>>& placed, int count, int spacing,
             Fits fits, Terrain what) {
    // The outermost ring of the map is left out, so a feature's direct neighbours are always on
    // the map. The candidates are gathered once, before anything is placed, and `fits` is not
    // asked again.
    std::vector<std::pair<int, int>> candidates;
    for (int y = 1; y < g.height - 1; ++y)
        for (int x = 1; x < g.width - 1; ++x)
            if (fits(x, y)) candidates.emplace_back(x, y);
    int made = 0;
    // The limit of 40 tries per wanted feature ends the loop on crowded maps, so fewer than
    // `count` may be placed, or none if no cell fits.
    for (int attempt = 0; attempt < count * 40 && made < count && !candidates.empty(); ++attempt) {
        auto [x, y] = candidates[rng.Below(static_cast<uint32_t>(candidates.size()))];
        bool clear = true;
        // A candidate is refused only when it is too close on both axes: with spacing 5, an offset
        // of (5, 0) is accepted and (4, 4) is not. A cell already taken has offset (0, 0) and is
        // refused by the same test.
        for (auto [px, py] : placed)
            if (std::abs(px - x) < spacing && std::abs(py - y) < spacing) clear = false;
        if (!clear) continue;
        g.At(x, y) = what;
        // The list is shared by all calls for one world, which is how different kinds of features
        // keep their distance from each other.
        placed.emplace_back(x, y);
        ++made;
    }
}

// Searches the square of side 2r + 1 centred on the cell, the cell itself included. Positions off
// the map are skipped, so callers need not keep away from the edge.
bool WaterNear(const TerrainGrid& g, int x, int y, int r) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (g.In(x + dx, y + dy) && IsWater(g.At(x + dx, y + dy))) return true;
    return false;
}

bool Near(const TerrainGrid& g, int x, int y, int r, Terrain t) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (g.In(x + dx, y + dy) && g.At(x + dx, y + dy) == t) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Worlds

TerrainGrid MakeWorld(int width, int height, uint64_t seed, const WorldPlan& plan) {
    // Heights and moisture are computed for the whole map first, because the terrain limits are
    // ranks among all cells. Rivers are then cut using the heights, and places come last because
    // their conditions look at the finished terrain, river water included.
    const int n = width * height;
    const int cell = std::max(2, width / plan.cellDivisor);
    std::vector<int> elevation(static_cast<size_t>(n)), moisture(static_cast<size_t>(n));
    const int margin = std::max(2, width / 16);
    const int warp = std::max(2, width / 10);
    // The small changes to the seed give each field its own noise. If both warp fields shared one,
    // every shift would run along the same diagonal.
    const Fractal warpX(cell, 2, seed ^ 0x51ull, width, height), warpY(cell, 2, seed ^ 0x52ull, width, height);
    // The relief field is larger than the map because warped positions reach from x to just under
    // x + 2 * warp. The `+ warp` in the sampling below keeps them from going negative.
    const Fractal relief(cell, 5, seed, width + 2 * warp, height + 2 * warp);
    const Fractal wetness(std::max(2, cell / 2), 3, seed ^ 0xA5A5F00Dull, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Warping the sample position by another noise field breaks up round blobs into
            // ragged coasts and peninsulas.
            int wx = x + warp + (warpX.At(x, y) - 32768) * warp / 32768;
            // Noise 0..65535 becomes a shift of -warp to nearly +warp: with warp 16, a value of
            // 49152 moves the sample by 8 cells.
            int wy = y + warp + (warpY.At(x, y) - 32768) * warp / 32768;
            int e = relief.At(wx, wy);
            // Distances from the centre are scaled to -1024..1024 on each axis, so a map that is
            // not square gets an oval falloff that fits its shape.
            int dx = (2 * x + 1 - width) * 1024 / width, dy = (2 * y + 1 - height) * 1024 / height;
            int r2 = (dx * dx + dy * dy) >> 10;   // 0 at the centre, 1024 at the middle of an edge
            // The fourth power of the distance leaves the middle nearly untouched and sinks the
            // rim: halfway to an edge r2 is 256 and costs 1408, at the middle of an edge it costs
            // 22528, and in the corners of a large map nearly 90000, more than the greatest noise
            // height.
            e -= r2 * r2 / 1024 * 22;
            int edge = std::min(std::min(x, y), std::min(width - 1 - x, height - 1 - y));
            // A further linear drop next to the border: with margin 4, the outermost cells lose
            // 12000, the next ring 9000, and ring 4 nothing.
            if (edge < margin) e -= (margin - edge) * 12000 / margin;
            elevation[static_cast<size_t>(y) * width + x] = e;
            moisture[static_cast<size_t>(y) * width + x] = wetness.At(x, y);
        }

    // Limits are ranks in thousandths, so the share of land follows the plan whatever heights the
    // noise produced. With landPercent 30, the sea limit is at 700, deep water ends at 385, open
    // water at 616, lowland at 745, hills begin at 928 and peaks at 967.
    const int ocean = 1000 - plan.landPercent * 10;
    const int sea = Percentile(elevation, ocean);
    const int deep = Percentile(elevation, ocean * 55 / 100);
    const int shore = Percentile(elevation, ocean * 88 / 100);
    const int hills = Percentile(elevation, 1000 - plan.landPercent * 10 * 24 / 100);
    const int peaks = Percentile(elevation, 1000 - plan.landPercent * 10 * 11 / 100);
    const int lowland = Percentile(elevation, ocean + plan.landPercent * 10 * 15 / 100);
    // Moisture is ranked over land cells alone. Ranking the sea as well would let wet or dry
    // stretches of ocean shift the share of forest and desert on land.
    std::vector<int> landMoisture;
    for (int i = 0; i < n; ++i)
        if (elevation[static_cast<size_t>(i)] >= sea) landMoisture.push_back(moisture[static_cast<size_t>(i)]);
    const int forest = Percentile(landMoisture, 640);
    const int scrub = Percentile(landMoisture, 480);
    const int dry = Percentile(landMoisture, 70);
    const int wet = Percentile(landMoisture, 940);

    TerrainGrid g(width, height, Terrain::DeepWater);
    for (int i = 0; i < n; ++i) {
        int e = elevation[static_cast<size_t>(i)], m = moisture[static_cast<size_t>(i)];
        Terrain t;
        // The order of the tests carries meaning. Peaks are also above the hills limit and must be
        // tested first, and the wettest cells also pass the forest limit, so swamp comes before
        // forest; wet ground above the lowland limit falls through to forest.
        if (e < deep) t = Terrain::DeepWater;
        else if (e < shore) t = Terrain::Water;
        else if (e < sea) t = Terrain::Shallows;
        else if (e >= peaks) t = Terrain::Mountains;
        else if (e >= hills) t = Terrain::Hills;
        else if (m >= wet && e < lowland) t = Terrain::Swamp;
        else if (m >= forest) t = Terrain::Forest;
        else if (m >= scrub) t = Terrain::Scrub;
        else if (m <= dry) t = Terrain::Desert;
        else t = Terrain::Grass;
        g.cells[static_cast<size_t>(i)] = t;
    }

    // One generator serves the river sources and then every kind of place, so a change in the
    // number of river draws also moves the places.
    Rng rng(seed * 0x2545F4914F6CDD1Dull + 17);

    // Rivers run from the hills downhill to the sea (or end in a small lake).
    std::vector<uint8_t> river(static_cast<size_t>(n), 0);
    // A source must be a hill cell with no water within three cells, which also keeps it away from
    // earlier rivers. If 400 tries find none, this river is skipped.
    for (int r = 0; r < plan.rivers; ++r) {
        int x = 0, y = 0;
        bool found = false;
        for (int attempt = 0; attempt < 400 && !found; ++attempt) {
            x = rng.Range(1, width - 2);
            y = rng.Range(1, height - 2);
            int e = elevation[static_cast<size_t>(y) * width + x];
            found = e >= hills && e < peaks && !WaterNear(g, x, y, 3);
        }
        if (!found) continue;
        for (int step = 0; step < width * 4; ++step) {
            size_t at = static_cast<size_t>(y) * width + x;
            // The marks are kept across rivers. They stop a river from turning back on itself and
            // from entering an earlier one, and they tell river water apart from the sea.
            river[at] = 1;
            g.At(x, y) = Terrain::Shallows;
            static const int kDx[4] = {1, -1, 0, 0}, kDy[4] = {0, 0, 1, -1};
            bool reachedSea = false;
            int bestX = -1, bestY = -1, best = 0;
            for (int d = 0; d < 4; ++d) {
                int nx = x + kDx[d], ny = y + kDy[d];
                if (!g.In(nx, ny)) continue;
                size_t nat = static_cast<size_t>(ny) * width + nx;
                // River cells are water too, so without the mark test a river would take its own
                // previous cell for the sea and stop at its second step.
                if (!river[nat] && IsWater(g.At(nx, ny))) reachedSea = true;
                if (river[nat]) continue;
                // A little randomness per cell lets the river meander instead of running
                // straight down the smooth slope.
                int score = elevation[nat] + static_cast<int>(Hash(nx, ny, seed ^ 0x21FEull) % 900);
                // The best neighbour is taken even if it lies higher than the current cell, so a
                // hollow does not stop the river.
                if (bestX < 0 || score < best) {
                    best = score;
                    bestX = nx;
                    bestY = ny;
                }
            }
            if (reachedSea) break;
            // The river ends here when all neighbours on the map are already river, or when the
            // step limit is reached. It then gets a lake of 3 by 3 cells, clipped at the map edge.
            if (bestX < 0 || step == width * 4 - 1) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (g.In(x + dx, y + dy)) g.At(x + dx, y + dy) = Terrain::Water;
                break;
            }
            x = bestX;
            y = bestY;
        }
    }

    // Places to visit.
    std::vector<std::pair<int, int>> placed;
    const int spacing = std::max(3, width / 14);
    // Reads the grid as it is at the time of the call, so cells already turned into river or a
    // place no longer count as land.
    auto land = [&](int x, int y) {
        Terrain t = g.At(x, y);
        return t == Terrain::Grass || t == Terrain::Scrub;
    };
    // The royal castle goes first, while `placed` is still empty, because it has the strictest
    // needs: three land cells in a row, land below the gate and water within four cells.
    if (plan.royalCastle) {
        Scatter(
            g, rng, placed, 1, spacing,
            [&](int x, int y) {
                return x > 2 && x < width - 3 && land(x - 1, y) && land(x, y) && land(x + 1, y) &&
                       land(x, y + 1) && WaterNear(g, x, y, 4);
            },
            Terrain::CastleGate);
        // Only the gate is recorded in `placed`; the wings are added here. The minimum spacing of
        // 3 keeps later places from landing on them. If no cell qualified, there is no gate and
        // nothing to add wings to.
        if (!placed.empty()) {
            auto [cx, cy] = placed.back();
            g.At(cx - 1, cy) = Terrain::CastleWest;
            g.At(cx + 1, cy) = Terrain::CastleEast;
        }
    }
    Scatter(g, rng, placed, plan.towns, spacing, [&](int x, int y) { return land(x, y) && WaterNear(g, x, y, 2); },
            Terrain::Town);
    // Castles and villages accept the same land, so the earlier call has first choice and later
    // ones fit into what the spacing leaves.
    Scatter(g, rng, placed, plan.castles, spacing, land, Terrain::Castle);
    Scatter(g, rng, placed, plan.villages, spacing, land, Terrain::Village);
    Scatter(
        g, rng, placed, plan.dungeons, spacing,
        [&](int x, int y) { return g.At(x, y) == Terrain::Hills && Near(g, x, y, 1, Terrain::Mountains); },
        Terrain::Dungeon);
    Scatter(
        g, rng, placed, plan.shrines, spacing,
        [&](int x, int y) {
            Terrain t = g.At(x, y);
            return t == Terrain::Grass || t == Terrain::Desert || t == Terrain::Forest;
        },
        Terrain::Shrine);
    return g;
}

// ---------------------------------------------------------------------------------------
// Settlements

namespace {

// Draws one settlement in layers on a grid. Cells written through Put are claimed in used_, and
// steps that look for room ask Free or AreaFree; ground cover is written straight into g_ and
// stays free to build on. x0_, y0_, x1_ and y1_ are the lines the wall or hedge stands on, not the
// first cells inside it.
class Builder {
public:
    Builder(int width, int height, uint64_t seed, Settlement kind, Surroundings around)
        : g_(width, height, Terrain::Grass), used_(static_cast<size_t>(width) * height, 0), rng_(seed),
          kind_(kind), around_(around), seed_(seed) {}

    TerrainGrid Run() {
        const int w = g_.width, h = g_.height;
        const bool big = w >= 64;
        // A castle gets one more cell of margin because its moat runs two cells outside the wall.
        // On a map 32 wide the wall is then at column 3 and the moat at column 1, still clear of
        // the map edge.
        margin_ = big ? 6 : 2;
        if (kind_ == Settlement::Castle) margin_ += 1;
        x0_ = margin_;
        y0_ = margin_;
        x1_ = w - 1 - margin_;
        y1_ = h - 1 - margin_;
        cx_ = w / 2;
        cy_ = h / 2;

        // Gates replace wall cells, so Roads follows Enclosure; the square or keep is drawn over
        // the roads that meet in the middle; houses and the pond then take only what is still
        // unclaimed.
        Ground();
        Enclosure();
        Roads();
        Centre();
        Buildings(big ? 16 : 6);
        Decorate();
        return g_;
    }

private:
    // Strictly between the wall lines: cells on the wall itself do not count.
    bool Inside(int x, int y) const { return x > x0_ && x < x1_ && y > y0_ && y < y1_; }
    bool Free(int x, int y) const { return g_.In(x, y) && !used_[static_cast<size_t>(y) * g_.width + x]; }
    // Overwrites claimed cells without asking, which is how doors, windows and gates get into
    // walls. Positions off the map are ignored, so callers may draw past the edge.
    void Put(int x, int y, Terrain t) {
        if (!g_.In(x, y)) return;
        g_.At(x, y) = t;
        used_[static_cast<size_t>(y) * g_.width + x] = 1;
    }

    void Ground() {
        const int w = g_.width, h = g_.height;
        if (kind_ == Settlement::UpperFloor) {
            // An upper floor has no ground around it. The surroundings are not applied, and no
            // random numbers are drawn here.
            for (Terrain& t : g_.cells) t = Terrain::Void;
            return;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Of 100 cells, on average 6 become scrub, 3 flowers, 3 trees and the rest grass.
                uint32_t r = rng_.Below(100);
                g_.At(x, y) = r < 6 ? Terrain::Scrub : r < 9 ? Terrain::Flowers : r < 12 ? Terrain::Tree : Terrain::Grass;
            }
        // The outer band, with a ragged inner edge.
        int depth = std::max(1, margin_ - 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int edge = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
                // The raggedness comes from the position hash and not from rng_, so the choice of
                // surroundings does not shift the draws of the later steps.
                int ragged = static_cast<int>(Hash(x, y, seed_) % 3);
                bool band = edge < depth + ragged - 1;
                // One cell deeper than `band`. The extra ring gets the softer terrain, hills
                // before mountains or shallows before water. With margin 6, depth is 5 and the
                // band is 4 to 6 cells deep.
                bool nearBand = edge < depth + ragged;
                switch (around_) {
                    case Surroundings::Meadow: break;
                    case Surroundings::Forest:
                        if (nearBand) g_.At(x, y) = Terrain::Forest;
                        break;
                    case Surroundings::Desert:
                        if (nearBand) g_.At(x, y) = Terrain::Desert;
                        break;
                    case Surroundings::Mountains:
                        if (band) g_.At(x, y) = Terrain::Mountains;
                        else if (nearBand) g_.At(x, y) = Terrain::Hills;
                        break;
                    case Surroundings::Island:
                        if (band) g_.At(x, y) = Terrain::Water;
                        else if (nearBand) g_.At(x, y) = Terrain::Shallows;
                        break;
                    case Surroundings::LavaField:
                        if (nearBand) g_.At(x, y) = Terrain::Lava;
                        break;
                    case Surroundings::Swamp:
                        // A second hash leaves out about a third of the cells, so the ground cover
                        // shows through the swamp.
                        if (nearBand && Hash(x, y, seed_ + 1) % 3 != 0) g_.At(x, y) = Terrain::Swamp;
                        break;
                    case Surroundings::Coast:
                        // Water along the southern edge, more of it than the band.
                        if (h - 1 - y < depth + ragged) g_.At(x, y) = Terrain::Water;
                        else if (h - 1 - y < depth + ragged + 1) g_.At(x, y) = Terrain::Shallows;
                        break;
                }
            }
    }

    bool OuterIsWater(int x, int y) const { return g_.In(x, y) && IsWater(g_.At(x, y)); }

    void Enclosure() {
        if (kind_ == Settlement::Village) {
            // A low hedge of trees with wide gaps instead of a wall.
            for (int x = x0_; x <= x1_; ++x) {
                if (rng_.Chance(150)) Put(x, y0_, Terrain::Tree);
                if (rng_.Chance(150)) Put(x, y1_, Terrain::Tree);
            }
            for (int y = y0_; y <= y1_; ++y) {
                if (rng_.Chance(150)) Put(x0_, y, Terrain::Tree);
                if (rng_.Chance(150)) Put(x1_, y, Terrain::Tree);
            }
            // Clears the scrub, trees and any surrounding terrain that reached inside the hedge.
            // Writing to g_ directly leaves the cells free for fields and houses.
            for (int y = y0_ + 1; y < y1_; ++y)
                for (int x = x0_ + 1; x < x1_; ++x) g_.At(x, y) = Terrain::Grass;
            return;
        }
        bool castle = kind_ == Settlement::Castle || kind_ == Settlement::Keep;
        if (kind_ == Settlement::Castle) {
            // The moat is a closed ring with one dry cell between it and the wall. Roads later
            // puts bridges across it.
            for (int x = x0_ - 2; x <= x1_ + 2; ++x) {
                Put(x, y0_ - 2, Terrain::Water);
                Put(x, y1_ + 2, Terrain::Water);
            }
            for (int y = y0_ - 2; y <= y1_ + 2; ++y) {
                Put(x0_ - 2, y, Terrain::Water);
                Put(x1_ + 2, y, Terrain::Water);
            }
        }
        Terrain inner = castle || kind_ == Settlement::UpperFloor ? Terrain::StoneFloor : Terrain::Grass;
        // Replaces whatever Ground left inside the walls. These cells are not claimed; otherwise
        // AreaFree would find no room for buildings.
        for (int y = y0_ + 1; y < y1_; ++y)
            for (int x = x0_ + 1; x < x1_; ++x) {
                if (inner == Terrain::Grass) {
                    uint32_t r = rng_.Below(100);
                    g_.At(x, y) = r < 4 ? Terrain::Flowers : r < 7 ? Terrain::Tree : Terrain::Grass;
                } else {
                    g_.At(x, y) = inner;
                }
            }
        for (int x = x0_; x <= x1_; ++x) {
            Put(x, y0_, Terrain::Wall);
            Put(x, y1_, Terrain::Wall);
        }
        for (int y = y0_; y <= y1_; ++y) {
            Put(x0_, y, Terrain::Wall);
            Put(x1_, y, Terrain::Wall);
        }
        if (castle) {
            // Corner towers are 5 by 5 cells on maps at least 64 wide and 3 by 3 below that. The
            // larger ones reach two cells out and cover the corners of a castle's moat, so they
            // must be drawn after it.
            int r = g_.width >= 64 ? 2 : 1;
            for (int cy : {y0_, y1_})
                for (int cx : {x0_, x1_})
                    for (int dy = -r; dy <= r; ++dy)
                        for (int dx = -r; dx <= r; ++dx) Put(cx + dx, cy + dy, Terrain::Wall);
        }
    }

    void Roads() {
        if (kind_ == Settlement::UpperFloor) return;
        struct Side { int gx, gy, dx, dy; };
        // Each side holds the gate cell and the unit step leading outward; the inward road uses
        // the same step with its sign reversed.
        const Side sides[4] = {{cx_, y0_, 0, -1}, {cx_, y1_, 0, 1}, {x0_, cy_, -1, 0}, {x1_, cy_, 1, 0}};
        for (const Side& s : sides) {
            // A side with water just outside gets neither gate nor road, as on an island. For a
            // castle that water may be its own moat, so the test is waived and the road crosses it
            // on a bridge.
            bool water = OuterIsWater(s.gx + s.dx, s.gy + s.dy) || OuterIsWater(s.gx + 2 * s.dx, s.gy + 2 * s.dy);
            bool moat = kind_ == Settlement::Castle;
            if (water && !moat) continue;
            if (kind_ != Settlement::Village) Put(s.gx, s.gy, Terrain::Gate);
            // Outward: a road to the edge, a bridge over water.
            for (int k = 1;; ++k) {
                int x = s.gx + s.dx * k, y = s.gy + s.dy * k;
                if (!g_.In(x, y)) break;
                Terrain t = g_.At(x, y);
                if (IsWater(t)) {
                    // Without a moat, the first two cells outside are known to be dry. Water at
                    // the third is bridged, and the road ends at water farther out.
                    if (!moat && k > 3) break;
                    Put(x, y, Terrain::Bridge);
                } else if (t == Terrain::Mountains || t == Terrain::Lava) {
                    Put(x, y, Terrain::Road);
                } else {
                    Put(x, y, Terrain::Road);
                }
            }
            // Inward, to the centre.
            for (int k = 1;; ++k) {
                int x = s.gx - s.dx * k, y = s.gy - s.dy * k;
                if (x == cx_ && y == cy_) break;
                // The road stops short of the centre cell, which Centre fills, and at the wall
                // line if it would leave the enclosure.
                if (!Inside(x, y)) break;
                Put(x, y, Terrain::Road);
            }
        }
    }

    void Centre() {
        int r = g_.width >= 64 ? 3 : 2;
        if (kind_ == Settlement::Castle || kind_ == Settlement::Keep || kind_ == Settlement::UpperFloor) {
            Keep();
            return;
        }
        // Paves a square of 7 by 7 or 5 by 5 cells over the crossing roads. The middle cell is
        // replaced afterwards, so the order of these two steps matters.
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) Put(cx_ + dx, cy_ + dy, Terrain::Road);
        Put(cx_, cy_, kind_ == Settlement::Abbey ? Terrain::Shrine : Terrain::Fountain);
        if (kind_ == Settlement::Abbey || kind_ == Settlement::Village) {
            // Fields and gardens around the square.
            for (int i = 0; i < (g_.width >= 64 ? 8 : 3); ++i) {
                int fw = rng_.Range(3, 5), fh = rng_.Range(2, 3);
                // The inner std::max keeps the upper bound from falling below the lower one when
                // the settlement is too small for the field.
                int fx = rng_.Range(x0_ + 2, std::max(x0_ + 2, x1_ - fw - 1)), fy = rng_.Range(y0_ + 2, std::max(y0_ + 2, y1_ - fh - 1));
                // The tested area is one cell larger on every side, so a field does not touch
                // roads, walls or another field. A field that does not fit is dropped without
                // another try, so there may be fewer than planned.
                if (!AreaFree(fx - 1, fy - 1, fx + fw, fy + fh)) continue;
                for (int y = fy; y < fy + fh; ++y)
                    for (int x = fx; x < fx + fw; ++x) Put(x, y, Terrain::Field);
            }
        }
    }

    // The castle's central hall: a throne at the far end, an aisle from the door.
    void Keep() {
        // `| 1` makes the width odd, so the hall has a middle column exactly at cx_. For a castle
        // 64 wide, the walls are at 7 and 56, half of 49 is 24, and the keep becomes 25 wide, from
        // column 20 to 44.
        int kw = std::max(7, (x1_ - x0_) / 2) | 1, kh = std::max(6, (y1_ - y0_) / 2);
        int kx0 = cx_ - kw / 2, kx1 = kx0 + kw - 1, ky0 = cy_ - kh / 2, ky1 = ky0 + kh - 1;
        for (int y = ky0; y <= ky1; ++y)
            for (int x = kx0; x <= kx1; ++x) {
                bool edge = x == kx0 || x == kx1 || y == ky0 || y == ky1;
                Put(x, y, edge ? Terrain::Wall : Terrain::StoneFloor);
            }
        int hall0 = cx_ - 1, hall1 = cx_ + 1;
        for (int y = ky0 + 1; y < ky1; ++y) {
            for (int x = hall0; x <= hall1; ++x) Put(x, y, Terrain::BrickFloor);
            // A keep at least 9 wide gets two inner walls, three cells either side of the middle,
            // that separate the hall from the side rooms.
            if (kw >= 9) {
                Put(hall0 - 2, y, Terrain::Wall);
                Put(hall1 + 2, y, Terrain::Wall);
            }
        }
        // Drawn after the hall floor and the outer wall, since the throne or altar replaces a
        // floor cell and the door a wall cell. An upper floor has no ground outside, so it gets a
        // window there.
        Put(cx_, ky0 + 1, kind_ == Settlement::Keep ? Terrain::Altar : Terrain::Throne);
        Put(cx_, ky1, kind_ == Settlement::UpperFloor ? Terrain::Window : Terrain::Door);
        if (kw >= 9) {
            // These doors replace cells of the inner walls and are the way from the hall into the
            // side rooms.
            Put(hall0 - 2, cy_, Terrain::Door);
            Put(hall1 + 2, cy_, Terrain::Door);
            Put(kx0 + 1, ky0 + 1, Terrain::Bed);
            Put(kx0 + 1, ky1 - 1, kind_ == Settlement::UpperFloor ? Terrain::LadderDown : Terrain::LadderUp);
            Put(kx1 - 1, ky0 + 1, Terrain::Chest);
            Put(kx1 - 1, ky1 - 1, Terrain::Table);
        }
        // The aisle reaches the courtyard's road.
        for (int y = ky1 + 1; y < y1_ && Free(cx_, y); ++y) Put(cx_, y, Terrain::Road);
        if (kind_ == Settlement::UpperFloor) {
            Put(x0_ + 1, y0_ + 1, Terrain::LadderDown);
            Put(x1_ - 1, y1_ - 1, Terrain::LadderDown);
        }
    }

    // Both corners are inclusive. Wall lines fail through Inside, and cells drawn by Put fail
    // through Free.
    bool AreaFree(int ax0, int ay0, int ax1, int ay1) const {
        for (int y = ay0; y <= ay1; ++y)
            for (int x = ax0; x <= ax1; ++x)
                if (!Inside(x, y) || !Free(x, y)) return false;
        return true;
    }

    void Buildings(int wanted) {
        bool big = g_.width >= 64;
        int made = 0;
        // Thirty tries per wanted building bound the search, so a crowded settlement ends up with
        // fewer.
        for (int attempt = 0; attempt < wanted * 30 && made < wanted; ++attempt) {
            int bw = rng_.Range(5, big ? 10 : 8), bh = rng_.Range(4, big ? 8 : 6);
            if (kind_ == Settlement::Village) {
                // Villages draw a second, smaller size after the general one. The first two draws
                // are used up all the same, so removing them would change every village.
                bw = rng_.Range(4, 6);
                bh = rng_.Range(4, 5);
            }
            if (x1_ - x0_ - 2 < bw || y1_ - y0_ - 2 < bh) break;
            int bx = rng_.Range(x0_ + 2, x1_ - bw - 1), by = rng_.Range(y0_ + 2, y1_ - bh - 1);
            // The test includes a ring one cell wide, so there is always a gap between a new
            // building and anything claimed before it.
            if (!AreaFree(bx - 1, by - 1, bx + bw, by + bh)) continue;
            Building(bx, by, bw, bh);
            ++made;
        }
    }

    void Building(int bx, int by, int bw, int bh) {
        static const Terrain floors[3] = {Terrain::WoodFloor, Terrain::StoneFloor, Terrain::BrickFloor};
        Terrain floor = floors[rng_.Below(3)];
        int bx1 = bx + bw - 1, by1 = by + bh - 1;
        for (int y = by; y <= by1; ++y)
            for (int x = bx; x <= bx1; ++x) {
                bool edge = x == bx || x == bx1 || y == by || y == by1;
                Put(x, y, edge ? Terrain::Wall : floor);
            }
        // Windows in the long walls, away from the corners.
        for (int x = bx + 2; x < bx1 - 1; x += 3) {
            // Only the upper and lower walls get windows. In a building 10 wide the possible
            // columns are 2 and 5 from its left wall; the door is drawn later and may replace one.
            if (rng_.Chance(140)) Put(x, by, Terrain::Window);
            if (rng_.Chance(140)) Put(x, by1, Terrain::Window);
        }
        // The door faces the middle of the map, and a path leads from it.
        int mx = bx + bw / 2, my = by + bh / 2;
        int dx = cx_ - mx, dy = cy_ - my;
        int doorX, doorY, stepX = 0, stepY = 0;
        // The door goes into the wall facing the axis with the larger distance. A house centred at
        // (20, 30) on a map centred at (32, 32) has dx 12 and dy 2, so its door is in the right
        // wall. A tie goes to the upper or lower wall.
        if (std::abs(dx) > std::abs(dy)) {
            doorX = dx > 0 ? bx1 : bx;
            doorY = my;
            stepX = dx > 0 ? 1 : -1;
        } else {
            doorX = mx;
            doorY = dy > 0 ? by1 : by;
            stepY = dy > 0 ? 1 : -1;
        }
        Put(doorX, doorY, Terrain::Door);
        // The path is at most 11 cells long. It stops before the first claimed cell, which is how
        // it joins a road without drawing over it.
        for (int k = 1; k < 12; ++k) {
            int x = doorX + stepX * k, y = doorY + stepY * k;
            if (!Inside(x, y) || !Free(x, y)) break;
            Put(x, y, Terrain::Road);
        }
        // Furniture inside, never in front of the door.
        int insideDoorX = doorX - stepX, insideDoorY = doorY - stepY;
        // Drops a piece that would fall on a wall, on the cell just inside the door or directly
        // beside that cell. The layouts below can therefore name positions without checking the
        // room size or where the door is.
        auto place = [&](int x, int y, Terrain t) {
            if (x <= bx || x >= bx1 || y <= by || y >= by1) return;
            if (std::abs(x - insideDoorX) + std::abs(y - insideDoorY) <= 1) return;
            Put(x, y, t);
        };
        // An abbey draws only from the first two layouts, so it has no inns or homes.
        switch (rng_.Below(kind_ == Settlement::Abbey ? 2 : 4)) {
            case 0:   // a shop: a counter across the room, goods behind it
                // Where the door opens next to this row, `place` leaves a gap in the counter.
                for (int x = bx + 1; x < bx1; ++x) place(x, by + 2, Terrain::Counter);
                place(bx + 1, by + 1, Terrain::Chest);
                place(bx1 - 1, by + 1, Terrain::Chest);
                break;
            case 1:   // a chapel
                place(bx + bw / 2, by + 1, Terrain::Altar);
                for (int y = by + 2; y < by1; ++y) place(bx + bw / 2, y, Terrain::BrickFloor);
                break;
            case 2:   // an inn: beds along the back wall, a table
                for (int x = bx + 1; x < bx1; x += 2) place(x, by + 1, Terrain::Bed);
                place(bx + bw / 2, by + bh / 2 + 1, Terrain::Table);
                break;
            default:  // a home
                place(bx + 1, by + 1, Terrain::Bed);
                place(bx1 - 1, by1 - 1, Terrain::Table);
                place(bx1 - 1, by + 1, Terrain::Chest);
                break;
        }
    }

    void Decorate() {
        if (kind_ == Settlement::UpperFloor || kind_ == Settlement::Castle || kind_ == Settlement::Keep) return;
        // A pond in some towns.
        if (rng_.Chance(110)) {
            // The pond is 3 by 3 cells, water ringed by shallows. It gets one try: if any of the
            // nine cells is claimed, there is no pond.
            int px = rng_.Range(x0_ + 3, x1_ - 3), py = rng_.Range(y0_ + 3, y1_ - 3);
            if (AreaFree(px - 1, py - 1, px + 1, py + 1))
                for (int y = py - 1; y <= py + 1; ++y)
                    for (int x = px - 1; x <= px + 1; ++x) Put(x, y, (x == px && y == py) ? Terrain::Water : Terrain::Shallows);
        }
    }

    TerrainGrid g_;
    // One flag per cell, in the same row order as g_.cells; 1 once Put has written the cell. Flags
    // are never cleared, so a Builder is good for one Run.
    std::vector<uint8_t> used_;
    Rng rng_;
    Settlement kind_;
    Surroundings around_;
    uint64_t seed_;
    int margin_ = 2, x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, cx_ = 0, cy_ = 0;
};

}  // namespace

TerrainGrid MakeSettlement(int width, int height, uint64_t seed, Settlement kind, Surroundings around) {
    return Builder(width, height, seed, kind, around).Run();
}

// ---------------------------------------------------------------------------------------
// Caves: a cellular automaton grows caverns from random rock, then lakes, lava and
// crystals fill some of them.

namespace {

// One pass of the cave automaton: a cell turns to rock when five or more of the nine cells
// around it (itself included) are rock, and, with `fillOpen`, when hardly any rock lies
// within two cells, so that wide halls break up into tunnels. The outer two rings stay rock.
void CavePass(std::vector<uint8_t>& rock, int width, int height, bool fillOpen) {
    // Counts over squares come from a table of sums over the grid padded by two rings of
    // rock (cells outside the map count as rock).
    const int pw = width + 4, ph = height + 4;
    // Entry (x, y) holds the number of rock cells above and left of that corner. The extra first
    // row and column stay zero, so squares that touch the padded border need no special case.
    std::vector<int> sums(static_cast<size_t>(pw + 1) * (ph + 1), 0);
    for (int y = 0; y < ph; ++y) {
        int rowSum = 0;
        for (int x = 0; x < pw; ++x) {
            int mx = x - 2, my = y - 2;
            bool solid = mx < 0 || my < 0 || mx >= width || my >= height || rock[static_cast<size_t>(my) * width + mx];
            rowSum += solid;
            sums[static_cast<size_t>(y + 1) * (pw + 1) + x + 1] = sums[static_cast<size_t>(y) * (pw + 1) + x + 1] + rowSum;
        }
    }
    // Rock in the padded square from (x0, y0) to (x1, y1) inclusive, in padded coordinates.
    auto square = [&](int x0, int y0, int x1, int y1) {
        // Four look-ups give the count for a square of whatever size: the total up to the lower
        // right corner, minus the parts to the left and above, plus the part that was subtracted
        // twice.
        auto s = [&](int x, int y) { return sums[static_cast<size_t>(y) * (pw + 1) + x]; };
        return s(x1 + 1, y1 + 1) - s(x0, y1 + 1) - s(x1 + 1, y0) + s(x0, y0);
    };
    std::vector<uint8_t> next(rock.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int px = x + 2, py = y + 2;
            // The cell counts itself, which makes the rule favour the present state: with four
            // rock neighbours, a rock cell counts 5 and stays rock, while an open cell counts 4
            // and stays open.
            int around = square(px - 1, py - 1, px + 1, py + 1);
            // Covers 25 cells. Reaching two cells out is why the padding is two rings wide; with
            // less, cells at the map edge would index outside the table.
            int far = square(px - 2, py - 2, px + 2, py + 2);
            bool edge = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            next[static_cast<size_t>(y) * width + x] = edge || around >= 5 || (fillOpen && far <= 2);
        }
    rock.swap(next);
}

}  // namespace

// Random rock is smoothed into caverns on a small grid, enlarged and smoothed again. The open
// cells then get their terrain, and ladders are placed last because they need finished cave floor.
TerrainGrid MakeCaves(int width, int height, uint64_t seed) {
    Rng rng(seed);
    // The caverns are grown on a grid of half the size and then enlarged, so that halls
    // and tunnels are a few tiles wide.
    const int cw = std::max(8, width / 2), ch = std::max(8, height / 2);
    std::vector<uint8_t> coarse(static_cast<size_t>(cw) * ch);
    const Fractal openness(std::max(2, cw / 4), 2, seed ^ 0x77, cw, ch);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            // The chance of rock is about 118 in 256 and varies slowly with the noise by up to 65
            // either way. Clamping to 70..170 keeps it between about 27 and 66 percent, so no
            // region starts as all rock or all open.
            int density = 118 + (openness.At(x, y) - 32768) / 500;
            coarse[static_cast<size_t>(y) * cw + x] = rng.Below(256) < static_cast<uint32_t>(std::clamp(density, 70, 170));
        }
    // The first three passes also put rock into wide open halls; the last two only smooth what has
    // formed.
    for (int pass = 0; pass < 5; ++pass) CavePass(coarse, cw, ch, pass < 3);
    // Each tile copies the small-grid cell it falls on: on a map 64 wide, columns 0 and 1 both
    // read small column 0.
    std::vector<uint8_t> rock(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rock[static_cast<size_t>(y) * width + x] =
                coarse[static_cast<size_t>(std::min(ch - 1, y * ch / height)) * cw + std::min(cw - 1, x * cw / width)];
    // Two passes at full size round off the square steps left by the enlargement and restore the
    // two outer rings of rock.
    for (int pass = 0; pass < 2; ++pass) CavePass(rock, width, height, false);

    TerrainGrid g(width, height, Terrain::Rock);
    const Fractal lakeField(std::max(2, width / 8), 3, seed ^ 0x1A4E, width, height);
    const Fractal heatField(std::max(2, width / 6), 3, seed ^ 0x4A7A, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rock cells draw nothing from rng, so the decoration of later cells depends on the
            // shape of the caves before them.
            if (rock[static_cast<size_t>(y) * width + x]) continue;
            int lakes = lakeField.At(x, y);
            // Lakes fill the high parts of one field, and since noise changes gradually, the
            // shallows limit at 44000 forms a rim around the water above 48000. Lava takes a
            // narrow band around the middle value of the other field, which gives winding streams
            // instead of pools. Lakes are tested first and win where both apply.
            int heat = heatField.At(x, y);
            Terrain t = Terrain::CaveFloor;
            if (lakes > 44000) t = lakes > 48000 ? Terrain::Water : Terrain::Shallows;
            else if (std::abs(heat - 32768) < 1300) t = Terrain::Lava;
            else {
                // Of 1000 plain floor cells, on average 18 become stalagmites, 8 crystals and 8
                // mushrooms.
                uint32_t r = rng.Below(1000);
                t = r < 18 ? Terrain::Stalagmite : r < 26 ? Terrain::Crystal : r < 34 ? Terrain::Mushroom
                  : Terrain::CaveFloor;
            }
            g.At(x, y) = t;
        }
    // A few ways up to the surface.
    int ladders = 0;
    // The aim is one ladder per 16 columns and at least two: 4 on a map 64 wide. The limit of 4000
    // tries ends the search in caves with too little open floor.
    for (int attempt = 0; attempt < 4000 && ladders < std::max(2, width / 16); ++attempt) {
        int x = rng.Range(2, width - 3), y = rng.Range(2, height - 3);
        // With no rock among its eight neighbours, a ladder cannot block a narrow tunnel.
        if (g.At(x, y) == Terrain::CaveFloor && !Near(g, x, y, 1, Terrain::Rock)) {
            g.At(x, y) = Terrain::LadderUp;
            ++ladders;
        }
    }
    return g;
}

// The file stores the map chunk by chunk, one byte per tile, not in rows across the whole map. The
// grid must be at least as large as all the chunks of the entry together, since every one of their
// cells is read.
std::vector<uint8_t> ToFileBytes(const TerrainGrid& grid, const TileTable& table, const MapEntry& entry) {
    const int across = entry.uwChunksAcross, down = entry.uwChunksDown;
    const int cw = entry.uwChunkWidth, ch = entry.uwChunkHeight;
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(across) * down * cw * ch);
    // Chunks go left to right, then down, and the tiles inside each chunk do the same. With chunks
    // of 8 by 8, tile (8, 0) is byte 64, the first of the second chunk, and tile (0, 1) is byte 8.
    for (int cy = 0; cy < down; ++cy)
        for (int cx = 0; cx < across; ++cx)
            for (int k = 0; k < ch; ++k)
                for (int i = 0; i < cw; ++i) bytes.push_back(table[grid.At(cx * cw + i, cy * ch + k)]);
    return bytes;
}

}  // namespace vdata::demo
