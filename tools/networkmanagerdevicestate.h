#pragma once

#include <NetworkManagerQt/Device>

// Whether NetworkManager is still bringing a device's connection up: past
// Preparing and not yet Activated (hardware, authentication, address,
// checks, secondary connections). Only Activated is connected.
inline bool deviceComingUp(NetworkManager::Device::State state)
{
    return state >= NetworkManager::Device::Preparing && state < NetworkManager::Device::Activated;
}
