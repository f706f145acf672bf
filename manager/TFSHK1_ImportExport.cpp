#include "TFSHK1.h"

// Import and export: not built yet.
namespace elv {

void TFSHK1::SpeedButton6Click() {}
void TFSHK1::SpeedButton7Click() {}

} // namespace elv
