// The pointer as every host hands it to the modelled mouse driver: positions in pixels of the
// modelled screen (its current resolution), each move also counted in the driver's motion
// counters at a mickey a pixel; the left button; the wheel in notches, positive away from the
// player (a zoom in), which the driver counts the other way round (positive towards him).
#pragma once

namespace hostcore {

class PointerFeed {
public:
    void MoveTo(int x, int y);
    void Left(bool down);
    void Wheel(int notchesAway);

private:
    bool placed_ = false;  // a position has been given since the start
    int x_ = 0, y_ = 0;
};

}  // namespace hostcore
