/*
 * Builds the automation server's type library as plain data: the library, dispatch interface,
 * events interface and class identifiers, version 1.0, their help strings, and the member table in
 * vtable order. Each member row gives its vtable order, its DISPID, name, kind (method or property
 * get), named parameters with variant types, and result type. ZvnTypeLibrary builds the table once
 * and hands every caller the same instance.
 */
#include "TypeLibrary.h"

namespace elv {

namespace {

using com::MemberKind;
using com::TypeMember;
using com::VarType;

// Short aliases that keep each member row on one line: M and P set a row's kind, I4 and V the
// types of its parameters and result.
constexpr MemberKind M = MemberKind::Method;
constexpr MemberKind P = MemberKind::PropertyGet;
constexpr VarType I4 = VarType::I4;
constexpr VarType V = VarType::Variant;

// Fills a fresh description by value; only ZvnTypeLibrary calls it, so the table is built once.
com::TypeLibraryInfo Make()
{
    com::TypeLibraryInfo lib;
    lib.name = QStringLiteral("Zvn");
    lib.libid = QStringLiteral("{5E81D2A4-6C3F-47A0-8F1B-0A6C3E5D7100}");
    lib.major = 1;
    lib.minor = 0;
    lib.helpString = QStringLiteral("Project1 Library");
    lib.interfaceName = QStringLiteral("IServer");
    lib.iid = QStringLiteral("{5E81D2A5-6C3F-47A0-8F1B-0A6C3E5D7100}");
    lib.interfaceHelp = QStringLiteral("Dispatch interface for Server Object");
    lib.eventsName = QStringLiteral("IServerEvents");
    lib.eventsIid = QStringLiteral("{5E81D2A7-6C3F-47A0-8F1B-0A6C3E5D7100}");
    lib.eventsHelp = QStringLiteral("Events interface for Server Object");
    lib.className = QStringLiteral("Server");
    lib.clsid = QStringLiteral("{5E81D2A9-6C3F-47A0-8F1B-0A6C3E5D7100}");
    lib.classHelp = QStringLiteral("Server Object");
    // Vtable order; Number keeps DISPID 12 at order 20.
    lib.members = {
        {1, 1, "GetBaseError", M, {}, I4},
        {2, 2, "SetRange", M, {{"Par1", I4}, {"Par2", I4}}, I4},
        {3, 3, "WriteBase", M, {}, I4},
        {4, 4, "ReadBase", M, {}, I4},
        {5, 5, "BaseStatus", P, {}, I4},
        {6, 6, "ReadUchet", M, {}, I4},
        {7, 7, "ClearUchet", M, {}, I4},
        {8, 8, "AddTovar", M, {{"Name", V}, {"Price", V}, {"Section", V}, {"Sh_Code", V}}, I4},
        {9, 9, "GetNext", M, {}, I4},
        {10, 10, "SetTop", M, {{"Par", I4}}, I4},
        {11, 11, "GetNextTovar", M, {}, I4},
        {12, 13, "Name", P, {}, V},
        {13, 14, "Price", P, {}, V},
        {14, 15, "Section", P, {}, V},
        {15, 16, "Sh_Code", P, {}, V},
        {16, 17, "Uchet", P, {}, V},
        {17, 18, "SavePos", M, {}, I4},
        {18, 19, "ClearTable", M, {}, I4},
        {19, 20, "SelectBase", M, {{"Base", V}}, I4},
        {20, 12, "Number", P, {}, V},
        {21, 21, "TovGr", P, {}, V},
        {22, 22, "ReadBlockKL", M, {}, I4},
        {23, 23, "ReadKL", M, {{"SlotNumber", V}}, I4},
        {24, 24, "GetNextBlockKL", M, {}, I4},
        {25, 25, "KLNumber", P, {}, V},
        {26, 26, "KLDate", P, {}, V},
        {27, 27, "KLKolvo", P, {}, V},
        {28, 28, "SetTopBlockKL", M, {}, I4},
        {29, 29, "SlotKLCount", P, {}, I4},
        {30, 30, "GetNextTovarKL", M, {}, I4},
        {31, 31, "SetTopTovarKL", M, {}, I4},
        {32, 32, "Visible", M, {{"Par", I4}}, VarType::None},
        {33, 33, "PrVes", P, {}, V},
        {34, 34, "SetPrVes", M, {{"Num", I4}, {"PrVes", I4}}, I4},
        {35, 35, "SetTovGr", M, {{"Num", I4}, {"TovGr", I4}}, I4},
    };
    return lib;
}

} // namespace

const com::TypeLibraryInfo &ZvnTypeLibrary()
{
    // A function-local static is initialised on the first call only, and under C++11 that is
    // thread-safe; every later call returns a reference to the same object, valid until the
    // program ends.
    static const com::TypeLibraryInfo lib = Make();
    return lib;
}

} // namespace elv
