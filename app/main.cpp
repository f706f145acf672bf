/*
 * Installs the automation hooks, then hands the command line to StartUp.
 */
#include "ComStartUp.h"
#include "StartUp.h"

int main(int argc, char **argv)
{
    elv::InstallAutomation();
    return elv::StartUp(argc, argv);
}
