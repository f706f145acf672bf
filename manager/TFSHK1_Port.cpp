#include "TFSHK1.h"

// Port dialog: not built yet.
namespace elv {

void TFSHK1::SpeedButton9Click() {}

} // namespace elv
