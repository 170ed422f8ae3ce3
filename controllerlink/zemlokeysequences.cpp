/*
 * Builds the request lists of multi-step controller operations: barrel functions driven through
 * the controller's own menu, resetting active errors, reading the configuration and options, and
 * an extended status read. A private helper opens each menu sequence with a redraw and screen
 * selection and returns the one pause record that the rest of the sequence reuses. barrelFunction
 * maps a command to its screen and key, which barrelKeys then turns into steps.
 */
#include "zemlokeysequences.h"

namespace ZemloKeySequences {

namespace {

using E = ZemloEnums;

SHARED_ZEMLO_MESSAGE step(ZEMLO_COMMAND_ENUM command)
{
    return ZEMLO_MESSAGE_STRUCT::create(command);
}

SHARED_ZEMLO_MESSAGE keyStep(E::ZEMLO_KEY_ENUM key)
{
    SHARED_ZEMLO_MESSAGE m = step(ZCE_PRESS_KEY);
    m->eKey = key;
    return m;
}

// Redraw and screen selection; returns the sequence's pause.
SHARED_ZEMLO_MESSAGE addScreen(Steps& seq, E::ZEMLO_SCREEN_ENUM screen)
{
    const SHARED_ZEMLO_MESSAGE pause = step(ZCE_NONE);
    SHARED_ZEMLO_MESSAGE select = step(ZCE_SET_SCREEN);
    select->eScreen = screen;
    // The same pause record is appended each time, so a sequence holds one pause object however
    // many pauses it has.
    seq << step(ZCE_REFRESH_SCREEN) << pause << select << pause << pause;
    return pause;
}

} // namespace

bool barrelFunction(ZEMLO_COMMAND_ENUM command, bool on, E::ZEMLO_SCREEN_ENUM* screen, E::ZEMLO_KEY_ENUM* key)
{
    switch (command) {
    case ZCE_SET_BARREL:
        *screen = E::ZSE_BARREL_STATUS;
        *key = on ? E::ZKE_KEY3 : E::ZKE_KEY2;
        return true;
    case ZCE_SET_DEFROST:
        *screen = E::ZSE_BARREL_STATUS;
        *key = E::ZKE_KEY4;
        return true;
    case ZCE_SET_SPIN:
        *screen = E::ZSE_BARREL_MAINTENANCE;
        *key = E::ZKE_KEY4;
        return true;
    case ZCE_SET_PURGE:
        *screen = E::ZSE_BARREL_MAINTENANCE;
        *key = E::ZKE_KEY2;
        return true;
    case ZCE_SET_FILL:
        *screen = E::ZSE_BARREL_MAINTENANCE;
        *key = E::ZKE_KEY3;
        return true;
    case ZCE_SET_BRIX:
        *screen = E::ZSE_BRIX;
        *key = on ? E::ZKE_KEY2 : E::ZKE_KEY3;
        return true;
    case ZCE_CAL_MOTOR:
        *screen = E::ZSE_MOTOR_SETUP;
        *key = E::ZKE_KEY3;
        return true;
    default:
        // The screen and key outputs are left untouched.
        return false;
    }
}

Steps barrelKeys(E::ZEMLO_SCREEN_ENUM screen, int barrel, E::ZEMLO_KEY_ENUM key)
{
    Steps seq;
    const SHARED_ZEMLO_MESSAGE pause = addScreen(seq, screen);
    if (barrel >= 1) {
        const SHARED_ZEMLO_MESSAGE down = keyStep(E::ZKE_DOWN);
        // For barrel 2: down, pause, pause, down, pause, pause, then the key, a pause and the
        // state read; a barrel below 1 presses no down key.
        for (int i = 0; i < barrel; ++i)
            seq << down << pause << pause;
    }
    seq << keyStep(key) << pause << step(ZCE_GET_STATE);
    return seq;
}

Steps resetErrors(int activeErrors)
{
    Steps seq;
    const SHARED_ZEMLO_MESSAGE pause = addScreen(seq, E::ZSE_ERROR_STATUS);
    for (int i = 0; i < activeErrors; ++i) {
        seq << keyStep(E::ZKE_KEY3);
        // No pauses follow the last reset key; for 3 errors: key, three pauses, key, three pauses,
        // key. With 0 errors only the screen steps and the state read remain.
        if (i + 1 < activeErrors)
            seq << pause << pause << pause;
    }
    seq << step(ZCE_GET_STATE);
    return seq;
}

Steps allConfig()
{
    return Steps{step(ZCE_GET_CONFIG), step(ZCE_GET_OPTION)};
}

Steps enhancedStatus()
{
    return Steps{step(ZCE_GET_STATE), step(ZCE_GET_STATUS), step(ZCE_GET_ERRORS)};
}

} // namespace ZemloKeySequences
