#include "TFSHK1.h"

// Control tapes: not built yet.
namespace elv {

void TFSHK1::SaveBlockKLMMClick() {}
void TFSHK1::SaveKLMMClick() {}
void TFSHK1::ReadKLInfoMMClick() {}
void TFSHK1::ReadKlMMClick() {}
void TFSHK1::WarningMMClick() {}
void TFSHK1::ClearKLMMClick() {}

} // namespace elv
