// A second yardstick of the automation benchmark: a bare Qt program with a main
// window that owns a bus name and answers every call on its objects from the main
// thread, through QtDBus, with the variant int32 0 that Invoke gives for a member
// without a result. Its round trip is a bus call's floor for a server whose
// members run on the main thread.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMainWindow>

#include <cstdio>

namespace {

class Node : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override
    {
        QDBusConnection(bus).send(m.createReply(QVariant::fromValue(QDBusVariant(0))));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_bus_server <bus name>\n");
        return 2;
    }
    QMainWindow w;
    w.setWindowTitle("bare");
    w.show();
    Node node;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject("/Bare", &node, QDBusConnection::SubPath) || !bus.registerService(argv[1]))
        return 1;
    return app.exec();
}
