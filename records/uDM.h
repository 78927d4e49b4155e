#pragma once
// The data module `TDMFrm`: owner of the record table `cdsRecords`. The
// dialogs, images and styles it also held belong to the widget layer.

#include <QLocale>

#include "records/RecordTable.h"

namespace ohmwise::records {

class TDMFrm {
public:
    explicit TDMFrm(const QLocale& locale = QLocale::system()) : cdsRecords(locale) {
        DataModuleCreate();
    }

    // Runs once when the data module is created: the record table empty and
    // open, with its nine fields.
    void DataModuleCreate() { cdsRecords.Clear(); }

    RecordTable cdsRecords;
};

}  // namespace ohmwise::records
