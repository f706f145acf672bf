#include "TFSHK1.h"

// Device jobs of the main window: not built yet.
namespace elv {

void TFSHK1::SpeedButton1Click() {}
void TFSHK1::SpeedButton2Click() {}
void TFSHK1::SpeedButton3Click() {}
void TFSHK1::SpeedButton4Click() {}
void TFSHK1::Button2Click() {}

} // namespace elv
