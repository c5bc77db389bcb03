/*
 * Supplies a monitor that never emits resumed on this platform.
 */
#include "sleepmonitor.h"

std::unique_ptr<SleepMonitor> makeSleepMonitor()
{
    return std::make_unique<NullSleepMonitor>();
}
