#pragma once
// The automation class TServer and the state its members share: the error code,
// the product cursor and the property values. Every object works on the one main
// window, so all clients share one table, one range, one code and one cursor.
#include <QString>
#include <QVariant>

#include "ComServer.h"

namespace elv {

enum TBaseErrorCode : int {
    beOk = 0,
    beBusy = 1,
    beAvailable = 2,
    beBadRange = 3,
    beSerial = 4,
    beBadZvn = 5,
    beBadSection = 6,
    beBadPrice = 7,
    beEndOfTable = 8,
    beBadBaseStart = 9,
    beBadDeviceType = 10,
    beBadKkm = 11,
    beBadBase = 12,
    beNoKLSlot = 13,
    beBadTovar = 14,
    beBadPrVes = 15,
    beBadTovGr = 16,
};
// The text of a code, as clients show it; empty outside 0..16.
QString BaseErrorText(int code);

// The last code set by any member or job step.
extern int BaseError;
// The next product-table row for AddTovar, GetNextTovar and GetNext (1 = first).
extern int TovarCursor;

struct TServerPropValues {
    QString Number, Name, Price, Section, Sh_Code, Uchet, TovGr, PrVes;
};
extern TServerPropValues ServerPropValues;

// Back to the values at program start.
void ResetServerState();
// The job and control-tape state alone (ServerJobs.cpp).
void ResetServerJobState();

class TServer : public com::AutoObject {
public:
    QVariant Invoke(const com::TypeMember &member, const QVariantList &args) override;

    // Plain members (ServerMembers.cpp).
    int GetBaseError();
    int BaseStatus();
    int SetRange(int Par1, int Par2);
    int AddTovar(const QVariant &Name, const QVariant &Price, const QVariant &Section, const QVariant &Sh_Code);
    int SetTop(int Par);
    int GetNextTovar();
    int GetNext();
    int SavePos();
    int ClearTable();
    int SelectBase(const QVariant &Base);
    void Visible(int Par);
    int SetPrVes(int Num, int PrVes);
    int SetTovGr(int Num, int TovGr);

    // Device jobs and control tapes (ServerJobs.cpp).
    int WriteBase();
    int ReadBase();
    int ReadUchet();
    int ClearUchet();
    int ReadBlockKL();
    int ReadKL(const QVariant &SlotNumber);
    int GetNextBlockKL();
    int SetTopBlockKL();
    int GetNextTovarKL();
    int SetTopTovarKL();
    QString KLNumber();
    QString KLDate();
    QString KLKolvo();
    int SlotKLCount();
};

// A device job or a base-file load runs, or the first activation of the main
// window has not loaded the active base yet: the guarded members refuse.
bool ServerBusy();

class TFSHK1;
// The one main window that every member works on; raises when there is none.
TFSHK1 &ServerWindow();

// A VARIANT argument as a text: a number becomes its decimal text.
QString VariantText(const QVariant &v);

} // namespace elv
