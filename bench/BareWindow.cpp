// The yardstick of the whole-process benchmark: a bare Qt program with a main
// window that ends once the window has been activated.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

namespace {

class Window : public QMainWindow {
protected:
    void changeEvent(QEvent *e) override
    {
        QMainWindow::changeEvent(e);
        if (e->type() == QEvent::ActivationChange && isActiveWindow() && !done_) {
            done_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

private:
    bool done_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Window w;
    w.setWindowTitle("bare");
    w.show();
    w.activateWindow();
    return app.exec();
}
