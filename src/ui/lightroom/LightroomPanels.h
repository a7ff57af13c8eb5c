// The folder and file panels of the Lightroom link (the link folder, the
// plug-in's destination, the manual export's file), shown over the active
// window once the event loop turns, their answer handed on after they close.
// Main thread only.
#pragma once

#include "lightroom/LightroomManualExports.h"

namespace selvarin::ui::LightroomPanels {

void chooseFolder(const lightroom::LightroomFolderPanel& panel, lightroom::LightroomPanelDone done);
void chooseFile(const lightroom::LightroomSavePanel& panel, lightroom::LightroomPanelDone done);

}  // namespace selvarin::ui::LightroomPanels
