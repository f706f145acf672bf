#include "TFSHK1.h"

#include "State.h"

// The request that opens the bar-code window; the window's own timer does the rest.
namespace elv {

void TFSHK1::SpeedButton5Click()
{
    ToolBar1->repaint();
    if (Set_Zvn() && ShkInputState != 2)
        ShkInputState = 1;
}

} // namespace elv
