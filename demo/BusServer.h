#pragma once
// The demo's automation object on the session bus: created by its ProgID, every
// call by name (the DISPID asked for each time), then Invoke.
#include <memory>

#include "AutomationObject.h"

namespace demo {

// Creates the object of "Zvn.Server"; raises ElvError with the runtime's
// message when it cannot be created.
std::unique_ptr<AutomationObject> CreateBaseServer();

} // namespace demo
