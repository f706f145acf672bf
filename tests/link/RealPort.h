#pragma once
// The real termios layer as "COM1" on a device file (a pseudo-terminal's slave):
// opened as at start, closed and forgotten after.
#include <QByteArray>
#include <memory>
#include <string>

#include "Port.h"
#include "TInit_Comm.h"
#include "TestSupport.h"

namespace elv::test {

struct RealPortAsCom1 {
    // True when the port is open.
    bool Open(const std::string &path)
    {
        qputenv("ELVBASE_COM1", QByteArray::fromStdString(path));
        SetSerialFactory(nullptr);
        comm = std::make_unique<TInit_Comm>();
        comm->OpenAtStart();
        return ComHandle != INVALID_HANDLE_VALUE;
    }
    void Close()
    {
        if (comm)
            comm->ResetPort();
        comm.reset();
        qputenv("ELVBASE_COM1", MissingPort(1));
    }
    std::unique_ptr<TInit_Comm> comm;
};

} // namespace elv::test
