// Enhancements beyond the DOS program. All of them are off unless the host turns them on
// (velquor --enhanced); with them off the program behaves, frame for frame, as it was written.
#pragma once

struct EnhancedSettings {
    bool enabled = false;
};

// Set by the host before the program starts; read by the program.
extern EnhancedSettings g_Enhanced;
