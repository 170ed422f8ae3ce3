#pragma once

// The steps of the worker's multi-step requests, as pure functions: each
// returns the requests the state machine sends one after the other. A step
// of command ZCE_NONE is a pause of the state machine's no-op interval; one
// pause record stands for every pause of a sequence.
//
// A barrel function drives the controller's own menu: redraw, select the
// screen, step down to the barrel, press the function's key, read the state
// back.

#include "zemlomessage.h"

#include <QVector>

namespace ZemloKeySequences {

using Steps = QVector<SHARED_ZEMLO_MESSAGE>;

// The screen and key of a barrel function (ZCE_SET_BARREL to ZCE_SET_BRIX
// and ZCE_CAL_MOTOR); false for another command.
bool barrelFunction(ZEMLO_COMMAND_ENUM command, bool on, ZemloEnums::ZEMLO_SCREEN_ENUM* screen,
                    ZemloEnums::ZEMLO_KEY_ENUM* key);

// The key sequence of a barrel function on barrel 0 to 3 (not checked here).
Steps barrelKeys(ZemloEnums::ZEMLO_SCREEN_ENUM screen, int barrel, ZemloEnums::ZEMLO_KEY_ENUM key);
// One reset key per active error on the error screen, then the state read.
Steps resetErrors(int activeErrors);
// The configuration, then the options.
Steps allConfig();
// The state, the status, the active errors.
Steps enhancedStatus();

} // namespace ZemloKeySequences
