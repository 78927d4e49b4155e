#pragma once
// The read-all progress dialog `TSetProgressFrm`: a strip without a caption
// bar holding a progress bar, Cancel and OK. Its 100 ms timer `tmr1` drives
// the read-all loop: it asks for the next record only once the reply to the
// previous one has been decoded, so exactly one request is outstanding. Its
// section in the language file is its objectName, "SetProgressFrm".

#include <QDialog>
#include <QTimer>
#include <cstdint>

class QProgressBar;
class QPushButton;

namespace ohmwise::control::ui {

// What the loop needs of the main window.
class ReadAllLoop {
public:
    virtual ~ReadAllLoop() = default;
    // `ReadAllState`: the reply to the last request has been decoded.
    virtual bool ReadAllState() const = 0;
    virtual void SetReadAllState(bool state) = 0;
    virtual void DoReadIndex(int32_t aValue) = 0;
    // The third status panel shows "Read Index:" and the record asked for.
    virtual void ShowReadIndex(int32_t index) = 0;
    // Whether a cable is open; once it is gone the loop stops for good.
    virtual bool LinkOpen() const = 0;
};

class TSetProgressFrm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 100;

    explicit TSetProgressFrm(ReadAllLoop& loop, QWidget* parent = nullptr);

    // One step of the loop, run by `tmr1`.
    void tmr1Timer();

    QProgressBar* cxProgressBar1;
    QPushButton* btn1;  // Cancel
    QPushButton* btn2;  // OK
    QTimer tmr1;

private:
    ReadAllLoop& loop_;
};

}  // namespace ohmwise::control::ui
