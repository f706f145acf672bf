#include "Server.h"

// The device jobs and the control-tape members. They reach the client through
// the type library already; their work is not built yet, so each returns Value 0
// and leaves the error code as it is (the busy guard has run before them).
namespace elv {

int TServer::WriteBase() { return 0; }
int TServer::ReadBase() { return 0; }
int TServer::ReadUchet() { return 0; }
int TServer::ClearUchet() { return 0; }
int TServer::ReadBlockKL() { return 0; }
int TServer::ReadKL(const QVariant &) { return 0; }
int TServer::GetNextBlockKL() { return 0; }
int TServer::SetTopBlockKL() { return 0; }
int TServer::GetNextTovarKL() { return 0; }
int TServer::SetTopTovarKL() { return 0; }
QString TServer::KLNumber() { return {}; }
QString TServer::KLDate() { return {}; }
QString TServer::KLKolvo() { return {}; }
int TServer::SlotKLCount() { return 0; }

} // namespace elv
