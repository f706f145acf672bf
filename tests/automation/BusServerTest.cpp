// The automation runtime on a private bus, with the server in this process on a
// connection of its own and clients on others: the calls really cross the bus.
#include "ServerFixture.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "ComClient.h"
#include "JobThread.h"
#include "Models.h"
#include "Port.h"
#include "SimLine.h"
#include "TInit_Comm.h"
#include "ComStartUp.h"
#include "Dialogs.h"
#include "PrivateBus.h"
#include "Registry.h"
#include "StartUp.h"

#include <csignal>
#include <limits>

using namespace elv;
using namespace elv::test;
namespace id = elv::dispid;

namespace {

// Returns the one private bus of the process. On the first call only, it also writes the type
// library's clsid under the "Zvn.Server" key of the bus's registry file, which
// Create("Zvn.Server", ...) relies on; later calls return the same bus without touching the file.
PrivateBus &Bus()
{
    static bool registered = false;
    PrivateBus &bus = TheBus();
    if (!registered) {
        // The flag is set before the registry update, so the file is written at most once per
        // process, even if the update throws.
        registered = true;
        // Clients find the class through the registry.
        com::UpdateRegistry(bus.RegistryFile(), [](com::Registry &r) {
            r.SetValue("Zvn.Server\\Clsid", {}, ZvnTypeLibrary().clsid);
        });
    }
    return bus;
}

// Runs the event loop until done() or ms have passed.
bool Until(const std::function<bool()> &done, int ms = 20000)
{
    // Checks done() before every slice of event processing, so a condition that already holds
    // returns true at once. With ms = 5000, a condition first true after 5010 ms gives false.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // Each slice runs pending events for at most 20 ms. The server lives in this process, so
        // work it posts to the event loop, such as the last-release notice, only happens while
        // this runs.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Fixture for the bus tests. Each test gets a freshly started ComServer and its own client
// connections, and TearDown removes them in the reverse order.
class BusTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_TRUE(Bus().Ok());
        // The server is built from the type library and a factory that makes TServer instances for
        // it.
        server = std::make_unique<com::ComServer>(ZvnTypeLibrary(), [] { return std::make_unique<TServer>(); });
        // Counts last-release notices. They arrive through the event loop, so tests wait for them
        // with Until rather than reading the count right after a Release.
        server->onLastRelease = [this] { ++lastReleases; };
        // ASSERT in SetUp stops the test here if the server could not take the bus name, so no
        // test runs without a server.
        ASSERT_EQ(server->Start(Bus().Address()), com::ComServer::StartResult::Started);
        // Every test starts on this device type. Tests that need another one switch with UseType
        // themselves.
        UseType("ЗВН 3");
        // Dialogs raised during setup are dropped, so the checks on dialogs.shown see only the
        // test's own dialogs.
        dialogs.Clear();
    }
    void TearDown() override
    {
        // Client connections go first, then the server, then the base fixture, which is the
        // reverse of SetUp.
        clients.clear();
        server.reset();
        ServerFixture::TearDown();
    }
    // The counter is static and shared by all tests in the process, so the names run "client-1",
    // "client-2" and so on, and no name is ever reused.
    static QString NextName(const char *what)
    {
        static int n = 0;
        return QString("%1-%2").arg(what).arg(++n);
    }
    QDBusConnection NewClient()
    {
        // The connection is kept in clients until TearDown. The QDBusConnection returned is a
        // handle to that same connection.
        clients.push_back(std::make_unique<QDBusConnection>(Bus().Connect(NextName("client"))));
        return *clients.back();
    }
    com::OleObject Create(const QDBusConnection &c)
    {
        // BlockWithGui keeps the event loop running during the wait, so the server in this process
        // can answer the creation.
        return com::OleObject::Create("Zvn.Server", c, QDBus::BlockWithGui);
    }
    // A raw call; the reply or error.
    QDBusMessage Raw(const QDBusConnection &c, const QString &path, const QString &iface, const QString &member,
                     const QVariantList &args)
    {
        // Every raw call goes to the server's bus name; only path, interface and member vary.
        QDBusMessage m = QDBusMessage::createMethodCall("Zvn.Server", path, iface, member);
        m.setArguments(args);
        // Gives back the reply or the error message instead of throwing, so the tests can compare
        // errorName directly. Waits up to 20 s.
        return com::CallAndWait(c, m, QDBus::BlockWithGui, 20000);
    }
    // Wraps the value so it goes over the bus with D-Bus type "v" instead of its own type. V(V(x))
    // nests the variants.
    static QVariant V(const QVariant &v) { return QVariant::fromValue(QDBusVariant(v)); }

    std::unique_ptr<com::ComServer> server;
    std::vector<std::unique_ptr<QDBusConnection>> clients;
    // How many last-release notices the server has given in this test.
    int lastReleases = 0;
};

// Member names map to DISPIDs case-insensitively, both through the client library and through raw
// GetIDsOfNames.
TEST_F(BusTest, NamesToDispIdsWithoutRegardToCase)
{
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    // The first object of a fresh server is number 1. Numbers then grow, as
    // ReferenceCountsAndLastRelease shows.
    EXPECT_EQ(o.Path(), "/Server/1");
    EXPECT_EQ(o.DispId("Number"), 12);
    // The first name is the member; the names after it get their parameter indices. Here par2
    // gives 1 and PAR1 gives 0, after SetRange's 2.
    QDBusMessage r = Raw(c, o.Path(), "Zvn.IDispatch", "GetIDsOfNames", {QStringList{"sEtRaNgE", "par2", "PAR1"}});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<int>>(r.arguments()[0]), (QList<int>{2, 1, 0}));
    // A single unknown name makes the whole call fail; no partial list comes back.
    r = Raw(c, o.Path(), "Zvn.IDispatch", "GetIDsOfNames", {QStringList{"NoSuchMember"}});
    EXPECT_EQ(r.errorName(), "Zvn.Error.UnknownName");
    // Every member by its name gives the DISPID of the table.
    for (const com::TypeMember &m : ZvnTypeLibrary().members)
        EXPECT_EQ(o.DispId(QString(m.name).toUpper()), m.dispid) << m.name;
}

// Bad calls of every kind get their error names; the server goes on.
TEST_F(BusTest, BadCallsGetErrorNames)
{
    // The cases are sent raw so that the client library's own checks do not step in. Invoke's
    // arguments are the dispid, the flags (1 calls a method, 2 reads a property) and an array of
    // arguments.
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    const QString p = o.Path();
    QVariantList emptyArray;
    // Three variants deep around 3; it is used at the end as a single argument and must be
    // accepted.
    const QVariant nested = V(V(V(3)));
    struct Bad {
        const char *what;
        QString iface, member;
        QVariantList args;
        QString error;
    };
    // One MiB of 'x', which is 1048576 characters.
    const QString big(1 << 20, 'x');
    // "huge for I4" sends 1e12, which is beyond the int32 maximum of 2147483647, and must be
    // refused rather than cut down. An empty error field, as in the last case, means a reply is
    // expected.
    const std::vector<Bad> cases = {
        {"unknown dispid", "Zvn.IDispatch", "Invoke", {99, 1u, QVariant::fromValue(QVariantList{})}, "Zvn.Error.MemberNotFound"},
        {"method as property", "Zvn.IDispatch", "Invoke", {2, 2u, QVariant::fromValue(QVariantList{1, 2})}, "Zvn.Error.MemberNotFound"},
        {"flags 0", "Zvn.IDispatch", "Invoke", {1, 0u, QVariant::fromValue(QVariantList{})}, "Zvn.Error.MemberNotFound"},
        {"too few", "Zvn.IDispatch", "Invoke", {2, 1u, QVariant::fromValue(QVariantList{1})}, "Zvn.Error.BadParamCount"},
        {"too many", "Zvn.IDispatch", "Invoke", {1, 1u, QVariant::fromValue(QVariantList{1})}, "Zvn.Error.BadParamCount"},
        {"text for I4", "Zvn.IDispatch", "Invoke", {2, 1u, QVariant::fromValue(QVariantList{"abc", 2})}, "Zvn.Error.TypeMismatch"},
        {"huge for I4", "Zvn.IDispatch", "Invoke", {2, 1u, QVariant::fromValue(QVariantList{1e12, 2})}, "Zvn.Error.TypeMismatch"},
        {"array in variant", "Zvn.IDispatch", "Invoke",
         {8, 1u, QVariant::fromValue(QVariantList{QVariant::fromValue(QStringList{}), "1", "1", ""})}, "Zvn.Error.TypeMismatch"},
        {"named too few", "Zvn.IServer", "SetRange", {1}, "Zvn.Error.BadParamCount"},
        {"named array", "Zvn.IServer", "SetTop", {QVariant::fromValue(QList<int>{1})}, "Zvn.Error.TypeMismatch"},
        {"named unknown", "Zvn.IServer", "NoSuchMember", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"no such interface", "Zvn.IOther", "AddRef", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"wrong point", "Zvn.IConnectionPointContainer", "FindConnectionPoint", {ZvnTypeLibrary().iid}, "Zvn.Error.NoInterface"},
        {"exception", "Zvn.IServer", "AddTovar", {V("A"), V(big), V("1"), V("")}, "Zvn.Error.Exception"},
        {"megabyte name", "Zvn.IServer", "AddTovar", {V(big), V("1"), V("1"), V(big)}, ""},
    };
    // All cases run on the same object in turn, so each case also shows that the ones before it
    // left the server answering.
    for (const Bad &b : cases) {
        const QDBusMessage r = Raw(c, p, b.iface, b.member, b.args);
        // Empty error text means the call must succeed.
        if (b.error.isEmpty())
            EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << b.what;
        else
            EXPECT_EQ(r.errorName(), b.error) << b.what << ": " << r.errorMessage().toStdString();
    }
    // Nested variants are their innermost value.
    QDBusMessage r = Raw(c, p, "Zvn.IDispatch", "Invoke", {10, 1u, QVariant::fromValue(QVariantList{nested})});
    // The nested variant is accepted as a plain 3.
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    // A text that is a number is an integer argument.
    EXPECT_EQ(Raw(c, p, "Zvn.IServer", "SetRange", {"2", V("9")}).arguments().value(0).toInt(), 1);
    // The second SetRange argument, "9" inside a variant, shows up in Edit12.
    EXPECT_EQ(FSHK1->Edit12->text(), "9");
    // After the refused calls and the successful SetRange, the error code reads 0.
    EXPECT_EQ(o.Call("GetBaseError").toInt(), 0);
}

// Only an object's own path and its events point below it are objects.
TEST_F(BusTest, PathsBelowTheObjectsThatAreNoObject)
{
    // Each case sends AddRef. Only the object's own path succeeds, which raises its count from 1
    // to 2.
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    const QString p = o.Path();
    // Paths that merely start with the object's path, such as p + "9" (for example "/Server/19")
    // or p + "x", are not objects.
    const struct {
        QString path;
        const char *error;
    } cases[] = {
        {p, ""},
        {"/Server", "org.freedesktop.DBus.Error.UnknownObject"},
        {"/Server/0", "org.freedesktop.DBus.Error.UnknownObject"},
        {p + "9", "org.freedesktop.DBus.Error.UnknownObject"},
        {p + "x", "org.freedesktop.DBus.Error.UnknownObject"},
        {p + "/Other", "org.freedesktop.DBus.Error.UnknownObject"},
        {p + "/Events/x", "org.freedesktop.DBus.Error.UnknownObject"},
        {p + "/Events/Events", "org.freedesktop.DBus.Error.UnknownObject"},
        {p + "/Events", "org.freedesktop.DBus.Error.UnknownMethod"},
    };
    // p + "/Events" is an object but has no IUnknown member, so it answers UnknownMethod instead
    // of UnknownObject.
    for (const auto &k : cases) {
        const QDBusMessage r = Raw(c, k.path, "Zvn.IUnknown", "AddRef", {});
        // An empty error string means the call must get a reply.
        if (*k.error)
            EXPECT_EQ(r.errorName().toStdString(), k.error) << k.path.toStdString();
        else
            EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << k.path.toStdString();
    }
    // Returns 1 because the single successful AddRef above took the count to 2.
    EXPECT_EQ(o.Release(), 1u);
}

TEST_F(BusTest, InvokeResultsAndNamedInterface)
{
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    // SetRange(3, 12) returns 1 and GetNextTovar then moves to the first record, so Number reads
    // "3" below.
    EXPECT_EQ(o.Call("SetRange", {3, 12}), QVariant(1));
    EXPECT_EQ(o.Call("GetNextTovar"), QVariant(1));
    // Number, DISPID 12, though the 20th member.
    EXPECT_EQ(o.Invoke(12, com::kDispatchPropertyGet), QVariant(QString("3")));
    // Price comes back as text, not as a number.
    EXPECT_EQ(o.Get("Price").userType(), QMetaType::QString);
    EXPECT_EQ(o.Get("BaseStatus"), QVariant(2));
    // Through Invoke, the void member Visible gives 0. On the named interface its reply has an
    // empty signature instead.
    EXPECT_EQ(o.Call("Visible", {1}), QVariant(0));
    // The same members early-bound.
    QDBusMessage r = Raw(c, o.Path(), "Zvn.IServer", "Name", {});
    // A named reply carries the bare string ("s"), not a variant.
    EXPECT_EQ(r.signature(), "s");
    r = Raw(c, o.Path(), "Zvn.IServer", "Visible", {1});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(r.signature(), "");
    // The VARIANT parameters are wrapped; 12.5 is sent as a double and stored with two decimals as
    // "12.50".
    r = Raw(c, o.Path(), "Zvn.IServer", "AddTovar", {V("Чай"), V(12.5), V(1), V("")});
    EXPECT_EQ(r.arguments().value(0), QVariant(1));
    EXPECT_EQ(Cell(1, 2), U("Чай"));
    EXPECT_EQ(Cell(2, 2), "12.50");
}

TEST_F(BusTest, ExceptionReachesTheClientAndKeepsTheCode)
{
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    // SetRange(0, 1) gives the AddTovar below a range to work in before its price fails to
    // convert.
    o.Call("SetRange", {0, 1});
    try {
        // The price "abc" fails conversion. The server's exception reaches the client as ComError
        // with the conversion message.
        o.Call("AddTovar", {"A", "abc", "1", ""});
        FAIL() << "no error";
    } catch (const com::ComError &e) {
        EXPECT_EQ(e.Name(), "Zvn.Error.Exception");
        EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
    }
    // The error code set by the failed call survives the exception and reads 3.
    EXPECT_EQ(o.Call("GetBaseError").toInt(), 3);
}

TEST_F(BusTest, TwoClientsShareCodeAndCursor)
{
    // Two connections with one object each. The objects have separate paths but one shared program
    // state.
    QDBusConnection c1 = NewClient(), c2 = NewClient();
    com::OleObject a = Create(c1), b = Create(c2);
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_EQ(server->ObjectCount(), 2);
    // The close-down hook is not set in this test; only the close-down tests install it.
    EXPECT_EQ(AutomationObjectCount ? 1 : 0, 0);
    // Quantity "9" makes A's call fail, and B reads the resulting code 6, so error codes are
    // shared between objects.
    a.Call("AddTovar", {"A", "1", "9", ""});
    EXPECT_EQ(b.Call("GetBaseError").toInt(), 6);
    a.Call("AddTovar", {"A", "1", "1", ""});
    a.Call("AddTovar", {"B", "1", "1", ""});
    // B moves the cursor to the top, A steps it, and B then reads the record A stepped to, which
    // is "A".
    b.Call("SetTop", {0});
    a.Call("GetNextTovar");
    EXPECT_EQ(b.Get("Name").toString(), "A");
}

// Create leaves the count at 1, so AddRef gives 2 and two Releases bring it to 0.
TEST_F(BusTest, ReferenceCountsAndLastRelease)
{
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    const QString path = o.Path();
    EXPECT_EQ(o.AddRef(), 2u);
    EXPECT_EQ(o.Release(), 1u);
    EXPECT_EQ(server->ObjectCount(), 1);
    EXPECT_EQ(o.Release(), 0u);
    // Releasing to zero empties the handle and removes the object from the server at once.
    EXPECT_TRUE(o.IsNull());
    EXPECT_EQ(server->ObjectCount(), 0);
    // The last-release notice comes later, from the event loop.
    ASSERT_TRUE(Until([&] { return lastReleases == 1; }));
    // Calls on the released object are refused; numbers are not reused.
    EXPECT_EQ(Raw(c, path, "Zvn.IDispatch", "GetIDsOfNames", {QStringList{"Name"}}).errorName(),
              "org.freedesktop.DBus.Error.UnknownObject");
    // After /Server/1 is gone, the next object is /Server/2: numbers are never handed out again.
    com::OleObject again = Create(c);
    EXPECT_EQ(again.Path(), "/Server/2");
}

TEST_F(BusTest, ObjectsOfALeavingConnectionAreReleased)
{
    // Keeps one object alive on another connection, so removing the leaving connection's objects
    // must not count as a last release.
    QDBusConnection keep = NewClient();
    com::OleObject kept = Create(keep);
    {
        // Named so the bus connection can be dropped by name below; leaving the block destroys
        // only this handle, not the connection.
        QDBusConnection gone = Bus().Connect("leaving");
        // Two raw creations through the factory give /Server/2 and /Server/3, next to /Server/1
        // held by keep.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Raw(gone, "/ClassFactory", "Zvn.ClassFactory", "CreateInstance", {}).type(),
                      QDBusMessage::ReplyMessage);
        // /Server/2 now has count 2, yet it must still go when its connection leaves.
        EXPECT_EQ(Raw(gone, "/Server/2", "Zvn.IUnknown", "AddRef", {}).arguments().value(0).toUInt(), 2u);
        EXPECT_EQ(server->ObjectCount(), 3);
    }
    // Leaves without releasing.
    QDBusConnection::disconnectFromBus("leaving");
    // Both objects of the leaving connection are removed whatever their counts, leaving only
    // kept's object.
    ASSERT_TRUE(Until([&] { return server->ObjectCount() == 1; }));
    // No last release is reported because kept's object still lives.
    EXPECT_EQ(lastReleases, 0);
    EXPECT_EQ(kept.Call("GetBaseError").toInt(), 0);
}

// A member through Invoke (named false) or the named interface (true); VARIANT
// parameters travel as variants, I4 ones as they are given.
QDBusMessage CallWay(const QDBusConnection &c, const QString &path, bool named, const char *member,
                     const QVariantList &args)
{
    // The member must be in the type library. Its entry gives the DISPID and the parameter types
    // used to wrap the arguments.
    const com::TypeMember *m = ZvnTypeLibrary().FindByName(member);
    QDBusMessage call = QDBusMessage::createMethodCall("Zvn.Server", path, named ? "Zvn.IServer" : "Zvn.IDispatch",
                                                       named ? member : "Invoke");
    QVariantList out;
    // Through Invoke every argument is a variant. On the named interface only VARIANT parameters
    // are wrapped; I4 ones go as given, so a text for an I4 goes as a string.
    for (int i = 0; i < args.size(); ++i)
        out << (!named || m->params[size_t(i)].type == com::VarType::Variant ? QVariant::fromValue(QDBusVariant(args[i]))
                                                                            : args[i]);
    // Invoke takes the DISPID, flags 1 (method call) and the wrapped arguments as one array.
    if (named)
        call.setArguments(out);
    else
        call.setArguments({m->dispid, 1u, QVariant::fromValue(out)});
    return com::CallAndWait(c, call, QDBus::BlockWithGui, 20000);
}

// The result of a reply, out of its variant when it came through Invoke.
QVariant Result(const QDBusMessage &r)
{
    // A reply without arguments gives an invalid QVariant here, whose toInt() is 0.
    QVariant v = r.arguments().value(0);
    // Invoke replies carry the result inside a variant, while named replies carry it bare; both
    // are unwrapped to the same value.
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each base value goes both through Invoke and through the named interface and must give the same
// result, error code and active slot.
TEST_F(BusTest, SelectBaseWithNumbersThatAreNoBaseNumbers)
{
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    struct Case {
        QVariant base;
        int value, code, active;
    };
    // 2.5 selects slot 2 and 1.4 slot 1. 16.6, the non-finite values, 1e300, true and "1e400" are
    // all refused with result 0 and code 12.
    const Case cases[] = {
        {kNaN, 0, 12, 0}, {kInf, 0, 12, 0}, {-kInf, 0, 12, 0}, {1e300, 0, 12, 0}, {true, 0, 12, 0},
        {QString("1e400"), 0, 12, 0}, {2.5, 1, 0, 2}, {1.4, 1, 0, 1}, {16.6, 0, 12, 0},
    }; // active 0: the slot stays as it was
    for (bool named : {false, true}) {
        for (const Case &k : cases) {
            // SetTop before each case, and the slot is read before the call, so a refused case is
            // checked against the slot as it was just before it.
            o.Call("SetTop", {0});
            const int before = ActiveSlot();
            const QDBusMessage r = CallWay(c, o.Path(), named, "SelectBase", {k.base});
            ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
            EXPECT_EQ(Result(r).toInt(), k.value) << k.base.toString().toStdString() << " named " << named;
            EXPECT_EQ(o.Call("GetBaseError").toInt(), k.code) << k.base.toString().toStdString();
            EXPECT_EQ(ActiveSlot(), k.active ? k.active : before) << k.base.toString().toStdString();
        }
    }
    // A text that is no number at all is an exception, not code 12.
    EXPECT_EQ(CallWay(c, o.Path(), true, "SelectBase", {"zwei"}).errorName(), "Zvn.Error.Exception");
}

// The slot number converts as every other argument does: 1.5 and "2" are slot 2
// (not in a table of one block), true is -1.
TEST_F(BusTest, ReadKLTakesTheSlotNumberAsOtherMembersDo)
{
    // The form is given the same number fields that UseDevice sets in the line tests, and a grid
    // of two rows.
    FSHK1->Edit1->setText("0012");
    FSHK1->Edit13->setText("00000001");
    FSHK1->StringGrid2->SetRowCount(2);
    FSHK1->StringGrid2->SetCells(3, 1, "0");
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    for (bool named : {false, true}) {
        // Each slot value here converts without error and gives result 0 and code 13 through both
        // paths.
        for (const QVariant &slot : {QVariant(1.5), QVariant(QString("2")), QVariant(true), QVariant(kNaN),
                                     QVariant(-1e300), QVariant(QString(" 2.5 "))}) {
            o.Call("SetTop", {0});
            const QDBusMessage r = CallWay(c, o.Path(), named, "ReadKL", {slot});
            ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << slot.toString().toStdString() << ": "
                                                             << r.errorMessage().toStdString();
            EXPECT_EQ(Result(r).toInt(), 0);
            EXPECT_EQ(o.Call("GetBaseError").toInt(), 13) << slot.toString().toStdString();
            EXPECT_EQ(OperationStatus, 2);
        }
        // Only a text that is not a number raises an exception, with the integer conversion
        // message.
        const QDBusMessage r = CallWay(c, o.Path(), named, "ReadKL", {"abc"});
        EXPECT_EQ(r.errorName(), "Zvn.Error.Exception");
        EXPECT_EQ(r.errorMessage(), "'abc' is not a valid integer value");
    }
}

// A connection reaches only the objects it holds references to.
TEST_F(BusTest, AnotherConnectionCannotTouchAnObjectItDoesNotHold)
{
    // Set again to the same counter as in SetUp.
    server->onLastRelease = [this] { ++lastReleases; };
    QDBusConnection a = NewClient(), b = NewClient();
    com::OleObject oa = Create(a), ob = Create(b);
    const QString p = oa.Path();
    struct Stranger {
        QString path, iface, member;
        QVariantList args;
    };
    // Every call from b on a's object is refused, including both Releases, the AddRef, an ordinary
    // member and the Unadvise on the events point.
    const Stranger calls[] = {
        {p, "Zvn.IUnknown", "Release", {}},
        {p, "Zvn.IUnknown", "AddRef", {}},
        {p, "Zvn.IUnknown", "Release", {}},
        {p, "Zvn.IServer", "SetTop", {0}},
        {p, "Zvn.IDispatch", "Invoke", {10, 1u, QVariant::fromValue(QVariantList{0})}},
        {p, "Zvn.IDispatch", "GetIDsOfNames", {QStringList{"Name"}}},
        {p, "Zvn.IConnectionPointContainer", "FindConnectionPoint", {ZvnTypeLibrary().eventsIid}},
        {p + "/Events", "Zvn.IConnectionPoint", "Unadvise", {1u}},
    };
    for (const Stranger &k : calls)
        EXPECT_EQ(Raw(b, k.path, k.iface, k.member, k.args).errorName(), "org.freedesktop.DBus.Error.AccessDenied")
            << k.member.toStdString();
    // Lets any queued work of the refused calls run before the count is checked.
    QCoreApplication::processEvents();
    // Both objects are still there, so none of b's Releases took effect.
    EXPECT_EQ(server->ObjectCount(), 2);
    // The holder's count and calls are as they were.
    EXPECT_EQ(oa.AddRef(), 2u);
    // a's count went 1, 2, 1 through its own calls, unaffected by b's attempts.
    EXPECT_EQ(oa.Release(), 1u);
    EXPECT_EQ(oa.Call("SetTop", {0}).toInt(), 1);
    // b's own object goes to zero, but a's is still alive, so no last-release notice fires yet.
    EXPECT_EQ(ob.Release(), 0u);
    EXPECT_EQ(server->ObjectCount(), 1);
    // Even with no object of its own left, b still cannot release a's.
    EXPECT_EQ(Raw(b, p, "Zvn.IUnknown", "Release", {}).errorName(), "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(oa.Release(), 0u);
    // The notice comes only when the server's final object goes; its count reaching exactly 1
    // shows the earlier release did not fire it.
    ASSERT_TRUE(Until([&] { return lastReleases == 1; }));
    EXPECT_EQ(server->ObjectCount(), 0);
}

// A price that is no finite number is the conversion error: nothing stored, the
// code left as it was. A negative one is no price.
TEST_F(BusTest, PricesThatAreNoFiniteNumbers)
{
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    for (bool named : {false, true}) {
        for (const QVariant &price : {QVariant("-1e400"), QVariant("1e400"), QVariant("inf"), QVariant("nan"),
                                      QVariant("-1E400"), QVariant(kNaN), QVariant(-kInf)}) {
            // Resets the error code to 6 before every price case, so the check below shows the
            // failed call left it unchanged.
            o.Call("AddTovar", {"A", "1", "9", ""}); // code 6
            const QDBusMessage r = CallWay(c, o.Path(), named, "AddTovar", {"Tea", price, "1", ""});
            EXPECT_EQ(r.errorName(), "Zvn.Error.Exception") << price.toString().toStdString();
            // Only text prices have their text in the message; for doubles only the error name is
            // checked.
            if (price.userType() == QMetaType::QString) {
                EXPECT_EQ(r.errorMessage(), QString("'%1' is not a valid floating point value").arg(price.toString()));
            }
            // Row 1 keeps its empty name and "0.00" price, both in the table and in the stored
            // record.
            EXPECT_EQ(Cell(1, 1), "");
            EXPECT_EQ(Cell(2, 1), "0.00");
            EXPECT_EQ(Record(1).Price(), "0.00");
            EXPECT_EQ(o.Call("GetBaseError").toInt(), 6);
        }
        // A finite negative price is not an exception: the result is 0, the code is 7 and nothing
        // is stored.
        for (const char *price : {"-5", "-1e300", "-0.01"}) {
            const QDBusMessage r = CallWay(c, o.Path(), named, "AddTovar", {"Tea", price, "1", ""});
            EXPECT_EQ(Result(r).toInt(), 0) << price;
            EXPECT_EQ(o.Call("GetBaseError").toInt(), 7) << price;
            EXPECT_EQ(Record(1).Price(), "0.00");
        }
    }
    // "-0" is accepted as a price and stored as "0.00".
    EXPECT_EQ(Result(CallWay(c, o.Path(), true, "AddTovar", {"Tea", "-0", "1", ""})).toInt(), 1);
    EXPECT_EQ(Record(1).Price(), "0.00");
}

// The table holds what the file keeps: a megabyte name is its first 34 characters.
TEST_F(BusTest, AMegabyteNameIsCutToItsField)
{
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    // Digits 0 to 9 repeated up to one MiB, so the cut point can be seen: the first 12 characters
    // are "012345678901".
    QString big;
    for (int i = 0; big.size() < (1 << 20); ++i)
        big += QString::number(i % 10);
    for (bool named : {false, true}) {
        // The Invoke pass adds row 1 and the named pass adds row 2.
        const int row = named ? 2 : 1;
        ASSERT_EQ(Result(CallWay(c, o.Path(), named, "AddTovar", {big, "1", "1", big})).toInt(), 1);
        // The name is cut to 34 characters, both in the grid and in the stored record; the fourth
        // argument is cut to 12.
        EXPECT_EQ(Cell(1, row), big.left(34));
        EXPECT_EQ(Record(row).Name(), big.left(34));
        EXPECT_EQ(Cell(4, row), big.left(12));
    }
    EXPECT_EQ(o.Call("GetBaseError").toInt(), 0);
}

// Messages of 64 and 127 MiB, as far as the bus passes them, from a holder and
// from a connection without references, to each object tree: each gets its
// answer, and every client is served after them.
const int MiB = 1 << 20;
// One huge-message case: the target, the size of the text and the error each sender must get.
struct Huge {
    const char *name;
    const char *path; // "": the holder's own object
    const char *iface, *member;
    int size;
    // true sends AddTovar's four variant arguments with a name of size bytes; false sends the one
    // text alone.
    bool product; // AddTovar's four arguments with a name of that size, else one text
    const char *holderError, *strangerError; // "": a reply
};

// Prints only the case name in gtest output instead of the struct's bytes.
void PrintTo(const Huge &k, std::ostream *os) { *os << k.name; }

// One size case a test, so that each keeps its own time limit on a slow machine.
class HugeMessageTest : public BusTest, public ::testing::WithParamInterface<Huge> {};

TEST_P(HugeMessageTest, IsAnsweredAndTheServerServesOn)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The sanitizer's realloc copies the whole buffer on every read of the
    // connection, hundreds of times over for one such message.
    GTEST_SKIP() << "too slow under AddressSanitizer; the plain build runs it";
#endif
#endif
    // The holder owns an object; the stranger holds nothing on the server.
    const Huge &k = GetParam();
    QDBusConnection holder = NewClient(), stranger = NewClient();
    com::OleObject o = Create(holder);
    // An empty path means the holder's own object, whose path is only known after Create.
    const QString path = *k.path ? QString(k.path) : o.Path();
    // A range, so that the AddTovar case has somewhere to store its record.
    o.Call("SetRange", {1, 10});
    QVariantList args;
    const QString big(k.size, 'x');
    if (k.product)
        args = {V(big), V("1"), V("1"), V("")};
    else
        args = {big};
    // The holder sends first, then the stranger, each with a 240 s timeout for the transfer.
    for (bool held : {true, false}) {
        QDBusMessage m = QDBusMessage::createMethodCall("Zvn.Server", path, k.iface, k.member);
        m.setArguments(args);
        const QDBusMessage r = com::CallAndWait(held ? holder : stranger, m, QDBus::BlockWithGui, 240000);
        const char *error = held ? k.holderError : k.strangerError;
        const char *who = held ? "holder" : "stranger";
        // An empty expected error means the call must get a reply.
        if (*error)
            EXPECT_EQ(r.errorName().toStdString(), error) << who << ": " << r.errorMessage().toStdString();
        else
            EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << who << ": " << r.errorMessage().toStdString();
        // Another client is served at once after it.
        QDBusConnection next = NewClient();
        // A new connection creates, calls and releases an object, which shows the server is not
        // stuck after the huge message.
        com::OleObject other = Create(next);
        EXPECT_EQ(other.Call("GetBaseError").toInt(), 0) << who;
        EXPECT_EQ(other.Release(), 0u) << who;
    }
    if (k.product) {
        // The 64 MiB name from the holder was stored, cut to 34 characters.
        EXPECT_EQ(Cell(1, 1), QString(34, 'x'));
    }
    // The holder's object still answers and is the only one left; the probe objects were all
    // released.
    EXPECT_EQ(o.Call("SetTop", {0}).toInt(), 1);
    EXPECT_EQ(server->ObjectCount(), 1);
}

// Test names come from Huge::name, so each must be a distinct identifier. The factory and
// missing-object cases give the same error to both senders; on an object, the stranger gets
// AccessDenied.
INSTANTIATE_TEST_SUITE_P(
    EveryTree, HugeMessageTest,
    ::testing::Values(
        Huge{"AddTovar64", "", "Zvn.IServer", "AddTovar", 64 * MiB, true, "", "org.freedesktop.DBus.Error.AccessDenied"},
        Huge{"SetTop127", "", "Zvn.IServer", "SetTop", 127 * MiB, false, "Zvn.Error.TypeMismatch",
             "org.freedesktop.DBus.Error.AccessDenied"},
        Huge{"Invoke64", "", "Zvn.IDispatch", "Invoke", 64 * MiB, false, "org.freedesktop.DBus.Error.UnknownMethod",
             "org.freedesktop.DBus.Error.AccessDenied"},
        Huge{"Factory64", "/ClassFactory", "Zvn.ClassFactory", "CreateInstance", 64 * MiB, false,
             "org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.UnknownMethod"},
        Huge{"Factory127", "/ClassFactory", "Zvn.ClassFactory", "CreateInstance", 127 * MiB, false,
             "org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.UnknownMethod"},
        Huge{"NoObject64", "/Server/777", "Zvn.IServer", "SetTop", 64 * MiB, false,
             "org.freedesktop.DBus.Error.UnknownObject", "org.freedesktop.DBus.Error.UnknownObject"},
        Huge{"NoObject127", "/Server/777", "Zvn.IServer", "SetTop", 127 * MiB, false,
             "org.freedesktop.DBus.Error.UnknownObject", "org.freedesktop.DBus.Error.UnknownObject"}),
    [](const ::testing::TestParamInfo<Huge> &i) { return std::string(i.param.name); });

// A base file that refuses the write (here one cut short) leaves the table as it was.
TEST_F(BusTest, AFailedWriteLeavesTheTableAsItWas)
{
    // Each case writes a fresh base file and switches the device type before the write is made to
    // fail.
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    struct Case {
        const char *type, *member;
        QVariantList args;
    };
    const Case cases[] = {
        {"ЗВН 3", "AddTovar", {"Tea", "12.5", "2", "123"}},
        {"ЗВН 1.5в", "SetPrVes", {1, 0}},
        {"ККМ ЭЛВ-200Ф", "SetTovGr", {1, 50}},
    };
    for (bool named : {false, true}) {
        for (const Case &k : cases) {
            // A fresh base file for each case, since the previous case left this one truncated.
            CreateBaseFile(dir.BasePath(1));
            UseType(k.type);
            o.Call("SetTop", {0});
            QStringList before;
            // Snapshot of the first eight columns of row 1 before the failing call.
            for (int col = 0; col < 8; ++col)
                before << Cell(col, 1);
            // Truncating the file to 40 bytes makes the member's write fail.
            ASSERT_TRUE(QFile::resize(dir.BasePath(1), 40));
            // Dialogs from UseType are dropped, so the check below sees only those raised by the
            // failed call.
            dialogs.Clear();
            const QDBusMessage r = CallWay(c, o.Path(), named, k.member, k.args);
            EXPECT_EQ(r.errorName(), "Zvn.Error.Exception") << k.member;
            QStringList after;
            for (int col = 0; col < 8; ++col)
                after << Cell(col, 1);
            // The failed write leaves row 1 as it was and shows no dialog; the error reaches the
            // client as an exception.
            EXPECT_EQ(after, before) << k.member;
            EXPECT_TRUE(dialogs.shown.empty());
        }
    }
}

// A python3-dbus client through the named interface, then one killed with
// SIGKILL while it holds objects.
TEST_F(BusTest, PythonClientAndAKilledOne)
{
    // The script creates an object through the factory, passes I4 arguments as Int32, and gives a
    // price with a decimal comma. It then reads Number through GetIDsOfNames and Invoke with flags
    // 2. With a second argument it creates another object and sleeps instead of releasing.
    const QString script = QString(R"(
import dbus, sys, time
bus = dbus.bus.BusConnection(sys.argv[1])
f = bus.get_object('Zvn.Server', '/ClassFactory')
path = f.CreateInstance(dbus_interface='Zvn.ClassFactory')
s = dbus.Interface(bus.get_object('Zvn.Server', path), 'Zvn.IServer')
print(int(s.SetRange(dbus.Int32(2), dbus.Int32(6))), int(s.GetNextTovar()), str(s.Number()),
      int(s.AddTovar('Молоко', '45,5', dbus.Int32(2), '4601234567890')), int(s.GetBaseError()))
d = dbus.Interface(bus.get_object('Zvn.Server', path), 'Zvn.IDispatch')
ids = d.GetIDsOfNames(['number'])
print(int(ids[0]), str(d.Invoke(ids[0], dbus.UInt32(2), dbus.Array([], signature='v'))))
sys.stdout.flush()
if len(sys.argv) > 2:
    f.CreateInstance(dbus_interface='Zvn.ClassFactory')
    print('holding'); sys.stdout.flush(); time.sleep(600)
dbus.Interface(bus.get_object('Zvn.Server', path), 'Zvn.IUnknown').Release()
)");
    QProcess py;
    DiesWithTheTest(py);
    // The script gets the bus address as its first argument.
    py.start(PYTHON3, {"-c", script, Bus().Address()});
    // The test's event loop keeps running while the script runs, so the in-process server can
    // answer it.
    ASSERT_TRUE(Until([&] { return py.state() == QProcess::NotRunning; }));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // "12 2" is Number's DISPID and its value read as a property.
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()), "1 1 2 1 0\n12 2\n");
    EXPECT_EQ(Record(3).Name(), U("Молоко"));
    // The script released its object, so none are left.
    EXPECT_EQ(server->ObjectCount(), 0);

    QProcess holder;
    DiesWithTheTest(holder);
    QByteArray out;
    holder.start(PYTHON3, {"-c", script, Bus().Address(), "hold"});
    // Output is gathered across polls, since each read drains what has arrived so far.
    ASSERT_TRUE(Until([&] { out += holder.readAllStandardOutput(); return out.contains("holding"); }));
    // Two objects: the one from the first part of the script and the extra one from the hold
    // branch.
    EXPECT_EQ(server->ObjectCount(), 2);
    ::kill(pid_t(holder.processId()), SIGKILL);
    // The killed client never releases; the server drops both objects once its connection is gone.
    ASSERT_TRUE(Until([&] { return server->ObjectCount() == 0; }));
    // The last release is told from the event loop, after the count is down.
    EXPECT_TRUE(Until([&] { return lastReleases == 2; }));
    // Reaps the killed process.
    holder.waitForFinished(5000);
}

// Introspection shows the 35 members with their argument types to stock tools.
TEST_F(BusTest, StockToolsSeeTheInterface)
{
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    QProcess gd;
    DiesWithTheTest(gd);
    // gdbus introspects the object's path on the private bus.
    gd.start("gdbus", {"introspect", "--address", Bus().Address(), "--dest", "Zvn.Server", "--object-path", o.Path()});
    ASSERT_TRUE(Until([&] { return gd.state() == QProcess::NotRunning; }));
    const QString text = QString::fromUtf8(gd.readAllStandardOutput());
    ASSERT_TRUE(text.contains("interface Zvn.IServer")) << text.toStdString();
    for (const com::TypeMember &m : ZvnTypeLibrary().members)
        EXPECT_TRUE(text.contains(QString(" %1(").arg(m.name))) << m.name;
    // AddTovar's parameters are VARIANTs, shown as "v", while I4 parameters such as Par2 show as
    // "i".
    EXPECT_TRUE(text.contains("AddTovar(in  v Name,\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("in  i Par2,\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Invoke(in  i dispid,"));
    EXPECT_TRUE(text.contains("interface Zvn.IConnectionPointContainer"));
    const QString xml = com::InterfaceXml(ZvnTypeLibrary());
    // The generated XML has one method per member, 35 in all; Name has only an out string and
    // Visible only an in int.
    EXPECT_EQ(xml.count("<method "), 35);
    EXPECT_TRUE(xml.contains("<method name=\"Name\">\n      <arg name=\"Value\" type=\"s\" direction=\"out\"/>"));
    EXPECT_TRUE(xml.contains("<method name=\"Visible\">\n      <arg name=\"Par\" type=\"i\" direction=\"in\"/>\n    </method>"));
}

// An event sink on the client's connection.
class Sink : public QDBusVirtualObject {
public:
    // A sink that handles no calls. events says whether it introspects as Zvn.IServerEvents.
    explicit Sink(bool events) : events_(events) {}
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return false; }
    QString introspect(const QString &) const override
    {
        // The only difference between the two sinks in the test is this text, and Advise refuses
        // the one without the interface.
        return events_ ? "  <interface name=\"Zvn.IServerEvents\">\n  </interface>\n" : QString();
    }

private:
    bool events_;
};

TEST_F(BusTest, OneEventSink)
{
    // Both sinks live on the client's own connection. SingleNode registers only the exact path.
    QDBusConnection c = NewClient();
    Sink good(true), bad(false);
    ASSERT_TRUE(c.registerVirtualObject("/Sink", &good, QDBusConnection::SingleNode));
    ASSERT_TRUE(c.registerVirtualObject("/NotASink", &bad, QDBusConnection::SingleNode));
    com::OleObject o = Create(c);
    QDBusMessage r = Raw(c, o.Path(), "Zvn.IConnectionPointContainer", "FindConnectionPoint",
                         {ZvnTypeLibrary().eventsIid.toLower()});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    const QString point = qvariant_cast<QDBusObjectPath>(r.arguments()[0]).path();
    // Advise takes the sink's connection name and object path and gives back a cookie.
    auto advise = [&](const char *sink) {
        return Raw(c, point, "Zvn.IConnectionPoint", "Advise",
                   {c.baseService(), QVariant::fromValue(QDBusObjectPath(sink))});
    };
    EXPECT_EQ(advise("/NotASink").errorName(), "Zvn.Error.NoInterface");
    r = advise("/Sink");
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    const uint cookie = r.arguments()[0].toUInt();
    // One sink per point: a second Advise is refused until the first is undone.
    EXPECT_EQ(advise("/Sink").errorName(), "Zvn.Error.AdviseLimit");
    EXPECT_EQ(Raw(c, point, "Zvn.IConnectionPoint", "Unadvise", {cookie}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(advise("/Sink").type(), QDBusMessage::ReplyMessage);
    // The sinks are locals of this test, so their registrations are removed before they are
    // destroyed.
    c.unregisterObject("/Sink");
    c.unregisterObject("/NotASink");
}

// The close-down asks while objects are alive: No keeps everything, Yes ends.
TEST_F(BusTest, CloseDownAsksWhileObjectsLive)
{
    // The close-down check sees the server's live object count, here 1.
    AutomationObjectCount = [this] { return server->ObjectCount(); };
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    // With the ini file removed, IniExists shows whether the close went on to save.
    QFile::remove(dir.Path() + "ELVBase.ini");
    // The queued answer No keeps everything: nothing ends, no stop is requested, nothing is saved
    // and the object still answers.
    dialogs.Push(mrNo);
    FSHK1->FormClose();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, "COM Server Warning");
    EXPECT_EQ(dialogs.shown[0].text,
              "There are still active COM objects in this application.  One or more clients may have references "
              "to these objects, so manually closing this application may cause those client application(s) to "
              "fail.\n\nAre you sure you want to close this application?");
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(StopRequested, 0);
    EXPECT_FALSE(IniExists());
    EXPECT_EQ(o.Call("GetBaseError").toInt(), 0);
    // Yes ends the program once and writes the ini file.
    dialogs.Push(mrYes);
    FSHK1->FormClose();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(IniExists());
    // Releasing the object brings the count to 0, so the next close asks nothing and ends again.
    o = com::OleObject();
    dialogs.Clear();
    FSHK1->FormClose();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(ended, 2);
}

// Once as Qt's real box: warning icon, Yes and No, No the default.
TEST_F(BusTest, RealWarningBox)
{
    AutomationObjectCount = [this] { return server->ObjectCount(); };
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    // nullptr makes FormClose show a real QMessageBox.
    SetDialogs(nullptr);
    QString seen;
    QTimer poll;
    // FormClose blocks in the box's own loop, so a timer polling every 10 ms finds the box and
    // answers it.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        // Icon 2 is QMessageBox::Warning; the default button's text and the number of buttons are
        // recorded too.
        seen = box->windowTitle() + "|" + QString::number(box->icon()) + "|" +
               box->defaultButton()->text() + "|" + QString::number(box->buttons().size());
        for (QAbstractButton *b : box->buttons())
            if (b->text() == U("&Нет"))
                b->click();
    });
    poll.start();
    FSHK1->FormClose();
    // The recording dialogs are put back before the checks, so a failing check does not leave real
    // boxes for later tests.
    SetDialogs(&dialogs);
    EXPECT_EQ(seen, U("COM Server Warning|2|&Нет|2"));
    EXPECT_EQ(ended, 0);
}

// A job member whose number check fails, as Qt's real box shows it: the reply
// reaches the client while the message is still open, and the client's second
// call adds no second box.
TEST_F(BusTest, TheReplyComesWhileTheNumberMessageIsOpen)
{
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    // Real message boxes, so the test can see what actually stays open.
    SetDialogs(nullptr);
    // A modal box would hold the reply: it is closed, and the test fails.
    ModalGuard guard;
    const QString text = U("Неверный номер ЗВН !!!");
    auto open = [&] { return VisibleMessageBoxes(text); };
    for (const char *member : {"ReadBase", "ReadBlockKL"}) {
        // "12a" is not a number, so each member fails its number check.
        FSHK1->Edit1->setText("12a");
        EXPECT_EQ(o.Call(member).toInt(), 0) << member;
        // The member returned while its box stays open; after the second member there is still
        // only one box.
        EXPECT_EQ(open().size(), 1) << member;
        EXPECT_EQ(o.Call("GetBaseError").toInt(), 5);
    }
    // Closes the boxes and runs any pending deferred deletions before the recording dialogs come
    // back.
    for (QMessageBox *b : open())
        b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetDialogs(&dialogs);
    EXPECT_FALSE(guard.Seen());
}

TEST(StartSwitches, FirstMatchInTheirOrder)
{
    // Switches start with '-' or '/' and ignore case. A bare word, "--" or extra characters give
    // Normal. Where several switches are given, Automation wins over Register and Register over
    // Unregister, whatever their order.
    const std::pair<QStringList, StartMode> cases[] = {
        {{}, StartMode::Normal},
        {{"-regserver"}, StartMode::Register},
        {{"/RegServer"}, StartMode::Register},
        {{"-UNREGSERVER"}, StartMode::Unregister},
        {{"/unRegServer"}, StartMode::Unregister},
        {{"-Embedding"}, StartMode::Automation},
        {{"/automation"}, StartMode::Automation},
        {{"-regserver", "-embedding"}, StartMode::Automation},
        {{"-unregserver", "/regserver"}, StartMode::Register},
        {{"regserver"}, StartMode::Normal},
        {{"--regserver"}, StartMode::Normal},
        {{"-regserverx"}, StartMode::Normal},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindStartMode(c.first), c.second) << c.first.join(' ').toStdString();
}

TEST(ClientLibrary, UnknownProgIdIsAnInvalidClassString)
{
    // Sets up the bus and its registry first; even so, "Zvn.Nothing" has no key there.
    Bus();
    QDBusConnection c = Bus().Connect("no-class");
    try {
        com::OleObject::Create("Zvn.Nothing", c);
        FAIL();
    } catch (const com::ComError &e) {
        EXPECT_EQ(e.Message(), "Invalid class string");
    }
}

} // namespace

namespace {

// A job on the simulated line while clients on the bus call members in a loop.
class BusJobTest : public BusTest {
protected:
    // The port is reset while the bench's line still exists, before the base teardown.
    void TearDown() override
    {
        // The port is on the bench's line: closed before the bench goes.
        Init_Comm->ResetPort();
        BusTest::TearDown();
    }
    // Records 1 to n named A, B, ... on a ЗВН 3 on the line, slot 1's base of it.
    void UseDevice(sim::Zvn3Model &dev, int n = 4)
    {
        // Record i gets the letter 'A' + i % 26 at byte 19, so with 400 records record 26 is 'A'
        // again.
        for (int i = 0; i < n; ++i)
            dev.records.At(i)[19] = uint8_t('A' + i % 26);
        bench.line.Attach(dev);
        // Slot 1's base holds n records of this device type.
        UseType("ЗВН 3", 1, n);
        FSHK1->Edit1->setText("0012");
        FSHK1->Edit13->setText("00000001");
        Init_Comm->ComboBox1->setEditText("9600");
        ApplyLineSettings(U("ЗВН 3"), false);
        // Clears what the setup sent on the line, so only traffic from the test is counted.
        bench.line.sent.clear();
        dialogs.Clear();
    }

    // Declared here so it is built before the base fixture's setup runs.
    sim::SimBench bench; // before the windows start, so that their port is on the line
};

TEST_F(BusJobTest, ClientsCallingMembersDuringAJobNeitherHangNorBreakIt)
{
    // Long enough that a machine under load cannot run it all within the
    // first calls' round trips.
    constexpr int kRecords = 400;
    // 400 records keep the job running across many round trips of client calls.
    sim::Zvn3Model dev("0012");
    UseDevice(dev, kRecords);
    QDBusConnection a = NewClient(), b = NewClient();
    com::OleObject oa = Create(a), ob = Create(b);
    // ReadBase starts the job and returns 1 at once; the job runs on while the loop below polls.
    ASSERT_EQ(oa.Call("ReadBase").toInt(), 1);
    int polls = 0, refusedWhileBusy = 0;
    // BaseStatus 1 means the job is still running. The loop is capped at 100000 polls so a stuck
    // job cannot hang the test.
    while (ob.Get("BaseStatus").toInt() == 1 && polls < 100000) {
        ++polls;
        // Guarded and unguarded members from both clients, in any order.
        const int top = oa.Call("SetTop", {1}).toInt();
        const int busy = ob.Get("BaseStatus").toInt();
        // Counts SetTop calls refused with 0 while the status still read busy; at least one such
        // refusal is required.
        refusedWhileBusy += top == 0 && busy == 1;
        ob.Call("GetBaseError");
        oa.Get("Name");
    }
    EXPECT_EQ(ob.Get("BaseStatus").toInt(), 2);
    EXPECT_GT(polls, 0);
    EXPECT_GT(refusedWhileBusy, 0);
    // The last step sets the idle state; its thread ends just after it.
    EXPECT_TRUE(Until([] { return !JobThreadRunning(); }, 5000));
    // Every row carries its record's letter, so row 27 shows 'A' again.
    for (int r = 1; r <= kRecords; ++r)
        EXPECT_EQ(Cell(1, r).left(1), QString(QChar('A' + (r - 1) % 26))) << r;
    // The server serves on.
    EXPECT_EQ(oa.Call("SetTop", {1}).toInt(), 1);
    EXPECT_EQ(ob.Call("GetBaseError").toInt(), 0);
}

// The window's question and its command are one unit: a client can neither
// switch the base, change the range nor start a job while the question is open,
// and the command then runs on what the operator confirmed.
TEST_F(BusJobTest, AClientCallingWhileAWindowQuestionIsOpenChangesNothingUnderIt)
{
    // Four records on the line and one client object.
    sim::Zvn3Model dev("0012");
    UseDevice(dev);
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    struct Seen {
        // Start values that no call returns, so the checks below fail if the callback never ran.
        int selectBase = -1, code = -1, readBase = -1, setRange = -1, status = -1;
        size_t sent = 99;
    } seen;
    // The callback runs while the window's question is open; then the answer mrNo is given.
    dialogs.PushDuring(mrNo, [&] {
        seen.selectBase = o.Call("SelectBase", {2}).toInt();
        seen.code = o.Call("GetBaseError").toInt();
        seen.readBase = o.Call("ReadBase").toInt();
        seen.setRange = o.Call("SetRange", {1, 2}).toInt();
        seen.status = o.Get("BaseStatus").toInt();
        seen.sent = bench.line.sent.size();
    });
    // Opens the question whose command reads the base.
    FSHK1->SpeedButton1Click();
    // While the question is open, every client call is refused and nothing goes to the line.
    EXPECT_EQ(seen.selectBase, 0);
    EXPECT_EQ(seen.code, 1);
    EXPECT_EQ(seen.readBase, 0);
    EXPECT_EQ(seen.setRange, 0);
    EXPECT_EQ(seen.status, 1);
    EXPECT_EQ(seen.sent, 0u);
    // The read ran on slot 1's base and range, and saved there.
    EXPECT_EQ(BaseFileName, "Base1.bsd");
    EXPECT_EQ(FSHK1->DeviceType(), U("ЗВН 3"));
    EXPECT_EQ(FSHK1->Edit12->text(), "4");
    for (int r = 1; r <= 4; ++r) {
        // The four records arrived in order as A to D, both in the grid and in the stored records.
        EXPECT_EQ(Cell(1, r).left(1), QString(QChar('A' + r - 1))) << r;
        EXPECT_EQ(Record(r).Name().left(1), QString(QChar('A' + r - 1))) << r;
    }
    EXPECT_EQ(o.Get("BaseStatus").toInt(), 2);
    // Once the command is over, the same SelectBase(2) succeeds.
    EXPECT_EQ(o.Call("SelectBase", {2}).toInt(), 1); // served again once it is over
}

// The last release of an automation start while a question is open ends the
// program: the question is No, and nothing goes to the device.
TEST_F(BusJobTest, TheLastReleaseDuringAQuestionSendsNothing)
{
    sim::Zvn3Model dev("0012");
    UseDevice(dev);
    // What the automation start does at its last release, short of leaving the
    // message loops of this test program.
    server->onLastRelease = [this] {
        // Starts the program end as the automation start does, then counts the release.
        BeginProgramEnd();
        ++lastReleases;
    };
    QDBusConnection c = NewClient();
    com::OleObject o = Create(c);
    // The base file's bytes before the question, to show the command wrote nothing.
    const QByteArray file = dir.Read("Base/Base1.bsd");
    dialogs.PushDuring(mrYes, [&] {
        // Dropping the only object during the question is the last release. The wait lets its
        // notice run before the question is answered.
        o = com::OleObject();
        Until([&] { return lastReleases == 1; }, 5000);
    });
    // Opens the question of the second command.
    FSHK1->SpeedButton2Click();
    EXPECT_EQ(lastReleases, 1);
    // Nothing was sent, the device's first record still holds 'A', and the base file is byte for
    // byte as before.
    EXPECT_TRUE(bench.line.sent.empty());
    EXPECT_EQ(dev.records.At(0)[19], uint8_t('A'));
    EXPECT_EQ(dir.Read("Base/Base1.bsd"), file);
    EXPECT_EQ(OperationStatus, 2);
}

} // namespace

