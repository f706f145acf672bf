/*
 * Holds the state all automation objects share: the last error code, the product cursor and the
 * property values. Invoke turns a client's DISPID into a call on TServer. First it refuses guarded
 * methods while a device job runs or the first activation is pending. Then it either reads a
 * stored property value or calls the member, which sets BaseError and returns its result.
 * ResetServerState puts the job state, the error code, the cursor and the property values back to
 * their start values together.
 */
#include "Server.h"

#include "Dialogs.h"
#include "Errors.h"
#include "State.h"
#include "TFSHK1.h"
#include "TypeLibrary.h"

// The dispatch of TServer: the busy guard, then the member by its DISPID.
namespace elv {

int BaseError = 0;
// Row 1 is the first product row; 0 is the heading row of the table.
int TovarCursor = 1;
TServerPropValues ServerPropValues;

// The job and control-tape state is reset first, then this file's own state.
void ResetServerState()
{
    ResetServerJobState();
    BaseError = 0;
    TovarCursor = 1;
    ServerPropValues = TServerPropValues();
}

QString BaseErrorText(int code)
{
    static const char *const kTexts[] = {
        "O.K.",
        "Сервер недоступен (не завершен обмен по RS)",
        "Сервер доступен",
        "Неверный диапазон базы",
        "Сбой последовательного интерфейса",
        "Неверный номер ЗВН",
        "Неверный номер отдела",
        "Неверный формат цены",
        "Достигнут конец таблицы",
        "Неверное начальное значение базы",
        "Неверный тип прибора",
        "Неверный номер ККМ",
        "Неверное значение удаленной базы",
        "Несуществующий слот КЛ",
        "Неверный номер товара",
        "Неверный признак весов",
        "Неверная товарная группа",
    };
    // Codes follow the TBaseErrorCode order, so 8 gives the text at index 8, the one for
    // beEndOfTable. Both -1 and 17 give an empty text.
    return code >= 0 && code <= 16 ? QString::fromUtf8(kTexts[code]) : QString();
}

TFSHK1 &ServerWindow()
{
    // Every member goes through this, so a call made while the window is gone throws ElvError
    // instead of touching a null window.
    if (!FSHK1)
        throw ElvError(QStringLiteral("The main window does not exist"));
    return *FSHK1;
}

QString VariantText(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Double:
        // Up to 15 significant digits without trailing zeros: 2.5 gives "2.5", 100.0 gives "100",
        // 1e20 gives "1e+20".
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        // Capitalised, as the client's own boolean texts look.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

namespace {

// Served while a device job or a base-file load runs; SelectBase checks its
// number first and guards itself.
bool Spared(int id)
{
    switch (id) {
    case dispid::GetBaseError:
    case dispid::Visible:
    case dispid::SetPrVes:
    case dispid::SetTovGr:
    case dispid::SelectBase:
        return true;
    default:
        return false;
    }
}

} // namespace

// OperationStatus is 1 while a job or a control-tape read runs. The jobs set it back to 2 when
// they end.
bool ServerBusy() { return OperationStatus == 1 || FirstActivationDone == 0; }

QVariant TServer::Invoke(const com::TypeMember &m, const QVariantList &a)
{
    // The client waits for the reply: nothing of the member waits on the screen.
    const AutomationCallScope call;
    // Only methods are guarded. Property reads such as Name are answered even mid-job, with
    // whatever the last step or GetNextTovar stored.
    if (m.kind == com::MemberKind::Method && !Spared(m.dispid) && ServerBusy()) {
        BaseError = beBusy;
        // A refused call still returns normally; the client learns the cause only from
        // GetBaseError.
        return 0;
    }
    switch (m.dispid) {
    case dispid::GetBaseError: return GetBaseError();
    case dispid::SetRange: return SetRange(a[0].toInt(), a[1].toInt());
    case dispid::WriteBase: return WriteBase();
    case dispid::ReadBase: return ReadBase();
    case dispid::BaseStatus: return BaseStatus();
    case dispid::ReadUchet: return ReadUchet();
    case dispid::ClearUchet: return ClearUchet();
    case dispid::AddTovar: return AddTovar(a[0], a[1], a[2], a[3]);
    case dispid::GetNext: return GetNext();
    case dispid::SetTop: return SetTop(a[0].toInt());
    case dispid::GetNextTovar: return GetNextTovar();
    case dispid::Number: return ServerPropValues.Number;
    case dispid::Name: return ServerPropValues.Name;
    case dispid::Price: return ServerPropValues.Price;
    case dispid::Section: return ServerPropValues.Section;
    case dispid::Sh_Code: return ServerPropValues.Sh_Code;
    case dispid::Uchet: return ServerPropValues.Uchet;
    case dispid::SavePos: return SavePos();
    case dispid::ClearTable: return ClearTable();
    case dispid::SelectBase: return SelectBase(a[0]);
    case dispid::TovGr: return ServerPropValues.TovGr;
    case dispid::ReadBlockKL: return ReadBlockKL();
    case dispid::ReadKL: return ReadKL(a[0]);
    case dispid::GetNextBlockKL: return GetNextBlockKL();
    case dispid::KLNumber: return KLNumber();
    case dispid::KLDate: return KLDate();
    case dispid::KLKolvo: return KLKolvo();
    case dispid::SetTopBlockKL: return SetTopBlockKL();
    case dispid::SlotKLCount: return SlotKLCount();
    case dispid::GetNextTovarKL: return GetNextTovarKL();
    case dispid::SetTopTovarKL: return SetTopTovarKL();
    // Visible has no result of its own, so the client always gets 0.
    case dispid::Visible: Visible(a[0].toInt()); return 0;
    case dispid::PrVes: return ServerPropValues.PrVes;
    case dispid::SetPrVes: return SetPrVes(a[0].toInt(), a[1].toInt());
    case dispid::SetTovGr: return SetTovGr(a[0].toInt(), a[1].toInt());
    // An unknown DISPID returns 0 and leaves BaseError as it was.
    default: return 0;
    }
}

} // namespace elv
