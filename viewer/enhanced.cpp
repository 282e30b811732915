/*
 * Defines the one shared settings object, starting with enhanced mode off.
 */
#include "viewer/enhanced.h"

EnhancedSettings g_Enhanced;
