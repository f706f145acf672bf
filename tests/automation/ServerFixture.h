#pragma once
// The real windows in a program folder of their own, started with three slots
// (1 active ЗВН 1.5, 2 enabled ЗВН 3, 3 disabled), and the members of TServer
// called as the bus calls them: by DISPID, with the arguments converted.
#include "ProgramFixture.h"

#include "BaseFile.h"
#include "ComServer.h"
#include "Server.h"
#include "TypeLibrary.h"

namespace elv::test {

class ServerFixture : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ResetServerState();
        WriteIni("[ЗВН 1 конт]\r\nSet=0\r\nSelect=1\r\nВерс=ЗВН 1.5\r\n"
                 "[ЗВН 2 конт]\r\nSet=0\r\nSelect=0\r\nВерс=ЗВН 3\r\n"
                 "[ЗВН 3 конт]\r\nSet=1\r\nSelect=0\r\n"
                 "[Диапазон базы]\r\nbegin=1\r\nend=10\r\n");
        Start();
        dialogs.Clear();
    }
    void TearDown() override
    {
        // No member may have waited on a dialog: its client had no reply meanwhile.
        EXPECT_EQ(dialogs.waitsInCalls, 0);
        ResetServerState();
        ProgramFixture::TearDown();
    }

    // Slot 1 becomes a base of this type, loaded with the range.
    void UseType(const char *type, int start = 1, int end = 10)
    {
        Zvn_select->ComboBox[0]->setEditText(U(type));
        FSHK1->SelectZvn();
        FSHK1->Edit11->setText(QString::number(start));
        FSHK1->Edit12->setText(QString::number(end));
        FSHK1->Button3Click();
    }
    QVariant Call(int id, const QVariantList &args = {})
    {
        const com::TypeMember *m = ZvnTypeLibrary().FindByDispId(id);
        QVariantList converted;
        for (int i = 0; i < args.size(); ++i)
            converted << com::ComServer::ConvertArgument(args[i], m->params[i].type);
        return server.Invoke(*m, converted);
    }
    QString Cell(int col, int row) const { return FSHK1->StringGrid1->Cells(col, row); }
    TTovarRecord Record(int n, int slot = 1) const
    {
        const QByteArray all = dir.Read(QString("Base/Base%1.bsd").arg(slot));
        return DecodeTovar(all.constData() + (n - 1) * kTovarRecordSize);
    }
    void SetCell(int col, int row, const char *text) { FSHK1->StringGrid1->SetCells(col, row, U(text)); }

    TServer server;
};

} // namespace elv::test
