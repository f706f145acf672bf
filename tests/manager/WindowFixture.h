#pragma once
// The main window in a program folder of its own, with the scripted dialogs.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>

#include "BaseFile.h"
#include "DeviceTypes.h"
#include "Errors.h"
#include "Dialogs.h"
#include "State.h"
#include "TFSHK1.h"
#include "TTovarNumberForm.h"
#include "TestSupport.h"

#include <memory>

namespace elv::test {

// Whether column c's header label shows its text whole, as the header paints it.
inline bool HeaderWhole(TStringGrid *g, int c)
{
    QHeaderView *header = g->horizontalHeader();
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.rect = QRect(0, 0, g->columnWidth(c), header->height());
    opt.text = g->Cells(c, 0);
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
    return QFontMetrics(header->font()).elidedText(opt.text, Qt::ElideRight, label.width()) == opt.text;
}

// Whether a cell of column c shows value whole inside its margins.
inline bool CellWhole(TStringGrid *g, int c, const QString &value)
{
    const int margin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
    return QFontMetrics(g->font()).elidedText(value, Qt::ElideRight, g->columnWidth(c) - 2 * margin) == value;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetManagerState();
        window = std::make_unique<TFSHK1>();
        numberForm = std::make_unique<TTovarNumberForm>();
        ExeDir = BaseDir = dir.Path();
        BaseFileName = "Base1.bsd";
        // These tests drive the table alone; the first activation is not theirs.
        FirstActivationDone = 1;
    }
    void TearDown() override
    {
        numberForm.reset();
        window.reset();
        ResetManagerState();
    }

    // A base file of new records, the type, and the range loaded into the table.
    void Load(const char *type, const QString &start, const QString &end, bool createFile = true)
    {
        if (createFile)
            CreateBaseFile(dir.BasePath(1));
        window->ComboBox1->setCurrentText(U(type));
        window->Edit11->setText(start);
        window->Edit12->setText(end);
        window->Button3Click();
    }

    QByteArray Record(int k) const
    {
        return dir.Read("Base/Base1.bsd").mid((k - 1) * kTovarRecordSize, kTovarRecordSize);
    }
    TTovarRecord Decoded(int k) const
    {
        const QByteArray r = Record(k);
        return r.size() == kTovarRecordSize ? DecodeTovar(r.constData()) : TTovarRecord{};
    }

    ProgramDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFSHK1> window;
    std::unique_ptr<TTovarNumberForm> numberForm;
};

} // namespace elv::test
