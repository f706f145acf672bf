#include "TFSHK1.h"

#include "DeviceTypes.h"

// The active base: its type applied to the window, then its base file loaded.
namespace elv {

bool TFSHK1::Set_Zvn() { return FindDeviceType(DeviceType()) != nullptr; }

void TFSHK1::SelectZvn()
{
    if (const DeviceTypeInfo *t = FindDeviceType(DeviceType()))
        ApplyTypeColumns(*t);
    ReadBase();
}

void TFSHK1::Button1Click() { SelectZvn(); }

} // namespace elv
