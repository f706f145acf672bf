#include "TFSHK1.h"

// Bar-code capture: not built yet.
namespace elv {

void TFSHK1::SpeedButton5Click() {}

} // namespace elv
