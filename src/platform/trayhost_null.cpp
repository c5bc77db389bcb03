/*
 * Supplies a tray host reporting no late host and no watching.
 */
#include "trayhost.h"

std::unique_ptr<TrayHost> makeTrayHost()
{
    return std::make_unique<NullTrayHost>();
}
