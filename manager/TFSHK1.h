#pragma once
// The main window: tool bar, range bar, server banner, the three pages with the
// product table, the active base, and the status bar. Its handlers live in one
// source file per concern (TFSHK1_*.cpp).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <functional>
#include <vector>

#include "ImportExport.h"
#include "StringGrid.h"

namespace elv {

struct DeviceTypeInfo;
enum class DeviceJob;

class TFSHK1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TFSHK1(QWidget *parent = nullptr);
    ~TFSHK1() override;

    // Tool bar and its buttons, left to right.
    QToolBar *ToolBar1 = nullptr;
    QAction *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr,
            *SpeedButton4 = nullptr, *SpeedButton5 = nullptr, *SpeedButton6 = nullptr,
            *SpeedButton7 = nullptr, *SpeedButton9 = nullptr, *SpeedButton10 = nullptr,
            *SpeedButton8 = nullptr, *SpeedButton11 = nullptr;

    // Menus.
    QMenu *FileMM = nullptr, *ActionsMM = nullptr, *Actions3MM = nullptr, *HelpMM = nullptr;
    QAction *ImportMM = nullptr, *ExportMM = nullptr, *SaveBlockKLMM = nullptr,
            *SaveKLMM = nullptr, *QuitMM = nullptr;
    QAction *ComMM = nullptr, *ReadBaseMM = nullptr, *WriteBaseMM = nullptr,
            *ReadUchetMM = nullptr, *ClearUchetMM = nullptr, *ReadShkMM = nullptr,
            *ClearTableMM = nullptr;
    QAction *ReadKLInfoMM = nullptr, *ReadKlMM = nullptr, *WarningMM = nullptr,
            *ClearKLMM = nullptr;
    QAction *Contents = nullptr, *N2 = nullptr;

    // Range bar.
    QFrame *Panel6 = nullptr;
    QLabel *Label4 = nullptr, *Label5 = nullptr;
    QLineEdit *Edit11 = nullptr, *Edit12 = nullptr;
    QPushButton *Button3 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

    // Server banner.
    QFrame *Panel1 = nullptr;
    QLabel *Label3 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

    // Pages.
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    TStringGrid *StringGrid1 = nullptr, *StringGrid2 = nullptr, *StringGrid3 = nullptr;
    // Pages 2 and 3 are shown or hidden by the device type.
    void SetTabVisible(QWidget *sheet, bool visible);
    bool TabVisible(QWidget *sheet) const;

    // Active base.
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit13 = nullptr;
    QPushButton *Button1 = nullptr;

    // Status bar.
    QFrame *Panel7 = nullptr;
    QLabel *Label2 = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QPushButton *Button2 = nullptr;

    // File dialogs of export and import; each keeps the last name between uses.
    FileDialogRequest SaveDialog2 = ExportDialogRequest();
    FileDialogRequest OpenDialog2 = ImportDialogRequest();
    // Save dialogs of the block list and of one tape.
    FileDialogRequest BlockKLSaveDialog, KLSaveDialog;

    // The device type now in ComboBox1.
    QString DeviceType() const;

    // Creation and first activation; the program's close-down.
    void FormCreate();
    void FormActivate();
    void FormClose();

    // Base file (TFSHK1_Base.cpp).
    void ReadBase();
    void WriteBase();
    // Saves the loaded rows of records first..last, each to its own record.
    void WriteRecords(int first, int last);
    void WriteTovar();
    // Saves the rows as WriteTovar would one after another, a run of rows whose
    // records follow one another with one write. When it raises, done is the
    // number of rows before the one that failed.
    void WriteTovarRows(const std::vector<int> &rows, size_t &done);
    void ClearBase();
    void SpeedButton10Click();
    // Where the table's rows came from: rows 1..LoadedRows() hold records
    // LoadedFirst().. of LoadedFile(). A load that failed (a base file shorter
    // than the range) leaves the rows after them standing for their records
    // too, without their contents: saving one meets the file's error.
    QString LoadedFile() const { return loadedFile_; }
    int LoadedFirst() const { return loadedFirst_; }
    int LoadedRows() const { return loadedRows_; }

    // Range and cell editor (TFSHK1_Table.cpp).
    bool CheckBaseRange();
    // The range check, and the checked range loaded unless the table shows it
    // already: a command on the range works on the rows of the range the fields
    // name. False, after the check's message, when the range is wrong.
    bool ApplyRange();
    void LoadCheckedRange();
    void Edit11Change();
    void Edit12Change();
    void Button3Click();
    void Edit11KeyPress(QChar key);
    void Edit12KeyPress(QChar key);
    void StringGrid1SelectCell(int col, int row);
    void StringGrid1KeyDown(int key, Qt::KeyboardModifiers shift);
    void StringGrid1KeyUp(int key, Qt::KeyboardModifiers shift);
    void StringGrid1Exit();
    // The Enter rule for cell (EditCol, EditRow).
    void ApplyCellRule();
    // Enables the controls that editing the range disabled.
    void ReleaseRangeEditing();
    // Columns shown and headers 6 and 7 of a device type.
    void ApplyTypeColumns(const DeviceTypeInfo &type);

    // Commands of later steps; each source file that builds one defines it.
    bool ReadBaseSlot(int Index, QString &Sh_Code, QString &Price, QString &Name, QString &Section);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    // A device command given while the bar-code poll talks to the device is put
    // aside (true) and runs once the poll is over; one at a time, a later one is
    // ignored as during a job (TFSHK1_Shk.cpp).
    bool DeferredWhilePolling(std::function<void()> command);
    bool CommandAfterPoll() const { return bool(afterPoll_); }
    // The poll is over: the command put aside runs from the message loop.
    void RunCommandAfterPoll();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton11Click();
    void N2Click();
    void Button1Click();
    void Button2Click();
    // Busy state of a device job (OperationStatus 1, gauge, caption and "Стоп"
    // shown, the device commands disabled) and its release (TFSHK1_Jobs.cpp).
    void SetBusyState(const QString &caption);
    void SetEnabledAll();
    void SetDeviceCommandsEnabled(bool on);
    // The step loops of the four device jobs; each returns when its job has ended
    // (TFSHK1_JobSteps.cpp).
    void ReadBaseProc();
    void WriteBaseProc();
    void ReadUchetProc();
    void ResetUchetProc();
    // Busy-waits more than Ms + 1 milliseconds, without serving messages.
    void wdelay_ulmet(int Ms);
    void SaveBlockKLMMClick();
    void SaveKLMMClick();
    void ReadKLInfoMMClick();
    void ReadKlMMClick();
    void WarningMMClick();
    void ClearKLMMClick();
    // Control tapes (TFSHK1_KL.cpp): the choice of a block, and the device's
    // whole base read into the table before a tape.
    void StringGrid2SelectCell(int col, int row);
    // Sale `sale` of block `block` from the device into row `sale` of the sale
    // table, name and price from the product table; false when the device failed.
    bool ReadKLSale(int sale, int block);
    // Block k from the device into the next row of the block table; false when
    // the device failed, else last tells that the list has ended with it.
    bool ReadKLBlock(int k, bool &last);
    // Row 0 fixed and the choice mark on row 1, when the table holds a block.
    void MarkFirstKLBlock();
    bool ReadBase3();
    bool ReadBaseSlot200(int Index, QString &Sh_Code, QString &Price, QString &Name, QString &Section, QString &TovGr);

    // Active base (TFSHK1_Active.cpp).
    bool Set_Zvn();
    void SelectZvn();
    // Range end above limit: the range becomes 1..limit and is checked again.
    void CapRange(int limit);
    // The control-tape pages and the six control-tape menu items.
    void SetControlTapeCommands(bool on);

    // Settings (TFSHK1_Settings.cpp): the reads of the first activation, the
    // writers.
    void ReadPortSettings();
    void ReadWindowSettings();
    void SavePos();
    void WriteActiveBaseSettings();

protected:
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // Device jobs: the set-up of a job command up to its step loop (false when the
    // command ends before the job), the loop, the lock of the cash register, and
    // the failure message of the last failed step.
    enum class JobEnd { Normal, Stop, Failure };
    bool StartJob(DeviceJob job, bool chained);
    // A job command: its set-up, then its step loop and end.
    void RunJob(DeviceJob job);
    JobEnd RunSteps(DeviceJob job);
    // The normal, stop and failure ends of a job, each in its order.
    void EndJob(DeviceJob job, JobEnd end);
    void SendLock(bool lock);
    void ShowFullGauge();
    void ShowJobFailure();
    QString jobFailure_;
    bool jobFailureBox_ = false;
    std::function<void()> afterPoll_; // shown in a message box of its own (ЗВН 2.0 base read)

    void BuildWindow();
    void BuildMenus();
    QAction *AddTool(const char *hint, void (TFSHK1::*handler)());
    QAction *AddMenuItem(QMenu *menu, const char *name, const char *caption,
                         void (TFSHK1::*handler)());
    void WireTable();
    void WireControlTapes();
    void FitTableFont(); // after the headers are set
    void FitTapeTables(); // likewise, for the block and sale tables
    int TabIndexOf(QWidget *sheet) const;
    // Whether the row stands for record LoadedFirst() + row - 1 of LoadedFile().
    bool RowOfRange(int row) const { return row >= 1 && row <= rangeRows_; }
    // The file a row is saved to.
    QString RowsFile() const;

    QString loadedFile_;
    int loadedFirst_ = 1;
    int loadedRows_ = 0;
    int rangeRows_ = 0; // rows of the range the last load asked for
};

// The gauge of a range of maximum + 1 records at its start. A range of one record
// shows an empty gauge: a maximum of 0 would make Qt's bar a moving busy bar.
void SetGaugeMaximum(QProgressBar *gauge, int maximum);

// The one main window, once created.
extern TFSHK1 *FSHK1;

} // namespace elv
