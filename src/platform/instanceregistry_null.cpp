/*
 * Supplies a registry that never sees any other running copy.
 */
#include "instanceregistry.h"

std::unique_ptr<InstanceRegistry> makeInstanceRegistry()
{
    return std::make_unique<NullInstanceRegistry>();
}
