#pragma once
// Qt's own file dialog, driven as an operator drives it: the kind picked in the
// type list with the keyboard, the name typed, the dialog accepted or closed.
// Every other dialog stays scripted.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

#include "Dialogs.h"

namespace elv::test {

class QtFileDialogs : public ScriptedDialogs {
public:
    // The next file dialog: kind (1-based, 0 leaves it), the name typed, and
    // whether it is accepted (else closed with Esc). What the dialog showed is
    // kept for the test.
    void Next(int kind, const QString &typed, bool accept = true)
    {
        next_ = [=](QFileDialog *d) {
            // The operator works in the dialog: typing there drops the file
            // selected in its list, as it does only while the name has the focus.
            d->activateWindow();
            QApplication::processEvents();
            if (!d->isActiveWindow())
                QApplication::setActiveWindow(d);
            seenTypes.clear();
            auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; types && i < types->count(); ++i)
                seenTypes << types->itemText(i);
            if (kind > 0 && types) {
                QTest::keyClick(types, Qt::Key_Home);
                for (int i = 1; i < kind; ++i)
                    QTest::keyClick(types, Qt::Key_Down);
            }
            auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (name) {
                name->setFocus();
                name->selectAll();
                QTest::keyClicks(name, typed);
            }
            auto *box = d->findChild<QDialogButtonBox *>();
            QPushButton *ok = box ? box->button(d->acceptMode() == QFileDialog::AcceptSave
                                                    ? QDialogButtonBox::Save
                                                    : QDialogButtonBox::Open)
                                  : nullptr;
            seenAcceptText = ok ? ok->text() : QString();
            if (!accept)
                QTest::keyClick(name ? static_cast<QWidget *>(name) : d, Qt::Key_Escape);
            else if (ok)
                ok->click(); // the button itself: a completion list may hold the Enter key
            else
                QMetaObject::invokeMethod(d, "accept");
            if (accept)
                QTimer::singleShot(0, d, [d] { RefusedName(d); });
        };
    }

    bool OpenFile(FileDialogRequest &r) override { return Run(r, &QtDialogs::OpenFile); }
    bool SaveFile(FileDialogRequest &r) override { return Run(r, &QtDialogs::SaveFile); }

    QStringList seenTypes;
    QString seenAcceptText;

private:
    // A dialog still open after the name was accepted refused it (with a box of
    // its own on top): the test fails instead of waiting for good.
    static void RefusedName(QFileDialog *d)
    {
        if (!d->isVisible())
            return;
        ADD_FAILURE() << "the file dialog refused the typed name";
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != d && w->isModal() && w->isVisible())
                w->close();
        d->reject();
    }

    bool Run(FileDialogRequest &r, bool (QtDialogs::*show)(FileDialogRequest &))
    {
        lastFileRequest = r;
        auto act = std::move(next_);
        next_ = nullptr;
        std::function<void()> poll;
        poll = [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) {
                QTimer::singleShot(0, poll);
                return;
            }
            if (act)
                act(d);
            else
                d->reject();
        };
        QTimer::singleShot(0, poll);
        QtDialogs qt;
        return (qt.*show)(r);
    }
    std::function<void(QFileDialog *)> next_;
};

} // namespace elv::test
