// The diagnostics export's folder panel under Qt: the project's open panel
// choosing one folder (new folders may be made), titled with the panel's
// title, its confirming button named, and the panel's message shown under the
// file list as plain text. It does not block the window and answers once on
// the main thread when it ends. Main thread only.
#pragma once

#include "help/SupportDiagnosticsExport.h"

class QFileDialog;

namespace selvarin::app {

// Shows `panel` and returns at once; the dialog is returned for tests and
// deletes itself when it closes.
QFileDialog* showDiagnosticsFolderPanel(const DiagnosticsFolderPanel& panel, DiagnosticsFolderChosen chosen);

}  // namespace selvarin::app
