// The record recovery's open panels under Qt: a file dialog of its own (not
// attached to the window) that chooses one file or one folder, answered once
// on the main thread when it ends. Main thread only.
#pragma once

#include "store/recovery/CatalogRecoveryStoreServices.h"

class QFileDialog;

namespace selvarin::app {

// Shows `panel` and returns at once; `done` gets the chosen item, or none when
// the panel is cancelled or closed. The dialog is returned for tests; it
// deletes itself when it closes.
QFileDialog* showOpenPanel(const RecoveryOpenPanel& panel, RecoveryOpenPanelDone done);

}  // namespace selvarin::app
