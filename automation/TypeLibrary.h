#pragma once
// The type library of the automation server, as data: library, interface and
// class identifiers, versions, help strings and the 35 members of IServer in
// their order with DISPIDs, kinds and parameters.
#include "ComTypes.h"

namespace elv {

const com::TypeLibraryInfo &ZvnTypeLibrary();

// DISPIDs of the members, for the server's dispatch.
namespace dispid {
enum : int {
    GetBaseError = 1, SetRange = 2, WriteBase = 3, ReadBase = 4, BaseStatus = 5, ReadUchet = 6,
    ClearUchet = 7, AddTovar = 8, GetNext = 9, SetTop = 10, GetNextTovar = 11, Number = 12,
    Name = 13, Price = 14, Section = 15, Sh_Code = 16, Uchet = 17, SavePos = 18, ClearTable = 19,
    SelectBase = 20, TovGr = 21, ReadBlockKL = 22, ReadKL = 23, GetNextBlockKL = 24, KLNumber = 25,
    KLDate = 26, KLKolvo = 27, SetTopBlockKL = 28, SlotKLCount = 29, GetNextTovarKL = 30,
    SetTopTovarKL = 31, Visible = 32, PrVes = 33, SetPrVes = 34, SetTovGr = 35,
};
} // namespace dispid

} // namespace elv
